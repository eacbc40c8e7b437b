-- Word lists by key: a map from texts to lists of strings, in a hash table of the program's own (the
-- same table as the game's program), filled with generated words and then walked.
local Entry = {}
Entry.__index = Entry
function Entry.new(key) return setmetatable({key = key, words = {}}, Entry) end

local Map = {}
Map.__index = Map
function Map.new(size)
  local buckets = {}
  for i = 1, size do buckets[i] = {} end
  return setmetatable({size = size, buckets = buckets}, Map)
end
-- The list kept under a key (its hash given by the caller), made empty the first time.
function Map:list(key, hash)
  local bucket = self.buckets[hash % self.size + 1]
  local n = #bucket
  for i = 1, n do
    local e = bucket[i]
    if e.key == key then return e.words end
  end
  local made = Entry.new(key)
  bucket[n + 1] = made
  return made.words
end

local function run(n)
  local map = Map.new(1024)
  for i = 0, n - 1 do
    local k = (i * 7919) % 5003
    local list = map:list("key" .. k, k)
    list[#list + 1] = "w" .. (i % 113) .. "-" .. (i % 7)
  end
  local keys, words, matches = 0, 0, 0
  for b = 1, map.size do
    local bucket = map.buckets[b]
    for i = 1, #bucket do
      local list = bucket[i].words
      keys = keys + 1
      for j = 1, #list do
        words = words + 1
        if list[j] == "w5-3" then matches = matches + 1 end
      end
    end
  end
  print(keys .. " keys, " .. words .. " words, " .. matches .. " matches")
end

run(300000)
