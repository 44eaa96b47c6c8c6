; A moving spike turns round at the room's edges.
push.v self.hspeed
push.i 0
set.i.v eq
bt done
push.v self.x
push.i 0
set.i.v lt
bt turn
push.v self.x
push.v self.room_width
push.v self.sprite_width
sub.v.v
set.v.v gt
bf done
turn:
push.i 0
push.v self.hspeed
sub.v.i
pop.v.v self.hspeed
done:
exit.i
