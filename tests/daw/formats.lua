-- One step of the Ardour LV2 test, run by Ardour's headless Lua interpreter (ardour7-lua or
-- ardour8-lua) on the dummy audio backend; ardour-lv2-test.sh runs each step in a process of its own.
--
--   create   DIR NAME SAMPLES   a new session with four tracks, each with a region of SAMPLES
--                               samples of its own (mono files the driver then fills with the test
--                               signal): "vst3" and "lv2" in stereo, "vst3-mono" and "lv2-mono"
--                               in mono, each with TESSAVORE in that format at its defaults (on
--                               "lv2-mono" the LV2 build's mono plug-in)
--   defaults DIR NAME           bounces every track, then sets the VST3s to the values below and
--                               saves the session
--   lv2-values DIR NAME V1 V2 V3 V4
--                               sets the LV2s' four parameters (plain values, host order) through
--                               Ardour's own controls, as a user or an automation lane does, and
--                               saves the session
--   reopen   DIR NAME           prints what Ardour's controls of each LV2 read, bounces every
--                               track and saves the session
--
-- Bounces render a track's region through its plug-in and print
-- "BOUNCE <track> <label> <file>..."; the driver compares the sound. Ardour's controls of an LV2
-- print as "CONTROLS <track> <frequency> <q> <parallel amount> <saturation>".

local step, dir, name = arg[1], arg[2], arg[3]

local TRACKS = {
	{ name = "vst3",      channels = 2, type = ARDOUR.PluginType.VST3, id = "TESSAVORE" },
	{ name = "lv2",       channels = 2, type = ARDOUR.PluginType.LV2,  id = "urn:quillastro:tessavore" },
	{ name = "vst3-mono", channels = 1, type = ARDOUR.PluginType.VST3, id = "TESSAVORE" },
	{ name = "lv2-mono",  channels = 1, type = ARDOUR.PluginType.LV2,  id = "urn:quillastro:tessavore-mono" },
}

-- Normalised values for the VST3s' four parameters in host order (frequency about 2.44 kHz,
-- Q about 1.83, parallel amount 80 %, saturation 40 %). The LV2s get the very values the VST3s
-- end up with, which the driver reads from the VST3's saved state.
local TWEAKED = { 0.59, 0.5, 0.8, 0.4 }

-- The LV2's parameters as Ardour shows them, in host order.
local LV2_LABELS = { "Frequency", "Q", "Parallel Amount", "Saturation" }

local common = dofile (debug.getinfo (1, "S").source:match ("^@(.*/)") .. "ardour-common.lua")
local fail, save = common.fail, common.save

local file_paths, tessavore_on = common.file_paths, common.tessavore_on

-- Ardour's controls of an LV2's four parameters, in host order, found by the names it shows.
local function lv2_controls (proc)
	local found, seen = {}, {}
	local automatable = proc:to_automatable ()
	for p in automatable:all_automatable_params ():iter () do
		local ac = automatable:automation_control (p, true)
		if not ac:isnil () and p:type () == ARDOUR.AutomationType.PluginAutomation then
			seen[#seen + 1] = ac:name ()
			for i, label in ipairs (LV2_LABELS) do
				if ac:name () == label then found[i] = ac end
			end
		end
	end
	for i, label in ipairs (LV2_LABELS) do
		if not found[i] then fail ("no control %s among %s", label, table.concat (seen, ", ")) end
	end
	return found
end

local function lv2_tracks (s)
	local tracks = {}
	for r in s:get_tracks ():iter () do
		local track = r:to_track ()
		if track:name ():find ("lv2") then tracks[#tracks + 1] = track end
	end
	return tracks
end

local function bounce_all (s, label)
	for r in s:get_tracks ():iter () do
		local track = r:to_track ()
		local proc = tessavore_on (track)
		local region = common.bounce (track, proc, label)
		print ("BOUNCE " .. track:name () .. " " .. label .. " " .. file_paths (region))
	end
end

local steps = {}

function steps.create ()
	local samples = tonumber (arg[4])
	local s = common.create_session (dir, name)

	for _, t in ipairs (TRACKS) do
		local track, region = common.new_track_with_region (s, t.name, t.channels, samples)
		print ("SOURCE " .. t.name .. " " .. file_paths (region))

		local proc = ARDOUR.LuaAPI.new_plugin (s, t.id, t.type, "")
		if proc:isnil () then fail ("Ardour does not know %s (was the bundle found?)", t.id) end
		if track:add_processor_by_index (proc, 0, nil, true) ~= 0 then fail ("cannot add %s to %s", t.id, t.name) end
		-- Each LV2 runs with the track's own channels. (Ardour runs the VST3 on the mono track in
		-- its default stereo layout, feeding the one channel to both inputs.)
		local outputs = proc:to_insert ():output_streams ():n_audio ()
		if t.type == ARDOUR.PluginType.LV2 and outputs ~= t.channels then
			fail ("%s runs with %d outputs on a %d-channel track", t.id, outputs, t.channels)
		end
	end
	save (s)
end

function steps.defaults ()
	local s = common.open_session (dir, name)
	bounce_all (s, "defaults")
	for r in s:get_tracks ():iter () do
		local track = r:to_track ()
		if track:name ():find ("vst3") then
			local proc = tessavore_on (track)
			for i, v in ipairs (TWEAKED) do
				if not ARDOUR.LuaAPI.set_processor_param (proc, i - 1, v) then fail ("cannot set parameter %d", i) end
			end
		end
	end
	-- JUCE's VST3 controller hands the values to the processor once the engine has run a few
	-- cycles; before that the saved state would still hold the defaults.
	if not ARDOUR.LuaAPI.wait_for_process_callback (4, 5000) then fail ("the audio engine does not run") end
	save (s)
end

steps["lv2-values"] = function ()
	local s = common.open_session (dir, name)
	for _, track in ipairs (lv2_tracks (s)) do
		for i, ac in ipairs (lv2_controls (tessavore_on (track))) do
			ac:set_value (tonumber (arg[3 + i]), PBD.GroupControlDisposition.NoGroup)
		end
	end
	if not ARDOUR.LuaAPI.wait_for_process_callback (4, 5000) then fail ("the audio engine does not run") end
	save (s)
end

function steps.reopen ()
	local s = common.open_session (dir, name)
	for _, track in ipairs (lv2_tracks (s)) do
		local values = {}
		for i, ac in ipairs (lv2_controls (tessavore_on (track))) do values[i] = string.format ("%.9g", ac:get_value ()) end
		print ("CONTROLS " .. track:name () .. " " .. table.concat (values, " "))
	end
	bounce_all (s, "reopened")
	save (s)
end

common.run_step (steps, step)
