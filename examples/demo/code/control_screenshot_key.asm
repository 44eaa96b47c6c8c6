; F12 asks for a screenshot: it is taken when this (last drawn) instance draws.
push.i 1
conv.i.v
pop.v.v self.shot
exit.i
