-- One step of the Ardour automation test, run by Ardour's headless Lua interpreter (ardour7-lua or
-- ardour8-lua) on the dummy audio backend; ardour-automation-test.sh runs each step in a process of its own.
--
--   create DIR NAME SAMPLES SEGMENT   a new session with one stereo track a format and lane
--                                     (below), each with a region of SAMPLES samples in files of
--                                     its own (mono files the driver then fills with the lane's
--                                     signal) and TESSAVORE at its defaults, and automation
--                                     lanes in Play on all four parameters; saved
--   bounce DIR NAME                   bounces every track
--
-- On the track "<format>-<lane>" the lane's parameter steps between two values every SEGMENT
-- samples, starting with the first, and the other three parameters hold the values given: lanes
-- of one value.
-- "SOURCE <track> <file>..." names a region's files, "BOUNCE <track> <file>..." a bounce's.

local step, dir, name = arg[1], arg[2], arg[3]

local FORMATS = {
	{ name = "vst3", type = ARDOUR.PluginType.VST3, id = "TESSAVORE",
	  automation = ARDOUR.AutomationType.PluginAutomation },
	{ name = "lv2",  type = ARDOUR.PluginType.LV2,  id = "urn:quillastro:tessavore",
	  automation = ARDOUR.AutomationType.PluginAutomation },
}

-- The parameters with their ranges and skews (normalised p = ((v - lo) / (hi - lo)) ^ skew,
-- which is how Ardour holds a VST3's values). Ardour names a control by the parameter's name (an
-- LV2's port name).
local PARAMS = {
	frequency  = { label = "Frequency",       id = "frequency",      lo = 20,  hi = 20000, skew = 0.25 },
	q          = { label = "Q",               id = "q",              lo = 0.2, hi = 12,    skew = 0.35 },
	parallel   = { label = "Parallel Amount", id = "parallelAmount", lo = 0,   hi = 100,   skew = 1 },
	saturation = { label = "Saturation",      id = "saturation",     lo = 0,   hi = 100,   skew = 1 },
}

-- What each lane does; ardour-automation-test.sh holds the same values for the renders.
local LANES = {
	parallel   = { steps = { 0, 100 },     hold = { frequency = 1200, q = 1.2, saturation = 0 } },
	frequency  = { steps = { 300, 4000 },  hold = { q = 4, parallel = 100, saturation = 0 } },
	q          = { steps = { 0.3, 8 },     hold = { frequency = 1000, parallel = 100, saturation = 0 } },
	saturation = { steps = { 0, 100 },     hold = { frequency = 1000, q = 1.2, parallel = 100 } },
}
local LANE_ORDER = { "parallel", "frequency", "q", "saturation" }

local common = dofile (debug.getinfo (1, "S").source:match ("^@(.*/)") .. "ardour-common.lua")
local fail, save = common.fail, common.save

local file_paths = common.file_paths

-- The automation control of each of the four parameters, by key of PARAMS, found among the
-- insert's automatable parameters of the format's automation type by the control's name.
local function controls (proc, format)
	local found, seen = {}, {}
	local automatable = proc:to_automatable ()
	for p in automatable:all_automatable_params ():iter () do
		local ac = automatable:automation_control (p, true)
		if not ac:isnil () then
			seen[#seen + 1] = string.format ("%s (type %d, id %d)", ac:name (), p:type (), p:id ())
			if p:type () == format.automation then
				for key, param in pairs (PARAMS) do
					if ac:name () == param.label then
						found[key] = ac
					end
				end
			end
		end
	end
	for key, param in pairs (PARAMS) do
		if not found[key] then fail ("%s: no automatable %s among %s", format.name, param.label, table.concat (seen, ", ")) end
	end
	return found
end

-- A plain value as the control holds it: the VST3's controls run from 0 to 1 (normalised), the
-- LV2's over the parameter's own range.
local function control_value (ac, key, plain)
	local param, desc = PARAMS[key], ac:desc ()
	if math.abs (desc.upper - param.hi) < 1e-6 and math.abs (desc.lower - param.lo) < 1e-6 then
		return plain
	elseif desc.upper == 1 and desc.lower == 0 then
		return ((plain - param.lo) / (param.hi - param.lo)) ^ param.skew
	end
	fail ("%s runs from %g to %g, neither its range nor normalised", param.label, desc.lower, desc.upper)
end

-- A lane of steps: discrete interpolation, one point at the start of each segment. (Ardour's
-- ControlList::add drops a point that repeats the previous value, so a step cannot be made of
-- two linear points one sample apart.)
local function write_lane (ac, key, values, segment, samples)
	local al = ac:alist ()
	al:clear_list ()
	if not al:set_interpolation (Evoral.InterpolationStyle.Discrete) then fail ("%s: no discrete interpolation", key) end
	for k = 0, math.ceil (samples / segment) - 1 do
		al:add (Temporal.timepos_t (k * segment), control_value (ac, key, values[k % #values + 1]), false, false)
	end
	ac:set_automation_state (ARDOUR.AutoState.Play)
	local points = {}
	for e in al:events ():iter () do points[#points + 1] = string.format ("%d:%.4f", e.when:samples (), e.value) end
	print (string.format ("LANE %s %s", key, table.concat (points, " ")))
end

-- The exactness check: on a track of its own per format, discrete lanes step all four
-- parameters at samples inside any block of 256, 1024 or 8192 samples (sample, plain value);
-- each parameter starts on its first value, which the plug-in also holds before the lanes play.
-- The signal starts after EXACT_LEAD_IN samples of silence (see ardour-automation-test.sh), the
-- steps after it. The frequencies are 20 + 19980 x^4 for x = 1/4, 1/2, 3/4: their normalised
-- values are exact in single precision too, so that the lane and the renderer give the plug-in
-- the same value.
local EXACT_LEAD_IN = 96000
local EXACT = {
	parallel   = { { 0, 30 }, { 20011, 100 }, { 36000, 0 }, { 72000, 60 }, { 100001, 20 } },
	frequency  = { { 0, 1268.75 }, { 15013, 6341.796875 }, { 60000, 98.046875 }, { 90017, 1268.75 } },
	q          = { { 0, 1.2 }, { 25031, 3 }, { 81111, 0.7 } },
	saturation = { { 0, 0 }, { 30007, 30 }, { 95003, 60 } },
}
for _, points in pairs (EXACT) do
	for k = 2, #points do points[k][1] = points[k][1] + EXACT_LEAD_IN end
end

local steps = {}

function steps.create ()
	local samples, segment = tonumber (arg[4]), tonumber (arg[5])
	local s = common.create_session (dir, name)
	for _, format in ipairs (FORMATS) do
		for _, lane in ipairs (LANE_ORDER) do
			local track_name = format.name .. "-" .. lane
			local track, region = common.new_track_with_region (s, track_name, 2, samples)
			print ("SOURCE " .. track_name .. " " .. file_paths (region))
			local proc = ARDOUR.LuaAPI.new_plugin (s, format.id, format.type, "")
			if proc:isnil () then fail ("Ardour does not know %s (was the bundle found?)", format.id) end
			if track:add_processor_by_index (proc, 0, nil, true) ~= 0 then fail ("cannot add %s to %s", format.id, track_name) end
			local acs = controls (proc, format)
			for key, ac in pairs (acs) do
				local values = LANES[lane].steps
				if key ~= lane then values = { LANES[lane].hold[key] } end
				write_lane (ac, key, values, segment, samples)
			end
		end
	end
	save (s)
end

-- exact-create DIR NAME SAMPLES FORMAT POINTS_FILE: a session of one stereo track "exact" with
-- TESSAVORE in FORMAT and the EXACT lanes, and the same points written for tessavore-render
-- --automation into POINTS_FILE.
steps["exact-create"] = function ()
	local samples, format_name, points_file = tonumber (arg[4]), arg[5], arg[6]
	local format
	for _, f in ipairs (FORMATS) do if f.name == format_name then format = f end end
	if not format then fail ("unknown format %s", tostring (format_name)) end

	local s = common.create_session (dir, name)
	local track, region = common.new_track_with_region (s, "exact", 2, samples)
	print ("SOURCE exact " .. file_paths (region))
	-- Lanes in audio time: in music time a point moves to the nearest tick (12.5 samples here).
	local proc = ARDOUR.LuaAPI.new_plugin_with_time_domain (s, format.id, format.type, Temporal.TimeDomain.AudioTime, "")
	if proc:isnil () then fail ("Ardour does not know %s (was the bundle found?)", format.id) end
	if track:add_processor_by_index (proc, 0, nil, true) ~= 0 then fail ("cannot add %s", format.id) end

	local lines = {}
	for key, ac in pairs (controls (proc, format)) do
		local points = EXACT[key]
		ac:set_value (control_value (ac, key, points[1][2]), PBD.GroupControlDisposition.NoGroup)
		local al = ac:alist ()
		al:clear_list ()
		if not al:set_interpolation (Evoral.InterpolationStyle.Discrete) then fail ("%s: no discrete interpolation", key) end
		for _, point in ipairs (points) do
			al:add (Temporal.timepos_t (point[1]), control_value (ac, key, point[2]), false, false)
			lines[#lines + 1] = { point[1], string.format ("%dsmp,%s,%.17g", point[1], PARAMS[key].id, point[2]) }
		end
		ac:set_automation_state (ARDOUR.AutoState.Play)
		if al:size () ~= #points then fail ("%s: the lane holds %d points, not %d", key, al:size (), #points) end
		local held = {}
		for e in al:events ():iter () do held[#held + 1] = string.format ("%d:%.6f", e.when:samples (), e.value) end
		print (string.format ("LANE %s %s", key, table.concat (held, " ")))
	end
	table.sort (lines, function (a, b) return a[1] < b[1] or (a[1] == b[1] and a[2] < b[2]) end)

	local file = io.open (points_file, "w")
	if not file then fail ("cannot write %s", points_file) end
	file:write ("time,parameter,value\n")
	for _, line in ipairs (lines) do file:write (line[2] .. "\n") end
	file:close ()
	save (s)
end

-- exact-export DIR NAME BUFFER SAMPLES FOLDER: exports the session's first SAMPLES samples through
-- the master bus, the engine running BUFFER-sample cycles, with the export format "TESSAVORE
-- float" (32-bit float, no dither or normalising), into FOLDER; prints "EXPORT <file>".
steps["exact-export"] = function ()
	local buffer, samples, folder = tonumber (arg[4]), tonumber (arg[5]), arg[6]
	local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
	if not backend then fail ("the dummy audio backend is not available") end
	backend:set_buffer_size (buffer)
	-- Ardour's own pre-roll before an export, which only runs the plug-in on silence, is left out.
	ARDOUR.config ():set_export_preroll (0)
	local s = load_session (dir, name)
	if not s then fail ("cannot load the session %s in %s", name, dir) end
	if backend:buffer_size () ~= buffer then fail ("the engine runs %d-sample cycles, not %d", backend:buffer_size (), buffer) end
	-- The track plays its region only: while the transport waits, the plug-in sees silence
	-- rather than the dummy backend's inputs.
	for r in s:get_tracks ():iter () do
		r:to_track ():monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorDisk, PBD.GroupControlDisposition.NoGroup)
	end
	local e = s:simple_export ()
	if not e:set_preset ("8d3b7f0e-5a21-4c6e-9f0a-3e55a7f0c001") then fail ("no export preset TESSAVORE float") end
	e:set_name ("exact-" .. buffer)
	e:set_folder (folder)
	e:set_range (0, samples)
	if not e:check_outputs () then fail ("the master bus has no outputs") end
	if not e:run_export () then fail ("the export failed") end
	print ("EXPORTED " .. buffer)
	-- Ardour 7.3 corrupts its heap closing a session after an export ("free(): invalid next
	-- size", "malloc_consolidate(): unaligned fastbin chunk"), so with Ardour 7 the step ends the
	-- process here, its engine stopped first: exit() runs the libraries' static destructors,
	-- Ardour's tempo map among them, and a process thread still running would call into them.
	-- Ardour 8's interpreter has no os.exit; it closes the session as after every other step.
	if os.exit then
		AudioEngine:stop (false)
		print ("STEP exact-export DONE")
		io.stdout:flush ()
		os.exit (0)
	end
end

function steps.bounce ()
	local s = common.open_session (dir, name)
	common.bounce_every_track (s, function (track, proc)
		local format = track:name ():find ("^vst3") and FORMATS[1] or FORMATS[2]
		for key, ac in pairs (controls (proc, format)) do
			if ac:automation_state () ~= ARDOUR.AutoState.Play or ac:alist ():size () < 2 then
				fail ("%s: the %s lane did not come back (%d points)", track:name (), key, ac:alist ():size ())
			end
		end
	end)
end

common.run_step (steps, step)
