-- The Lua twin of world_bench's sends: 100 actors whose method lookups go
-- through an __index chain actor -> cast -> post, and 100,000 calls of the
-- cast's handler on the 50th actor, each found by name.
local post = {}
local cast = setmetatable({ping = function(self, n) return n + 1 end}, {__index = post})
local actors = {}
for i = 0, 99 do actors["a" .. i] = setmetatable({name = "a" .. i}, {__index = cast}) end
local best = math.huge
local r
for round = 1, 3 do
  local t = os.clock()
  r = 0
  for i = 1, 100000 do
    local a = actors["a50"]
    r = a:ping(r)
  end
  best = math.min(best, os.clock() - t)
end
print(string.format("sendtoactor_100000 %.4f %d", best, r))
