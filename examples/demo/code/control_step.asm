; The score goes in the window caption; a room with no coins left leads to the next one, the last one is won.
push.s "Craftloom demo - score "
conv.s.v
push.v self.score
call.i string, 1
add.v.v
push.s " - arrows move, F5 saves, F9 loads, Esc quits"
conv.s.v
add.v.v
call.i window_set_caption, 1
popz.v
push.i 1          ; obj_coin
conv.i.v
call.i instance_number, 1
push.i 0
set.i.v eq
bf done
push.v self.room
push.v self.room_last
set.v.v eq
bt won
push.s "room cleared"
conv.s.v
call.i show_debug_message, 1
popz.v
call.i room_goto_next, 0
popz.v
b done
won:
push.s "Craftloom demo - every coin collected! score "
conv.s.v
push.v self.score
call.i string, 1
add.v.v
push.s " - Esc quits"
conv.s.v
add.v.v
call.i window_set_caption, 1
popz.v
done:
exit.i
