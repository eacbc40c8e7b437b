-- N-queens: the ways to place n queens on an n x n board, counted by backtracking over three arrays
-- of flags (the columns and the two diagonals).
local function place(row, n, cols, up, down)
  if row == n then return 1 end
  local found = 0
  for c = 1, n do
    local u = row + c
    local d = row - c + n + 1
    if not cols[c] and not up[u] and not down[d] then
      cols[c] = true
      up[u] = true
      down[d] = true
      found = found + place(row + 1, n, cols, up, down)
      cols[c] = false
      up[u] = false
      down[d] = false
    end
  end
  return found
end

local function solve(n)
  local cols, up, down = {}, {}, {}
  for i = 1, n do cols[i] = false end
  for i = 1, 2 * n - 1 do
    up[i] = false
    down[i] = false
  end
  return place(0, n, cols, up, down)
end

local function run(largest)
  for n = 4, largest do print(n .. " queens: " .. solve(n)) end
end

run(12)
