-- The sprite benchmark's LOVE side: per frame, clear a 1024x768 canvas, draw N moving sprites (32x32
-- frames of one 256x64 image, one quad per frame, origin at the frame's centre), and read one pixel
-- back so that the GPU has finished the frame. The scene is the same as bench/draw_sprites.cpp draws
-- (same page, same formulas, same order).
--
--     love bench/draw_sprites_love [--frames F] [--shapes N] [--warmup W]
--
-- Prints one line: "love frames=F shapes=N seconds=S pixel=R,G,B,A".

local kWidth, kHeight = 1024, 768
local kSide, kFrames = 32, 16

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

-- Texel (x, y) of the page: a disc of radius 15 in each 32x32 cell, transparent outside.
local function page()
    local data = love.image.newImageData(256, 64)
    data:mapPixel(function(x, y)
        local f = math.floor(y / kSide) * 8 + math.floor(x / kSide)
        local cx, cy = x % kSide - 16, y % kSide - 16
        if cx * cx + cy * cy > 15 * 15 then return 0, 0, 0, 0 end
        return ((x * 7 + f * 13) % 256) / 255, ((y * 11) % 256) / 255, ((f * 40) % 256) / 255, 1
    end)
    local image = love.graphics.newImage(data)
    image:setFilter("nearest", "nearest")
    return image
end

local function frame(canvas, image, quads, n, t)
    local g = love.graphics
    g.setCanvas(canvas)
    g.clear(0, 0, 0, 1)
    g.setColor(1, 1, 1, 1)
    for i = 0, n - 1 do
        local x = (i * 7919 + t * (1 + i % 5)) % (kWidth + 32) - 16
        local y = (i * 104729 + t * (1 + i % 3)) % (kHeight + 32) - 16
        g.draw(image, quads[i % kFrames + 1], x, y, 0, 1, 1, 16, 16)
    end
    g.setCanvas()
    -- Reading a pixel back waits for the GPU.
    return canvas:newImageData(1, 1, 0, 0, 1, 1)
end

-- Errors end the program with status 1 instead of waiting on LOVE's error screen (nobody sees it).
function love.errorhandler(message)
    io.stderr:write("draw_sprites_love: " .. tostring(message) .. "\n" .. debug.traceback() .. "\n")
    io.stderr:flush()
    return function() return 1 end
end

function love.load(args)
    local frames = option(args, "--frames", 10)
    local n = option(args, "--shapes", 10000)
    local warmup = option(args, "--warmup", 2)
    local canvas = love.graphics.newCanvas(kWidth, kHeight)
    local image = page()
    local quads = {}
    for f = 0, kFrames - 1 do
        quads[f + 1] = love.graphics.newQuad((f % 8) * kSide, math.floor(f / 8) * kSide, kSide, kSide, 256, 64)
    end
    local t = 0
    for _ = 1, warmup do frame(canvas, image, quads, n, t); t = t + 1 end
    local start = love.timer.getTime()
    local pixel
    for _ = 1, frames do pixel = frame(canvas, image, quads, n, t); t = t + 1 end
    local seconds = love.timer.getTime() - start
    local r, g, b, a = pixel:getPixel(0, 0)
    print(string.format("love frames=%d shapes=%d seconds=%.6f pixel=%d,%d,%d,%d", frames, n, seconds,
        math.floor(r * 255 + 0.5), math.floor(g * 255 + 0.5), math.floor(b * 255 + 0.5), math.floor(a * 255 + 0.5)))
    io.stdout:flush()
    love.event.quit(0)
end
