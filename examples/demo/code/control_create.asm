; Each room starts its tune, looping (a room change stops every sound).
; audio_play_sound(mus_theme, 0, true)
push.i 1
conv.i.v
push.i 0
conv.i.v
push.i 1
conv.i.v
call.i audio_play_sound, 3
popz.v
push.i 0
conv.i.v
pop.v.v self.shot
exit.i
