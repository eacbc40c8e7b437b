-- Method calls through a class chain: overridden methods, calls to the parent's method, field updates.
local Animal = {}
Animal.__index = Animal
function Animal.new(legs)
  local self = setmetatable({}, Animal)
  self:init(legs)
  return self
end
function Animal:init(legs) self.legs = legs; self.steps = 0 end
function Animal:speed() return 1 end
function Animal:walk(n) self.steps = self.steps + n * self.legs; return self.steps end

local Dog = setmetatable({}, {__index = Animal})
Dog.__index = Dog
function Dog.new()
  local self = setmetatable({}, Dog)
  self:init()
  return self
end
function Dog:init() Animal.init(self, 4) end
function Dog:speed() return Animal.speed(self) + 2 end

local Puppy = setmetatable({}, {__index = Dog})
Puppy.__index = Puppy
function Puppy.new()
  local self = setmetatable({}, Puppy)
  self:init()
  return self
end
function Puppy:speed() return Dog.speed(self) - 1 end

local function run(n)
  local bird = Animal.new(2)
  local dog = Dog.new()
  local puppy = Puppy.new()
  local total = 0
  for i = 0, n - 1 do
    total = total + bird:speed() + dog:speed() + puppy:speed()
    puppy:walk(1)
    bird:walk(2)
  end
  print(total)
  print(puppy.steps + bird.steps)
end

run(1000000)
