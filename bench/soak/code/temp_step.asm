; The containers go, then the instance itself.
push.v self.m
call.i ds_map_destroy, 1
popz.v
push.v self.l
call.i ds_list_destroy, 1
popz.v
push.v self.g
call.i ds_grid_destroy, 1
popz.v
push.v self.st
call.i ds_stack_destroy, 1
popz.v
push.v self.q
call.i ds_queue_destroy, 1
popz.v
push.v self.p
call.i ds_priority_destroy, 1
popz.v
call.i instance_destroy, 0
popz.v
exit.i
