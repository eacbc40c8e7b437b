-- Game of life: a 128 x 128 grid wrapped at its edges, kept as an array of rows of 0 and 1, started
-- from random cells and stepped a few hundred generations into a second grid.
local seed = 99

local function random(n)
  seed = (seed * 16807) % 2147483647
  return seed % n
end

local function makeGrid(width, height)
  local grid = {}
  for y = 1, height do
    local row = {}
    for x = 1, width do row[x] = 0 end
    grid[y] = row
  end
  return grid
end

local function step(cur, next, width, height)
  for y = 1, height do
    local above = cur[(y + height - 2) % height + 1]
    local row = cur[y]
    local below = cur[y % height + 1]
    local out = next[y]
    for x = 1, width do
      local l = (x + width - 2) % width + 1
      local r = x % width + 1
      local n = above[l] + above[x] + above[r] + row[l] + row[r] + below[l] + below[x] + below[r]
      if n == 3 or (n == 2 and row[x] == 1) then out[x] = 1
      else out[x] = 0 end
    end
  end
end

local function population(grid, width, height)
  local count = 0
  for y = 1, height do
    local row = grid[y]
    for x = 1, width do count = count + row[x] end
  end
  return count
end

local function run(width, height, generations)
  local cur = makeGrid(width, height)
  local next = makeGrid(width, height)
  for y = 1, height do
    local row = cur[y]
    for x = 1, width do
      if random(100) < 35 then row[x] = 1 end
    end
  end
  print("generation 0: " .. population(cur, width, height) .. " alive")
  for g = 1, generations do
    step(cur, next, width, height)
    cur, next = next, cur
    if g % 100 == 0 then print("generation " .. g .. ": " .. population(cur, width, height) .. " alive") end
  end
  local check = 0
  for y = 1, height do
    local row = cur[y]
    for x = 1, width do
      if row[x] == 1 then check = (check * 7 + (x - 1) * width + (y - 1)) % 1000003 end
    end
  end
  print("check " .. check)
end

run(128, 128, 400)
