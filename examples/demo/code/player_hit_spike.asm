; Touching a spike sends the player back to its start and costs 5 points (never below 0).
push.v self.xstart
pop.v.v self.x
push.v self.ystart
pop.v.v self.y
push.i 0
conv.i.v
push.v self.score
push.i 5
sub.i.v
call.i max, 2
pop.v.v self.score
push.s "ouch, score "
conv.s.v
push.v self.score
call.i string, 1
add.v.v
call.i show_debug_message, 1
popz.v
exit.i
