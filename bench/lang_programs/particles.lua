-- Particles: a thousand points falling in a box and bouncing off its floor and walls; positions and
-- velocities are instances of a small vector class whose add and scale make new vectors.
local Vec = {}
Vec.__index = Vec

function Vec.new(x, y)
  return setmetatable({x = x, y = y}, Vec)
end
function Vec:add(other) return Vec.new(self.x + other.x, self.y + other.y) end
function Vec:scale(k) return Vec.new(self.x * k, self.y * k) end

local seed = 12345

-- A whole number from 0 up to n - 1 (a Park-Miller generator).
local function random(n)
  seed = (seed * 16807) % 2147483647
  return seed % n
end

local function run(count, steps)
  local particles = {}
  for i = 1, count do
    local pos = Vec.new(random(1000) / 10, random(1000) / 10)
    local vel = Vec.new((random(2000) - 1000) / 100, (random(2000) - 1000) / 100)
    particles[i] = {pos = pos, vel = vel}
  end
  local gravity = Vec.new(0, -9.81)
  local dt = 0.005
  local bounces = 0
  for _ = 1, steps do
    for i = 1, count do
      local p = particles[i]
      p.vel = p.vel:add(gravity:scale(dt)):scale(0.9995)
      p.pos = p.pos:add(p.vel:scale(dt))
      if p.pos.y < 0 then
        p.pos = Vec.new(p.pos.x, -p.pos.y)
        p.vel = Vec.new(p.vel.x, -p.vel.y * 0.8)
        bounces = bounces + 1
      end
      if p.pos.x < 0 or p.pos.x > 100 then
        p.vel = Vec.new(-p.vel.x, p.vel.y)
        bounces = bounces + 1
      end
    end
  end
  local sx, sy = 0, 0
  for i = 1, count do
    local p = particles[i]
    sx = sx + p.pos.x
    sy = sy + p.pos.y
  end
  print(bounces .. " bounces")
  print("centre " .. math.floor(sx / count * 1000) .. " " .. math.floor(sy / count * 1000))
end

run(1000, 600)
