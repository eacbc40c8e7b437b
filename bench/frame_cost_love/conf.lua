-- The game's window: 576 x 512. LOVE's default modules, as any LOVE program has them.
function love.conf(t)
    t.identity = "dorevu-frame-cost-bench"
    t.window.title = "frame cost"
    t.window.width = 576
    t.window.height = 512
    t.window.vsync = 1
end
