"""The demo's sounds, synthesised here as WAV files: a coin chime and a short looping tune.

    SOUNDS: (name, volume, draw) in sound-index order; draw() returns the WAV file's bytes."""
import io
import math
import wave

RATE = 22050


def wav_bytes(samples, width):
    """A mono WAV file of the samples (floats in -1 .. 1) at RATE, 8-bit (width 1) or 16-bit (width 2)."""
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(width)
        w.setframerate(RATE)
        if width == 1:
            w.writeframes(bytes(max(0, min(255, round(128 + 127 * s))) for s in samples))
        else:
            w.writeframes(b"".join(max(-32767, min(32767, round(32767 * s))).to_bytes(2, "little", signed=True)
                                   for s in samples))
    return out.getvalue()


def tone(freq, seconds, level, decay):
    """A sine with a soft square edge (its third harmonic), fading out exponentially."""
    n = int(RATE * seconds)
    return [level * math.exp(-decay * i / RATE) *
            (math.sin(2 * math.pi * freq * i / RATE) + 0.3 * math.sin(6 * math.pi * freq * i / RATE))
            for i in range(n)]


def coin():
    """Two quick rising notes."""
    return wav_bytes(tone(988, 0.07, 0.5, 8) + tone(1319, 0.25, 0.5, 12), 2)


# The tune: (semitones above A4, beats), two bars at 120 beats a minute.
TUNE = [(3, 1), (7, 1), (10, 1), (7, 1), (5, 1), (8, 1), (12, 1), (8, 1)]


def music():
    """A gentle arpeggio that loops without a click: every note fades to silence before the next."""
    samples = []
    for semitone, beats in TUNE:
        freq = 440.0 * 2 ** (semitone / 12)
        note = tone(freq, 0.5 * beats, 0.35, 5)
        fade = int(RATE * 0.02)
        for i in range(fade):
            note[-1 - i] *= i / fade
        samples += note
    return wav_bytes(samples, 1)


SOUNDS = [("snd_coin", 1.0, coin), ("mus_theme", 0.6, music)]
