-- Sorting objects by a field: records with a key and an id are put in order by a merge sort written
-- in the program, with the comparison (by key, then by id) a function handed to the sort.
local Record = {}
Record.__index = Record

function Record.new(key, id)
  return setmetatable({key = key, id = id}, Record)
end

local seed = 31337

local function random(n)
  seed = (seed * 16807) % 2147483647
  return seed % n
end

local function before(a, b)
  if a.key ~= b.key then return a.key < b.key end
  return a.id < b.id
end

-- Sorts items[lo] up to items[hi - 1], using tmp for the merges.
local function mergeSort(items, tmp, lo, hi, less)
  if hi - lo < 2 then return end
  local mid = (lo + hi) // 2
  mergeSort(items, tmp, lo, mid, less)
  mergeSort(items, tmp, mid, hi, less)
  local i, j, k = lo, mid, lo
  while i < mid and j < hi do
    local left, right = items[i], items[j]
    if less(right, left) then
      tmp[k] = right
      j = j + 1
    else
      tmp[k] = left
      i = i + 1
    end
    k = k + 1
  end
  while i < mid do
    tmp[k] = items[i]
    i = i + 1
    k = k + 1
  end
  while j < hi do
    tmp[k] = items[j]
    j = j + 1
    k = k + 1
  end
  for t = lo, hi - 1 do items[t] = tmp[t] end
end

local function run(count, rounds)
  local check, wrong = 0, 0
  for _ = 1, rounds do
    local items = {}
    for i = 0, count - 1 do items[i + 1] = Record.new(random(1000), i) end
    local tmp = {}
    mergeSort(items, tmp, 1, count + 1, before)
    for i = 2, count do
      if before(items[i], items[i - 1]) then wrong = wrong + 1 end
    end
    for i = 1, count, 97 do check = (check * 13 + items[i].id) % 1000003 end
  end
  print(count .. " records sorted " .. rounds .. " times, " .. wrong .. " out of order, check " .. check)
end

run(40000, 8)
