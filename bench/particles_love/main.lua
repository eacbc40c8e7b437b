-- The particle benchmark's LOVE side: the scene of bench/particles.cpp in LOVE's ParticleSystem, one
-- system per particle type (a LOVE system draws one texture): sparks streamed at 600 a step for 60
-- steps of life, additive glows at 400 a step for 80 steps pulled down by gravity, and smoke puffs
-- burst 320 a step for 100 steps, at 60 steps a second, with the same 64x64 pictures (disk, sphere,
-- smoke). After 100 untimed steps about 100,000 particles live. Per frame: the update of the three
-- systems (timed alone), then a clear of a 1024x768 canvas, the drawing of the systems and one pixel
-- read back so that the GPU has finished (timed alone).
--
--     love bench/particles_love [--frames F] [--warmup W]
--
-- Prints one line: "love frames=F particles=P update=S draw=S" (seconds over all frames).

local kWidth, kHeight = 1024, 768
local kStep = 1 / 60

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

local function clamp01(v) return math.max(0, math.min(1, v)) end

-- The engine's built-in shape pictures: white, the shape in alpha, centred on pixel (32, 32).
local kShapes = {
    disk = function(d) return clamp01(28.5 - d) end,
    sphere = function(d)
        local r = clamp01(1 - d / 31)
        return (238 / 255) * math.sqrt(r * (2 - r))
    end,
    smoke = function(d)
        local r = clamp01(1 - d / 31)
        return (205 / 255) * r * r
    end,
}

local function shape(name)
    local data = love.image.newImageData(64, 64)
    data:mapPixel(function(x, y)
        local a = kShapes[name](math.sqrt((x - 32) ^ 2 + (y - 32) ^ 2))
        return 1, 1, 1, math.floor(255 * a + 0.5) / 255
    end)
    return love.graphics.newImage(data)
end

local function systems()
    local sparks = love.graphics.newParticleSystem(shape("disk"), 40000)
    sparks:setPosition(512, 384)
    sparks:setEmissionArea("ellipse", 200, 200)
    sparks:setEmissionRate(600 * 60)
    sparks:setParticleLifetime(1, 1)
    sparks:setSpeed(60, 180)
    sparks:setSpread(2 * math.pi)
    sparks:setSizes(0.12)
    sparks:setColors(1, 1, 0, 1, 1, 0, 0, 0)

    local glows = love.graphics.newParticleSystem(shape("sphere"), 36000)
    glows:setPosition(512, 734)
    glows:setEmissionArea("uniform", 512, 34)
    glows:setEmissionRate(400 * 60)
    glows:setParticleLifetime(80 / 60, 80 / 60)
    glows:setSpeed(120, 240)
    glows:setDirection(-math.pi / 2)
    glows:setSpread(math.pi / 3)
    glows:setLinearAcceleration(0, 180, 0, 180)
    glows:setSizes(0.15)
    glows:setColors(1, 0.75, 0.5, 0.8, 1, 0.75, 0.5, 0)

    local smoke = love.graphics.newParticleSystem(shape("smoke"), 36000)
    smoke:setPosition(512, 384)
    smoke:setEmissionArea("uniform", 100, 50)
    smoke:setParticleLifetime(100 / 60, 100 / 60)
    smoke:setSpeed(30, 60)
    smoke:setDirection(-math.pi / 2)
    smoke:setSpread(math.pi / 9)
    smoke:setSizes(0.25, 0.45)
    smoke:setColors(0.5, 0.5, 0.5, 0, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0)
    return sparks, glows, smoke
end

local sparks, glows, smoke

local function step()
    smoke:emit(320)
    sparks:update(kStep)
    glows:update(kStep)
    smoke:update(kStep)
end

local function draw(canvas)
    local g = love.graphics
    g.setCanvas(canvas)
    g.clear(0, 0, 0, 1)
    g.setColor(1, 1, 1, 1)
    g.setBlendMode("alpha")
    g.draw(sparks)
    g.setBlendMode("add")
    g.draw(glows)
    g.setBlendMode("alpha")
    g.draw(smoke)
    g.setCanvas()
    -- Reading a pixel back waits for the GPU.
    return canvas:newImageData(1, 1, 0, 0, 1, 1)
end

-- Errors end the program with status 1 instead of waiting on LOVE's error screen (nobody sees it).
function love.errorhandler(message)
    io.stderr:write("particles_love: " .. tostring(message) .. "\n" .. debug.traceback() .. "\n")
    io.stderr:flush()
    return function() return 1 end
end

function love.load(args)
    local frames = option(args, "--frames", 10)
    local warmup = option(args, "--warmup", 100)
    local canvas = love.graphics.newCanvas(kWidth, kHeight)
    sparks, glows, smoke = systems()
    for _ = 1, warmup do step() end
    draw(canvas)
    local update, drawing = 0, 0
    for _ = 1, frames do
        local t0 = love.timer.getTime()
        step()
        local t1 = love.timer.getTime()
        draw(canvas)
        update = update + (t1 - t0)
        drawing = drawing + (love.timer.getTime() - t1)
    end
    local count = sparks:getCount() + glows:getCount() + smoke:getCount()
    print(string.format("love frames=%d particles=%d update=%.6f draw=%.6f", frames, count, update, drawing))
    io.stdout:flush()
    love.event.quit(0)
end
