; A text, an array holding it, and one of each ds container holding them, all released a step later.
push.v self.id
call.i string, 1
push.i 4
conv.i.v
push.s "soak"
conv.s.v
call.i string_repeat, 2
add.v.v
pop.v.v self.s
push.v self.s
push.i 0
pop.v.v self.a[]
push.v self.s
push.i 1
pop.v.v self.a[]
push.v self.id
push.i 2
pop.v.v self.a[]
; map: "text" -> s, "array" -> a
call.i ds_map_create, 0
pop.v.v self.m
push.v self.s
push.s "text"
conv.s.v
push.v self.m
call.i ds_map_add, 3
popz.v
push.v self.a
push.s "array"
conv.s.v
push.v self.m
call.i ds_map_add, 3
popz.v
; list: s, a
call.i ds_list_create, 0
pop.v.v self.l
push.v self.s
push.v self.l
call.i ds_list_add, 2
popz.v
push.v self.a
push.v self.l
call.i ds_list_add, 2
popz.v
; grid 4 x 4 with s at (1, 2)
push.i 4
conv.i.v
push.i 4
conv.i.v
call.i ds_grid_create, 2
pop.v.v self.g
push.v self.s
push.i 2
conv.i.v
push.i 1
conv.i.v
push.v self.g
call.i ds_grid_set, 4
popz.v
; stack, queue and priority queue each take s
call.i ds_stack_create, 0
pop.v.v self.st
push.v self.s
push.v self.st
call.i ds_stack_push, 2
popz.v
call.i ds_queue_create, 0
pop.v.v self.q
push.v self.s
push.v self.q
call.i ds_queue_enqueue, 2
popz.v
call.i ds_priority_create, 0
pop.v.v self.p
push.v self.id
push.v self.s
push.v self.p
call.i ds_priority_add, 3
popz.v
exit.i
