; The tune starts with the first room and plays on, looping, through the next.
; if (!audio_is_playing(mus_theme)) audio_play_sound(mus_theme, 0, true)
push.i 1          ; mus_theme
conv.i.v
call.i audio_is_playing, 1
bt playing
push.i 1
conv.i.v
push.i 0
conv.i.v
push.i 1          ; mus_theme
conv.i.v
call.i audio_play_sound, 3
popz.v
playing:
push.i 0
conv.i.v
pop.v.v self.shot
exit.i
