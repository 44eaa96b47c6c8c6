; The player picked this coin up: 10 points, and the coin goes.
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
call.i instance_destroy, 0
popz.v
exit.i
