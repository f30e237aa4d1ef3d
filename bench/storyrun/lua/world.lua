-- The Lua twin of world_bench's sends: 100 actors whose method lookups go
-- through an __index chain actor -> cast -> post, and calls of the cast's
-- handler on the 50th actor, each found by name. The argument is the count
-- of calls in a round (default 100,000): a round to warm up, then one timed;
-- prints its CPU seconds (os.clock).
local post = {}
local cast = setmetatable({ping = function(self, n) return n + 1 end}, {__index = post})
local actors = {}
for i = 0, 99 do actors["a" .. i] = setmetatable({name = "a" .. i}, {__index = cast}) end
local count = tonumber(arg and arg[1]) or 100000
local r, t
for round = 1, 2 do
  t = os.clock()
  r = 0
  for i = 1, count do
    local a = actors["a50"]
    r = a:ping(r)
  end
  t = os.clock() - t
end
assert(r == count)
print(string.format("sendtoactor %.6f %d", t, r))
