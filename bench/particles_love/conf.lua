-- Only graphics: no audio device, joysticks or physics, and no vsync (the window is never shown).
function love.conf(t)
    t.identity = "dorevu-particle-bench"
    t.window.title = "particle bench"
    t.window.width = 64
    t.window.height = 64
    t.window.vsync = 0
    t.modules.audio = false
    t.modules.sound = false
    t.modules.joystick = false
    t.modules.physics = false
    t.modules.video = false
end
