-- The LOVE side of the idle benchmark (bench/idle_cpu.py): a static 128 x 128 canvas, drawn once,
-- shown scaled four times in the middle of the window 60 times a second, until the program is ended.
-- The frame loop sleeps out the rest of each 1/60 s itself, because vsync is not honoured on every
-- driver (SDL's offscreen driver ignores it).
local kSide, kScale, kPeriod = 128, 4, 1 / 60

local canvas

function love.load()
    -- A picture of a few colours, as the idle game's editor shows.
    canvas = love.graphics.newCanvas(kSide, kSide)
    canvas:setFilter("nearest", "nearest")
    love.graphics.setCanvas(canvas)
    love.graphics.clear(0.125, 0.094, 0.063, 1)
    love.graphics.setColor(0.941, 0.878, 0.753, 1)
    for y = 8, kSide - 1, 8 do love.graphics.rectangle("fill", 4, y, kSide - 24, 1) end
    love.graphics.setColor(1, 1, 1, 1)
    love.graphics.setCanvas()
end

function love.draw()
    local width = love.graphics.getWidth()
    love.graphics.draw(canvas, (width - kSide * kScale) / 2, 0, 0, kScale, kScale)
end

function love.run()
    love.load(love.arg.parseGameArguments(arg), arg)
    love.timer.step()
    local due = love.timer.getTime() + kPeriod
    return function()
        love.event.pump()
        for name, a, b, c, d, e, f in love.event.poll() do
            if name == "quit" then return a or 0 end
            love.handlers[name](a, b, c, d, e, f)
        end
        love.timer.step()
        love.graphics.origin()
        love.graphics.clear(0, 0, 0, 1)
        love.draw()
        love.graphics.present()
        local now = love.timer.getTime()
        if now < due then love.timer.sleep(due - now) end
        due = due + kPeriod
        if love.timer.getTime() > due + kPeriod then due = love.timer.getTime() + kPeriod end
    end
end
