-- Binary trees: many short-lived trees of class instances and one long-lived tree, built and walked.
local Tree = {}
Tree.__index = Tree
function Tree.new(left, right)
  return setmetatable({left = left, right = right}, Tree)
end
function Tree:check()
  if self.left == nil then return 1 end
  return 1 + self.left:check() + self.right:check()
end

local function make(depth)
  if depth == 0 then return Tree.new(nil, nil) end
  return Tree.new(make(depth - 1), make(depth - 1))
end

local function run(maxDepth)
  print("stretch tree of depth " .. (maxDepth + 1) .. " check: " .. make(maxDepth + 1):check())
  local longLived = make(maxDepth)
  for depth = 4, maxDepth, 2 do
    local iterations = 1
    for k = 0, maxDepth - depth + 3 do iterations = iterations * 2 end
    local check = 0
    for i = 0, iterations - 1 do check = check + make(depth):check() end
    print(iterations .. " trees of depth " .. depth .. " check: " .. check)
  end
  print("long lived tree of depth " .. maxDepth .. " check: " .. longLived:check())
end

run(14)
