-- One step of the Ardour session test, run by Ardour's headless Lua interpreter (ardour7-lua or ardour8-lua)
-- on the dummy audio backend; ardour-session-test.sh runs each step in a process of its own.
--
--   create  DIR NAME SAMPLES   a new session with one stereo track holding a region of SAMPLES
--                              samples (two mono files the driver then fills with the test
--                              signal) and TESSAVORE on the track, at its defaults; saved
--   store   DIR NAME           sets the values below and saves the session
--   tweak   DIR NAME           bounces at the defaults, sets the values below, bounces again and
--                              saves the session
--   reopen  DIR NAME           the saved values are back; bounces
--   survive DIR NAME           TESSAVORE is on the track with every value in range; bounces
--
-- Bounces render the track's region through TESSAVORE (Track:bounce_range, ending at and
-- including the plug-in) and print "BOUNCE <label> <left file> <right file>"; the driver
-- checks the sound. Any failed check raises a Lua error, which makes the Lua interpreter exit with 1.

local step, dir, name = arg[1], arg[2], arg[3]

-- The plug-in's parameters in host order. Ardour shows VST3 parameters to scripts as their
-- normalised values (0..1), so plain values go through the parameters' own range mapping:
-- p = ((v - lo) / (hi - lo)) ^ skew.
local PARAMS = {
	{ name = "Frequency",       lo = 20,  hi = 20000, skew = 0.25, default = 1200, tol = 0.01 },
	{ name = "Q",               lo = 0.2, hi = 12,    skew = 0.35, default = 1.2,  tol = 0.0005 },
	{ name = "Parallel Amount", lo = 0,   hi = 100,   skew = 1,    default = 35,   tol = 0.005 },
	{ name = "Saturation",      lo = 0,   hi = 100,   skew = 1,    default = 0,    tol = 0.005 },
}
-- Saved with the session. Parallel Amount 0 leaves only the soft clipper, so the sound of the
-- reopened session stays checkable sample by sample.
local SAVED = { 2500, 3, 0, 40 }

local function to_normalised (i, v)
	local p = PARAMS[i]
	return ((v - p.lo) / (p.hi - p.lo)) ^ p.skew
end

local function to_plain (i, n)
	local p = PARAMS[i]
	return p.lo + (p.hi - p.lo) * n ^ (1 / p.skew)
end

local common = dofile (debug.getinfo (1, "S").source:match ("^@(.*/)") .. "ardour-common.lua")
local fail, save = common.fail, common.save

local function open_session ()
	return common.open_session (dir, name)
end

local function the_track (s)
	for r in s:get_tracks ():iter () do return r:to_track () end
	fail ("the session has no track")
end

-- TESSAVORE's insert on the track; a plug-in that failed to load would show up as an unknown
-- processor, not as a plug-in insert.
local function find_tessavore (track)
	local i = 0
	while true do
		local proc = track:nth_plugin (i)
		if proc:isnil () then break end
		local pi = proc:to_insert ()
		if not pi:isnil () and pi:plugin (0):name () == "TESSAVORE" then return proc end
		i = i + 1
	end
	fail ("TESSAVORE is not on the track")
end

local function get_plain (proc, i)
	local n = ARDOUR.LuaAPI.get_processor_param (proc, i - 1, true)
	return to_plain (i, n), n
end

local function set_plain (proc, i, v)
	if not ARDOUR.LuaAPI.set_processor_param (proc, i - 1, to_normalised (i, v)) then
		fail ("cannot set %s", PARAMS[i].name)
	end
end

local function expect_values (proc, values, what)
	for i, p in ipairs (PARAMS) do
		local v = get_plain (proc, i)
		print (string.format ("PARAM %s %.6f", p.name:gsub (" ", "_"), v))
		if math.abs (v - values[i]) > p.tol then
			fail ("%s: %s is %.6f, expected %.6f", what, p.name, v, values[i])
		end
	end
end

local function bounce (track, proc, label)
	local len = common.region_samples (track)
	local r = track:bounce_range (0, len, ARDOUR.InterThreadInfo (), proc, true, "tessavore-" .. label)
	if r:isnil () then fail ("bounce %s failed", label) end
	local ar = r:to_audioregion ()
	if ar:n_channels () ~= 2 then fail ("bounce %s: %d channels", label, ar:n_channels ()) end
	print ("BOUNCE " .. label .. " " .. r:source (0):to_filesource ():path () .. " " .. r:source (1):to_filesource ():path ())
end

local steps = {}

function steps.create ()
	local s = common.create_session (dir, name)
	local track, region = common.new_track_with_region (s, "Audio", 2, tonumber (arg[4]))

	local proc = ARDOUR.LuaAPI.new_plugin (s, "TESSAVORE", ARDOUR.PluginType.VST3, "")
	if proc:isnil () then fail ("Ardour does not know TESSAVORE (was the bundle scanned?)") end
	if track:add_processor_by_index (proc, 0, nil, true) ~= 0 then fail ("cannot add TESSAVORE to the track") end

	save (s)
	print ("SOURCE " .. region:source (0):to_filesource ():path () .. " " .. region:source (1):to_filesource ():path ())
end

-- Ardour queues a new value for the plug-in's next process call and hands it to the edit
-- controller too, but JUCE's controller passes it on to the processor only while the last
-- process call was not playing, and a bounce plays. So the engine runs a few cycles before the
-- save, as it would in any real session. (Saved within the same cycle, the plug-in's state
-- still holds the previous values; on reopening, Ardour applies that state after its own
-- copies of the values, and the previous values win.)
local function store (s, proc)
	for i, v in ipairs (SAVED) do set_plain (proc, i, v) end
	if not ARDOUR.LuaAPI.wait_for_process_callback (4, 5000) then
		fail ("the audio engine does not run")
	end
	save (s)
end

function steps.store ()
	local s = open_session ()
	store (s, find_tessavore (the_track (s)))
end

function steps.tweak ()
	local s = open_session ()
	local track = the_track (s)
	local proc = find_tessavore (track)
	local defaults = {}
	for i, p in ipairs (PARAMS) do defaults[i] = p.default end
	expect_values (proc, defaults, "a new instance")
	bounce (track, proc, "defaults")
	store (s, proc)
	bounce (track, proc, "saved")
end

function steps.reopen ()
	local s = open_session ()
	local track = the_track (s)
	local proc = find_tessavore (track)
	expect_values (proc, SAVED, "reopened")
	bounce (track, proc, "reopened")
end

function steps.survive ()
	local s = open_session ()
	local track = the_track (s)
	local proc = find_tessavore (track)
	for i, p in ipairs (PARAMS) do
		local v, n = get_plain (proc, i)
		print (string.format ("PARAM %s %.6f", p.name:gsub (" ", "_"), v))
		if not (n >= 0 and n <= 1 and v >= p.lo and v <= p.hi) then
			fail ("%s is out of range: %s (normalised %s)", p.name, tostring (v), tostring (n))
		end
	end
	bounce (track, proc, "damaged")
end

common.run_step (steps, step)
