; F9 loads the game F5 saved; the load takes effect at the start of the next step. Without a save there is
; nothing to load.
push.s "demo.sav"
conv.s.v
call.i file_exists, 1
conv.v.b
bf none
push.s "demo.sav"
conv.s.v
call.i game_load, 1
popz.v
push.s "game loaded"
conv.s.v
call.i show_debug_message, 1
popz.v
exit.i
none:
push.s "no saved game"
conv.s.v
call.i show_debug_message, 1
popz.v
exit.i
