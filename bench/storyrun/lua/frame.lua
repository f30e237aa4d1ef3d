-- The Lua twin of frame_bench: one frame update's work done 2,000 times,
-- best of three rounds. 16 walkers step along 5-point paths (the segment
-- found by its length, the position interpolated, the heading from atan);
-- 64 delayed messages each load() their text and call the handler it names,
-- which arms the next; 16 ambient sounds get a distance and a bearing from
-- the camera.
local sqrt, atan, floor = math.sqrt, math.atan, math.floor
local TURN = 16777216 / (2 * math.pi)

local function heading(dx, dy) return floor(atan(dy, dx) * TURN) & 0xFFFFFF end

local paths = {}
for i = 0, 15 do
  local y = i * 1000
  local pts = {{0, y, 0}, {100000, y, 0}, {100000, y + 100000, 0}, {200000, y + 100000, 50}, {300000, y, 0}}
  local total = 0
  pts[1][4] = 0
  for k = 2, #pts do
    local a, b = pts[k - 1], pts[k]
    b[4] = floor(sqrt((b[1] - a[1]) ^ 2 + (b[2] - a[2]) ^ 2 + (b[3] - a[3]) ^ 2))
    total = total + b[4]
  end
  paths[i] = {points = pts, total = total}
end
local walkers = {}
for i = 0, 15 do walkers[i] = {progress = 0, x = 0, y = 0, z = 0, heading = 0, path = paths[i]} end

local function path_step(w)
  w.progress = w.progress + 3
  local pts, p = w.path.points, w.progress
  if p >= w.path.total then
    local a, b = pts[#pts - 1], pts[#pts]
    w.x, w.y, w.z, w.heading = b[1], b[2], b[3], heading(b[1] - a[1], b[2] - a[2])
    return true
  end
  for k = 2, #pts do
    local a, b = pts[k - 1], pts[k]
    if p <= b[4] then
      local f = p / b[4]
      w.x = a[1] + floor((b[1] - a[1]) * f)
      w.y = a[2] + floor((b[2] - a[2]) * f)
      w.z = a[3] + floor((b[3] - a[3]) * f)
      w.heading = heading(b[1] - a[1], b[2] - a[2])
      return false
    end
    p = p - b[4]
  end
  error("inconsistent path")
end

local loops = {}
local env = {}
function env.beat() loops[#loops + 1] = "beat()" end
for i = 1, 64 do loops[i] = "beat()" end

local crickets = {}
for i = 0, 7 do crickets[#crickets + 1] = {x = 100 * i, y = 50} end
for i = 8, 15 do crickets[#crickets + 1] = {x = 900000, y = 100 * i} end
local cam_x, cam_y = 0, 0

local function pass()
  for i = 0, 15 do path_step(walkers[i]) end
  for _, c in ipairs(crickets) do
    local dx, dy = c.x - cam_x, c.y - cam_y
    c.distance = floor(sqrt(dx * dx + dy * dy))
    c.bearing = heading(dx, dy)
  end
  local firing = loops
  loops = {}
  for i = 1, #firing do
    local f = load("return " .. firing[i], "loop", "t", env)
    f()
  end
end

-- The argument: passes a round (default 2000); a round to warm up, then
-- one timed in CPU seconds (os.clock).
local passes, best = tonumber(arg and arg[1]) or 2000, 0
for round = 1, 2 do
  local t = os.clock()
  for i = 1, passes do pass() end
  best = (os.clock() - t) / passes
end
if #loops ~= 64 then error("the loops did not last") end
print(string.format("frame_update_16_walks_64_loops_16_crickets %.7f %d", best, passes))
