; Every frame: sixteen short-lived instances (each lives one step), a fresh text of varying length and a
; fresh array that replaces the last one.
push.v self.frame
push.i 1
add.i.v
pop.v.v self.frame
push.i 0
conv.i.v
pop.v.v self.n
spawn:
push.v self.n
push.i 16
set.i.v lt
bf spawned
push.i 1          ; obj_temp
conv.i.v
push.v self.n
push.v self.n
add.v.v
push.v self.n
call.i instance_create, 3
popz.v
push.v self.n
push.i 1
add.i.v
pop.v.v self.n
b spawn
spawned:
; t = string_repeat("ab", frame mod 64) + string(frame)
push.v self.frame
push.i 64
mod.i.v
push.s "ab"
conv.s.v
call.i string_repeat, 2
push.v self.frame
call.i string, 1
add.v.v
pop.v.v self.t
; arr = 0, then arr[0..7] = t: the old array goes with the assignment
push.i 0
conv.i.v
pop.v.v self.arr
push.i 0
conv.i.v
pop.v.v self.n
fill:
push.v self.n
push.i 8
set.i.v lt
bf filled
push.v self.t
push.v self.n
conv.v.i
pop.v.v self.arr[]
push.v self.n
push.i 1
add.i.v
pop.v.v self.n
b fill
filled:
exit.i
