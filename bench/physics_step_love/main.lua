-- The physics step benchmark's LOVE side: the scene of bench/physics_step.cpp in love.physics (1,000
-- boxes and 200 circles falling into a container of a floor and two walls, in metres, gravity 10
-- down), stepped S times at 1/60 s with the same velocity and position iterations.
--
--     love bench/physics_step_love [--steps 600] [--boxes 1000] [--circles 200] [--iterations 10]
--
-- Prints one line: "love steps=S bodies=B seconds=T ms_per_step=M awake=A".

local function option(args, name, default)
    for i = 1, #args - 1 do
        if args[i] == name then return math.floor(tonumber(args[i + 1])) end
    end
    return default
end

function love.load(args)
    local steps = option(args, "--steps", 600)
    local boxes = option(args, "--boxes", 1000)
    local circles = option(args, "--circles", 200)
    local iterations = option(args, "--iterations", 10)
    love.physics.setMeter(1)
    local world = love.physics.newWorld(0, 10, true)

    local function body(kind, x, y, shape)
        local b = love.physics.newBody(world, x, y, kind)
        love.physics.newFixture(b, shape, 1)
        return b
    end
    body("static", 30, 60.5, love.physics.newRectangleShape(60, 1))
    body("static", -0.5, 30, love.physics.newRectangleShape(1, 60))
    body("static", 60.5, 30, love.physics.newRectangleShape(1, 60))
    local bodies = {}
    local half, spacing, left, top, columns = 0.25, 0.75, 15.375, 5.0, 40
    for k = 0, boxes + circles - 1 do
        local x = left + spacing * (k % columns)
        local y = top + spacing * math.floor(k / columns)
        local shape = k < boxes and love.physics.newRectangleShape(2 * half, 2 * half)
            or love.physics.newCircleShape(half)
        bodies[#bodies + 1] = body("dynamic", x, y, shape)
    end

    local start = love.timer.getTime()
    for _ = 1, steps do world:update(1 / 60, iterations, iterations) end
    local seconds = love.timer.getTime() - start

    local awake = 0
    for _, b in ipairs(bodies) do if b:isAwake() then awake = awake + 1 end end
    print(string.format("love steps=%d bodies=%d seconds=%.6f ms_per_step=%.4f awake=%d", steps, boxes + circles,
        seconds, seconds * 1000 / steps, awake))
    love.event.quit(0)
end
