-- A small stack machine: a program of operations named by strings, each with one number argument,
-- is run by an interpreter that picks what to do by the operation's name. The program sums
-- (k * k) mod 7 and counts the multiples of five for k below a limit held in a variable.
local Program = {}
Program.__index = Program

function Program.new()
  return setmetatable({ops = {}, args = {}}, Program)
end
-- Appends an operation; gives its position.
function Program:emit(op, arg)
  local at = #self.ops + 1
  self.ops[at] = op
  self.args[at] = arg
  return at
end
function Program:here() return #self.ops + 1 end
function Program:patch(at, target) self.args[at] = target end

local function assemble()
  local p = Program.new()
  -- Variables: 1 k, 2 sum, 3 limit, 4 fives.
  p:emit("push", 0); p:emit("store", 1)
  p:emit("push", 0); p:emit("store", 2)
  p:emit("push", 0); p:emit("store", 4)
  local loop = p:here()
  p:emit("load", 1); p:emit("load", 3); p:emit("lt", 0)
  local exit = p:emit("jz", 0)
  p:emit("load", 1); p:emit("dup", 0); p:emit("mul", 0); p:emit("push", 7); p:emit("mod", 0)
  p:emit("load", 2); p:emit("add", 0); p:emit("store", 2)
  p:emit("load", 1); p:emit("push", 5); p:emit("mod", 0)
  local skip = p:emit("jnz", 0)
  p:emit("load", 4); p:emit("push", 1); p:emit("add", 0); p:emit("store", 4)
  p:patch(skip, p:here())
  p:emit("load", 1); p:emit("push", 1); p:emit("add", 0); p:emit("store", 1)
  p:emit("jmp", loop)
  p:patch(exit, p:here())
  p:emit("halt", 0)
  return p
end

-- Runs the program over the variables; gives the number of operations done.
local function execute(program, vars)
  local ops, args = program.ops, program.args
  local stack = {}
  local pc = 1
  local steps = 0
  while true do
    local op = ops[pc]
    local arg = args[pc]
    pc = pc + 1
    steps = steps + 1
    if op == "push" then stack[#stack + 1] = arg
    elseif op == "load" then stack[#stack + 1] = vars[arg]
    elseif op == "store" then vars[arg] = table.remove(stack)
    elseif op == "dup" then stack[#stack + 1] = stack[#stack]
    elseif op == "add" then
      local b = table.remove(stack)
      local a = table.remove(stack)
      stack[#stack + 1] = a + b
    elseif op == "sub" then
      local b = table.remove(stack)
      local a = table.remove(stack)
      stack[#stack + 1] = a - b
    elseif op == "mul" then
      local b = table.remove(stack)
      local a = table.remove(stack)
      stack[#stack + 1] = a * b
    elseif op == "mod" then
      local b = table.remove(stack)
      local a = table.remove(stack)
      stack[#stack + 1] = a % b
    elseif op == "lt" then
      local b = table.remove(stack)
      local a = table.remove(stack)
      if a < b then stack[#stack + 1] = 1 else stack[#stack + 1] = 0 end
    elseif op == "jz" then
      if table.remove(stack) == 0 then pc = arg end
    elseif op == "jnz" then
      if table.remove(stack) ~= 0 then pc = arg end
    elseif op == "jmp" then pc = arg
    elseif op == "halt" then return steps
    else
      print("unknown operation " .. op)
      return steps
    end
  end
end

local function run(rounds, limit)
  local program = assemble()
  local steps, sum, fives = 0, 0, 0
  for r = 0, rounds - 1 do
    local vars = {0, 0, limit + r, 0}
    steps = steps + execute(program, vars)
    sum = sum + vars[2]
    fives = fives + vars[4]
  end
  print(#program.ops .. " operations in the program, " .. steps .. " done")
  print("sum " .. sum .. ", multiples of five " .. fives)
end

run(8, 30000)
