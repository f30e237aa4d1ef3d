-- The Lua 5.4 twins of the Storyloom benchmark programs. Prints one line per
-- program: its name, the CPU seconds of one run (os.clock), and its result
-- modulo 2^32.

local function for_sum()
  local s = 0
  for i = 1, 1000000 do
    s = s + i
  end
  return s
end

local function while_compare()
  local i, n = 0, 0
  while i < 1000000 do
    if i > 500000 and i ~= 750000 then
      n = n + 1
    end
    i = i + 1
  end
  return n
end

-- Three tables of 100 handlers each, chained by __index: a call looks in
-- the first, then the second, then finds the handler in the third.
local third, second, first = {}, {}, {}
for k = 0, 99 do
  local add = k
  third["c" .. k] = function(x) return x + add end
  second["b" .. k] = function(x) return x + add end
  first["a" .. k] = function(x) return x + add end
end
setmetatable(second, { __index = third })
setmetatable(first, { __index = second })

local function chain_calls()
  local s
  for i = 1, 100000 do
    s = first.c50(i)
  end
  return s
end

local function text_build()
  local n = 0
  for i = 1, 100000 do
    local s = "item" .. tostring(i) .. ":" .. "x"
    n = n + #s
  end
  return n
end

-- 500 globals, each read and written 200 times, through code generated once
-- (as the Storyloom program spells out every name).
local body = { "for i = 1, 500 do _G['g' .. i] = 0 end\nfor k = 1, 200 do\n" }
for i = 1, 500 do
  body[#body + 1] = string.format("g%d = g%d + k\n", i, i)
end
body[#body + 1] = "end\nreturn g500\n"
local globals = load(table.concat(body))

-- An object whose methods come from its own table, its cast's and the post
-- table, chained by __index; its pulse hands on to the cast's (as passcode
-- does), which adds to a global.
local post = { label = function(v) return v - 3 end }
local cast = setmetatable({
  pose = function(v, w) return v * w end,
  pulse = function(v) pulses = pulses + v end,
}, { __index = post })
local actor = setmetatable({
  speed = function(v) return v + 1 end,
  pulse = function(v) return cast.pulse(v) end,
}, { __index = cast })

local function object_sends()
  pulses = 0
  local s = 0
  for i = 1, 100000 do
    s = s + actor.speed(i) + actor.pose(i, 2) + actor.label(i)
    actor.pulse(i)
  end
  return s + pulses
end

local programs = {
  { "for_sum", for_sum },
  { "while_compare", while_compare },
  { "chain_calls", chain_calls },
  { "text_build", text_build },
  { "globals", globals },
  { "object_sends", object_sends },
}

-- With an argument, only the program of that name ("all": every one); with
-- a second, that many runs (default 15) after one to warm up: prints the
-- CPU seconds of one run (os.clock over them all, divided) and the result.
local only = arg and arg[1]
if only == "all" then only = nil end
local repeat_count = tonumber(arg and arg[2]) or 15
for _, p in ipairs(programs) do
  if only and p[1] ~= only then goto continue end
  local result = p[2]()
  local t0 = os.clock()
  for _ = 1, repeat_count do result = p[2]() end
  local t = (os.clock() - t0) / repeat_count
  print(string.format("%s %.6f %d", p[1], t, result % 4294967296))
  ::continue::
end
