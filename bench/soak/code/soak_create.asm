push.i 0
conv.i.v
pop.v.v self.frame
exit.i
