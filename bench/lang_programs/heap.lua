-- A priority queue: a binary heap kept in an array, with push and pop written as methods; random
-- numbers go in, a third as many come out on the way, then the rest, and the order they come out in
-- is folded into a checksum.
local Heap = {}
Heap.__index = Heap

function Heap.new()
  return setmetatable({items = {}}, Heap)
end

function Heap:size() return #self.items end

function Heap:push(value)
  local items = self.items
  local i = #items + 1
  items[i] = value
  while i > 1 do
    local parent = i // 2
    local above = items[parent]
    if above <= value then break end
    items[i] = above
    i = parent
  end
  items[i] = value
end

function Heap:pop()
  local items = self.items
  local top = items[1]
  local last = table.remove(items)
  local n = #items
  if n > 0 then
    local i = 1
    while true do
      local child = 2 * i
      if child > n then break end
      if child + 1 <= n and items[child + 1] < items[child] then child = child + 1 end
      local below = items[child]
      if below >= last then break end
      items[i] = below
      i = child
    end
    items[i] = last
  end
  return top
end

local seed = 7

local function random(n)
  seed = (seed * 16807) % 2147483647
  return seed % n
end

local function run(count)
  local heap = Heap.new()
  local check, popped = 0, 0
  local previous = -1
  local ordered = true
  for i = 0, count - 1 do
    heap:push(random(1000000))
    if i % 3 == 2 then
      local v = heap:pop()
      check = (check * 31 + v) % 1000000007
      popped = popped + 1
    end
  end
  local left = heap:size()
  while heap:size() > 0 do
    local v = heap:pop()
    if v < previous then ordered = false end
    previous = v
    check = (check * 31 + v) % 1000000007
    popped = popped + 1
  end
  print(popped .. " popped, " .. left .. " at the end, in order: " .. (ordered and 1 or 0) .. ", check " .. check)
end

run(500000)
