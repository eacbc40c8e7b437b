-- The LOVE side of bench/frame_cost.py: each scene it hands the game, drawn the same way. Each frame a
-- 128 x 128 canvas is cleared and the scene drawn into it with the same formulas and palette colours;
-- the frame number is drawn as 16 cells along its top (bit 0 first; colour 7 for a one, 0 for a zero);
-- the canvas is shown four times its size in the middle of the window. The scenes other than "shapes"
-- are written as a LOVE programmer would write them: love.math.random for the places and colours, the
-- library's own circle segments, texts in a 3 x 5 image font made at start (its glyphs are patterns,
-- not letters: the cost is a glyph's). 60 frames a second at most: the loop sleeps out the rest of each
-- 1/60 s itself, because vsync is not honoured on every driver.
--
--     love bench/frame_cost_love [--scene shapes|random|scroll|outlines|mixed] --shapes K
local kSide, kScale, kPeriod = 128, 4, 1 / 60

-- The console's first 16 colours of its palette.
local kPalette = {
    0x000000, 0x1D2B53, 0x7E2553, 0x008751, 0xAB5236, 0x5F574F, 0xC2C3C7, 0xFFF1E8,
    0xFF004D, 0xFFA300, 0xFFEC27, 0x00E436, 0x29ADFF, 0x83769C, 0xFF77A8, 0xFFCCAA,
}

local canvas, shapes, frame, sceneName = nil, 0, 0, "shapes"
local shown = {} -- screen slot (0 to 15) -> palette index shown in it
for i = 0, 15 do shown[i] = i end

local g = love.graphics
local random = love.math.random

local function colour(slot)
    local c = kPalette[shown[slot] + 1]
    g.setColor(math.floor(c / 65536) / 255, (math.floor(c / 256) % 256) / 255, (c % 256) / 255, 1)
end

local function option(args, name, default)
    for i = 1, #args - 1 do
        if args[i] == name then return args[i + 1] end
    end
    return default
end

local function counter()
    local f = frame
    for b = 0, 15 do
        colour(f % 2 == 1 and 7 or 0)
        g.rectangle("fill", b * 4, 0, 4, 4)
        f = math.floor(f / 2)
    end
end

-- A rectangle from (x1, y1) to (x2, y2), both corners' pixels included, as the console's rect.
local function box(mode, x1, y1, x2, y2)
    if mode == "fill" then
        g.rectangle("fill", x1, y1, x2 - x1 + 1, y2 - y1 + 1)
    else
        g.rectangle("line", x1 + 0.5, y1 + 0.5, x2 - x1, y2 - y1)
    end
end

local scenes = {}

function scenes.shapes()
    counter()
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
end

function scenes.random()
    colour(0)
    box("fill", 0, 0, 127, 127)
    for _ = 1, shapes do
        local x, y = random(0, 120), 6 + random(0, 116)
        colour(1 + random(0, 14))
        box("fill", x, y, x + 7, y + 5)
    end
    for _ = 1, shapes do
        local x, y = random(0, 127), 12 + random(0, 115)
        colour(1 + random(0, 14))
        g.circle("fill", x, y, 6)
    end
    for _ = 1, shapes do
        local x, y = random(0, 116), 6 + random(0, 116)
        colour(1 + random(0, 14))
        g.print("ABC", x, y)
    end
    counter()
end

function scenes.scroll()
    colour(0)
    box("fill", 0, 0, 127, 127)
    local s, t = frame % 8, math.floor(frame / 8)
    for ty = 0, 15 do
        for tx = 0, 16 do
            local x, y = tx * 8 - s, ty * 8
            local c = 1 + ((tx + t) * 7 + ty * 3) % 5
            colour(c)
            box("fill", x, y, x + 7, y + 7)
            colour(c + 5)
            box("fill", x + 1, y + 1, x + 2, y + 2)
        end
    end
    for i = 0, shapes - 1 do
        local x, y = (i * 37 + frame * (1 + i % 3)) % 140 - 8, 8 + (i * 53) % 112
        colour(5)
        g.circle("fill", x + 4, y + 8, 3)
        colour(8 + i % 8)
        box("fill", x, y, x + 7, y + 7)
        colour(7)
        box("fill", x + 1, y + 2, x + 2, y + 3)
        box("fill", x + 5, y + 2, x + 6, y + 3)
    end
    counter()
end

function scenes.outlines()
    colour(0)
    box("fill", 0, 0, 127, 127)
    for _ = 1, shapes do
        local x, y = random(0, 110), 6 + random(0, 106)
        local w, h = 2 + random(0, 16), 2 + random(0, 10)
        colour(1 + random(0, 14))
        box("line", x, y, x + w, y + h)
    end
    for _ = 1, shapes do
        local r = 1 + random(0, 9)
        local x, y = random(0, 127), 6 + r + random(0, 121 - r)
        colour(1 + random(0, 14))
        g.circle("line", x, y, r)
    end
    for i = 0, shapes - 1 do
        local x, y, n = random(0, 127), 6 + random(0, 121), random(0, 30)
        colour(1 + random(0, 14))
        if i % 2 == 0 then
            g.line(x, y + 0.5, x + n + 1, y + 0.5)
        else
            g.line(x + 0.5, y, x + 0.5, y + n + 1)
        end
    end
    counter()
end

function scenes.mixed()
    for j = 8, 15 do shown[j] = 1 + (math.floor(frame / 4) + j) % 15 end
    colour(0)
    box("fill", 0, 0, 127, 127)
    for _ = 1, shapes do
        local x, y = random(0, 116), 6 + random(0, 110)
        colour(1 + random(0, 14))
        box("fill", x, y, x + 5, y + 5)
        colour(1 + random(0, 14))
        g.print("HI", x + 2, y + 3)
        colour(1 + random(0, 14))
        g.circle("line", x + 6, y + 6, 3)
        colour(1 + random(0, 14))
        box("line", x + 1, y + 7, x + 9, y + 11)
    end
    counter()
end

local function scene()
    g.setCanvas(canvas)
    g.clear(0, 0, 0, 1)
    scenes[sceneName]()
    g.setCanvas()
    g.setColor(1, 1, 1, 1)
    g.draw(canvas, (g.getWidth() - kSide * kScale) / 2, 0, 0, kScale, kScale)
end

-- A 3 x 5 pixel font as an image font: each glyph's pixels from its code, one blank column after it.
local function imageFont()
    local glyphs = " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    local data = love.image.newImageData(#glyphs * 4 + 1, 5)
    for i = 0, #glyphs - 1 do
        local x0, code = i * 4 + 1, glyphs:byte(i + 1)
        data:setPixel(x0 - 1, 0, 1, 0, 1, 1) -- the separator colour
        for y = 0, 4 do
            data:setPixel(x0 - 1, y, 1, 0, 1, 1)
            for x = 0, 2 do
                if code > 32 and (code * 7 + x * 3 + y * 5) % 3 ~= 0 then data:setPixel(x0 + x, y, 1, 1, 1, 1) end
            end
        end
    end
    return g.newImageFont(data, glyphs, 1)
end

function love.errorhandler(message)
    io.stderr:write("frame_cost_love: " .. tostring(message) .. "\n" .. debug.traceback() .. "\n")
    return function() return 1 end
end

function love.run()
    local args = love.arg.parseGameArguments(arg)
    shapes = math.floor(tonumber(option(args, "--shapes", "10")))
    sceneName = option(args, "--scene", "shapes")
    if not scenes[sceneName] then error("no scene " .. sceneName) end
    canvas = g.newCanvas(kSide, kSide)
    canvas:setFilter("nearest", "nearest")
    g.setDefaultFilter("nearest", "nearest")
    if sceneName == "shapes" then
        -- A small pixel font, as the console's 5-pixel font, without smoothing.
        g.setFont(g.newFont(6, "mono"))
    else
        g.setFont(imageFont())
    end
    g.setLineStyle("rough")
    local due = love.timer.getTime() + kPeriod
    return function()
        love.event.pump()
        for name, a in love.event.poll() do
            if name == "quit" then return a or 0 end
        end
        g.origin()
        g.clear(0, 0, 0, 1)
        scene()
        g.present()
        frame = frame + 1
        local now = love.timer.getTime()
        if now < due then love.timer.sleep(due - now) end
        due = due + kPeriod
        if love.timer.getTime() > due + kPeriod then due = love.timer.getTime() + kPeriod end
    end
end
