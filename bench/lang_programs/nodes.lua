-- Trees of nodes: each node keeps its key and depth, and gets its two subtrees only when it is not a
-- leaf; trees of many sizes are built recursively by the constructor and walked by recursive methods.
local Node = {}
Node.__index = Node

function Node.new(key, depth)
  local node = setmetatable({key = key, depth = depth}, Node)
  if depth > 0 then
    node.left = Node.new((key * 2) % 1000003, depth - 1)
    node.right = Node.new((key * 3 + 1) % 1000003, depth - 1)
  end
  return node
end

-- The sum of the last digits of the keys below this node, this one's included.
function Node:digits()
  local sum = self.key % 10
  if self.depth > 0 then sum = sum + self.left:digits() + self.right:digits() end
  return sum
end

-- The number of nodes below this one (itself included) whose key is odd.
function Node:odd()
  local count = 0
  if self.key % 2 == 1 then count = 1 end
  if self.depth == 0 then return count end
  return count + self.left:odd() + self.right:odd()
end

local function run(rounds)
  local digits, odd, nodes = 0, 0, 0
  for r = 0, rounds - 1 do
    local depth = 10 + r % 7
    local tree = Node.new(r + 1, depth)
    digits = digits + tree:digits()
    odd = odd + tree:odd()
    local size = 1
    for _ = 0, depth do size = size * 2 end
    nodes = nodes + size - 1
  end
  print(nodes .. " nodes, digit sum " .. digits .. ", odd keys " .. odd)
end

run(40)
