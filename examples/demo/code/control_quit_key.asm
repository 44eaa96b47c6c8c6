call.i game_end, 0
popz.v
exit.i
