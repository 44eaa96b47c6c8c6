; The player picked this coin up: 10 points, a chime, and the coin goes.
push.v self.score
push.i 10
add.i.v
pop.v.v self.score
push.s "coin, score "
conv.s.v
push.v self.score
call.i string, 1
add.v.v
call.i show_debug_message, 1
popz.v
; audio_play_sound(snd_coin, 10, false)
push.i 0
conv.i.v
push.i 10
conv.i.v
push.i 0
conv.i.v
call.i audio_play_sound, 3
popz.v
call.i instance_destroy, 0
popz.v
exit.i
