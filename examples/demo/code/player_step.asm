; The arrow keys move the player SPEED pixels a step; it stays inside the room.
; x = clamp(x + (keyboard_check(vk_right) - keyboard_check(vk_left)) * 4, 0, room_width - sprite_width)
push.v self.room_width
push.v self.sprite_width
sub.v.v
push.i 0
conv.i.v
push.i 39
conv.i.v
call.i keyboard_check, 1
push.i 37
conv.i.v
call.i keyboard_check, 1
sub.v.v
push.i 4
mul.i.v
push.v self.x
add.v.v
call.i clamp, 3
pop.v.v self.x
; y likewise with the up and down keys
push.v self.room_height
push.v self.sprite_height
sub.v.v
push.i 0
conv.i.v
push.i 40
conv.i.v
call.i keyboard_check, 1
push.i 38
conv.i.v
call.i keyboard_check, 1
sub.v.v
push.i 4
mul.i.v
push.v self.y
add.v.v
call.i clamp, 3
pop.v.v self.y
exit.i
