; F5 saves the game: the rooms, every instance and the score go into "demo.sav" in the save folder.
push.s "demo.sav"
conv.s.v
call.i game_save, 1
popz.v
push.s "game saved"
conv.s.v
call.i show_debug_message, 1
popz.v
exit.i
