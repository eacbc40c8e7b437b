-- The idle game's window: 576 x 512 (the 128 x 128 screen four times, with a band of 32 pixels on
-- either side). LOVE's default modules, as any LOVE program that shows a picture has them.
function love.conf(t)
    t.identity = "dorevu-idle-bench"
    t.window.title = "idle"
    t.window.width = 576
    t.window.height = 512
    t.window.vsync = 1
end
