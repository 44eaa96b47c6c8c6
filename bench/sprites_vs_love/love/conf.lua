-- Window and modules of the sprite scene: the runtime's room size, no vertical-blank wait, no sound.
function love.conf(t)
    t.identity = "craftloom_sprite_bench"
    t.window.title = "sprite bench"
    t.window.width = 640
    t.window.height = 480
    t.window.vsync = 0
    t.modules.audio = false
    t.modules.sound = false
    t.modules.joystick = false
    t.modules.physics = false
    t.modules.video = false
end
