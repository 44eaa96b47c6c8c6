; Drawn after everything else: the room is complete on the target, so a requested screenshot is taken now.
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
