-- Mandelbrot: the escape count of every point of a grid, each point by one call of a function whose
-- loop of floating-point steps runs while the point stays near and the count is below the limit.
local function escape(cr, ci, limit)
  local x, y, x2, y2 = 0.0, 0.0, 0.0, 0.0
  local n = 0
  while x2 + y2 <= 4 and n < limit do
    y = 2 * x * y + ci
    x = x2 - y2 + cr
    x2 = x * x
    y2 = y * y
    n = n + 1
  end
  return n
end

local function run(size, limit)
  local total, inside = 0, 0
  for row = 0, size - 1 do
    local ci = row * 2.5 / size - 1.25
    for col = 0, size - 1 do
      local cr = col * 3.0 / size - 2.2
      local n = escape(cr, ci, limit)
      total = total + n
      if n == limit then inside = inside + 1 end
    end
  end
  print(total .. " steps, " .. inside .. " points inside")
end

run(490, 250)
