; Drawn after everything else: the score in the top-left corner, in the built-in font, then (the room being
; complete on the target) a requested screenshot.
push.i 16777215   ; c_white
conv.i.v
call.i draw_set_colour, 1
popz.v
push.s "Score: "
conv.s.v
push.v self.score
call.i string, 1
add.v.v
push.i 8
conv.i.v
push.i 8
conv.i.v
call.i draw_text, 3
popz.v
push.v self.shot
conv.v.b
bf done
push.s "screenshot.png"
conv.s.v
call.i screen_save, 1
popz.v
push.i 0
conv.i.v
pop.v.v self.shot
push.s "screenshot saved"
conv.s.v
call.i show_debug_message, 1
popz.v
done:
exit.i
