-- Only physics and timing: no window, graphics, audio or joysticks.
function love.conf(t)
    t.identity = "dorevu-physics-bench"
    t.window = false
    t.modules.window = false
    t.modules.graphics = false
    t.modules.audio = false
    t.modules.sound = false
    t.modules.joystick = false
    t.modules.video = false
end
