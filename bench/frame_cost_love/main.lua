-- The LOVE side of bench/frame_cost.py: the scene bench/frame_cost.py hands the game, drawn the same
-- way. Each frame a 128 x 128 canvas is cleared, the frame number is drawn as 16 cells along its top
-- (bit 0 first; colour 7 for a one, 0 for a zero), then K filled rectangles, K filled circles and K
-- texts, with the same formulas and palette colours; the canvas is shown four times its size in the
-- middle of the window. 60 frames a second at most: the loop sleeps out the rest of each 1/60 s
-- itself, because vsync is not honoured on every driver.
--
--     love bench/frame_cost_love --shapes K
local kSide, kScale, kPeriod = 128, 4, 1 / 60

-- The console's 16 colours (the first set of its palette).
local kPalette = {
    0x000000, 0x1D2B53, 0x7E2553, 0x008751, 0xAB5236, 0x5F574F, 0xC2C3C7, 0xFFF1E8,
    0xFF004D, 0xFFA300, 0xFFEC27, 0x00E436, 0x29ADFF, 0x83769C, 0xFF77A8, 0xFFCCAA,
}

local canvas, shapes, frame = nil, 0, 0

local function colour(index)
    local c = kPalette[index + 1]
    love.graphics.setColor(math.floor(c / 65536) / 255, (math.floor(c / 256) % 256) / 255, (c % 256) / 255, 1)
end

local function option(args, name, default)
    for i = 1, #args - 1 do
        if args[i] == name then return math.floor(tonumber(args[i + 1])) end
    end
    return default
end

local function scene()
    local g = love.graphics
    g.setCanvas(canvas)
    g.clear(0, 0, 0, 1)
    local f = frame
    for b = 0, 15 do
        colour(f % 2 == 1 and 7 or 0)
        g.rectangle("fill", b * 4, 0, 4, 4)
        f = math.floor(f / 2)
    end
    for i = 0, shapes - 1 do
        local x, y = (i * 37) % 120, 6 + (i * 53) % 112
        colour(1 + i % 15)
        g.rectangle("fill", x, y, 7, 5)
    end
    for i = 0, shapes - 1 do
        colour(1 + (i + 5) % 15)
        g.circle("fill", 4 + (i * 29) % 120, 10 + (i * 41) % 110, 2 + i % 5, 24)
    end
    for i = 0, shapes - 1 do
        colour(1 + (i + 9) % 15)
        g.print("M-ORB", (i * 23) % 100, 6 + (i * 31) % 116)
    end
    g.setCanvas()
    g.setColor(1, 1, 1, 1)
    g.draw(canvas, (g.getWidth() - kSide * kScale) / 2, 0, 0, kScale, kScale)
end

function love.errorhandler(message)
    io.stderr:write("frame_cost_love: " .. tostring(message) .. "\n" .. debug.traceback() .. "\n")
    return function() return 1 end
end

function love.run()
    shapes = option(love.arg.parseGameArguments(arg), "--shapes", 10)
    canvas = love.graphics.newCanvas(kSide, kSide)
    canvas:setFilter("nearest", "nearest")
    -- A small pixel font, as the console's 5-pixel font, without smoothing.
    love.graphics.setDefaultFilter("nearest", "nearest")
    love.graphics.setFont(love.graphics.newFont(6, "mono"))
    love.graphics.setLineStyle("rough")
    local due = love.timer.getTime() + kPeriod
    return function()
        love.event.pump()
        for name, a in love.event.poll() do
            if name == "quit" then return a or 0 end
        end
        love.graphics.origin()
        love.graphics.clear(0, 0, 0, 1)
        scene()
        love.graphics.present()
        frame = frame + 1
        local now = love.timer.getTime()
        if now < due then love.timer.sleep(due - now) end
        due = due + kPeriod
        if love.timer.getTime() > due + kPeriod then due = love.timer.getTime() + kPeriod end
    end
end
