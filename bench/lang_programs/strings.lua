-- String building: texts made by joining short pieces, a number now and then, compared as a whole.
local function line(k)
  local s = "line " .. k .. ":"
  for i = 0, 49 do s = s .. " ab" .. "cd" end
  return s
end

local function run(n)
  local last = ""
  local changed = 0
  for k = 0, n - 1 do
    local t = line(k % 10)
    if t ~= last then changed = changed + 1 end
    last = t
  end
  print(changed)
  print(last)
end

run(100000)
