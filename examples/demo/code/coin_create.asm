; The coin spins slowly through its two frames.
push.d 0.1
conv.d.v
pop.v.v self.image_speed
exit.i
