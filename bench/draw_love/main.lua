-- The drawing benchmark's LOVE side: per frame, clear a 1024x768 canvas, draw N filled rectangles and
-- N outline circles of 24 segments, and read one pixel back so that the GPU has finished the frame.
-- The scene is the same as bench/draw_primitives.cpp draws (same formulas, same order).
--
--     love bench/draw_love [--frames F] [--shapes N] [--warmup W]
--
-- Prints one line: "love frames=F shapes=N seconds=S pixel=R,G,B,A".

local kWidth, kHeight = 1024, 768

local function option(args, name, default)
    for i = 1, #args - 1 do
        if args[i] == name then
            local value = tonumber(args[i + 1])
            if value == nil or value < 0 then error(name .. " needs a number, not " .. tostring(args[i + 1])) end
            return math.floor(value)
        end
    end
    return default
end

-- Shape i of n (0-based): its rectangle, circle and colour.
local function scene(n)
    local shapes = {}
    for i = 0, n - 1 do
        shapes[#shapes + 1] = {
            rx = (i * 7919) % 984, ry = (i * 104729) % 728,
            rw = 4 + (i * 13) % 36, rh = 4 + (i * 29) % 36,
            cx = 40 + (i * 6007) % 944, cy = 40 + (i * 7727) % 688, r = 4 + (i * 17) % 32,
            red = ((i * 53) % 256) / 255, green = ((i * 97) % 256) / 255, blue = ((i * 193) % 256) / 255,
        }
    end
    return shapes
end

local function frame(canvas, shapes)
    local g = love.graphics
    g.setCanvas(canvas)
    g.clear(0, 0, 0, 1)
    for i = 1, #shapes do
        local s = shapes[i]
        g.setColor(s.red, s.green, s.blue, 1)
        g.rectangle("fill", s.rx, s.ry, s.rw, s.rh)
    end
    for i = 1, #shapes do
        local s = shapes[i]
        g.setColor(s.red, s.green, s.blue, 1)
        g.circle("line", s.cx, s.cy, s.r, 24)
    end
    g.setCanvas()
    -- Reading a pixel back waits for the GPU.
    return canvas:newImageData(1, 1, 0, 0, 1, 1)
end

-- Errors end the program with status 1 instead of waiting on LOVE's error screen (nobody sees it).
function love.errorhandler(message)
    io.stderr:write("draw_love: " .. tostring(message) .. "\n" .. debug.traceback() .. "\n")
    io.stderr:flush()
    return function() return 1 end
end

function love.load(args)
    local frames = option(args, "--frames", 10)
    local n = option(args, "--shapes", 10000)
    local warmup = option(args, "--warmup", 2)
    -- One-pixel lines without smoothing, as the engine draws them.
    love.graphics.setLineStyle("rough")
    love.graphics.setLineWidth(1)
    local canvas = love.graphics.newCanvas(kWidth, kHeight)
    local shapes = scene(n)
    for _ = 1, warmup do frame(canvas, shapes) end
    local start = love.timer.getTime()
    local pixel
    for _ = 1, frames do pixel = frame(canvas, shapes) end
    local seconds = love.timer.getTime() - start
    local r, g, b, a = pixel:getPixel(0, 0)
    print(string.format("love frames=%d shapes=%d seconds=%.6f pixel=%d,%d,%d,%d", frames, n, seconds,
        math.floor(r * 255 + 0.5), math.floor(g * 255 + 0.5), math.floor(b * 255 + 0.5), math.floor(a * 255 + 0.5)))
    io.stdout:flush()
    love.event.quit(0)
end
