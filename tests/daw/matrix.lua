-- One step of the Ardour host-matrix test, run by Ardour's headless Lua interpreter (ardour7-lua or
-- ardour8-lua) on the dummy audio backend; ardour-matrix-test.sh runs each step in a process of its own.
--
--   create DIR NAME SAMPLES   a new session with one track for every shape below, each with a
--                             region of SAMPLES samples in files of its own (mono files the
--                             driver then fills with the test signal) and TESSAVORE added after
--                             the track's strict I/O was set; saved
--   bounce DIR NAME           bounces every track
--
-- Both steps print "CONFIG <track> <what Ardour configured>" for every track: the plug-in
-- insert's channel counts, its natural (the plug-in's own) counts, the number of instances it
-- runs and which input each instance's inputs are wired to. "SOURCE <track> <file>..." names a
-- region's files, "BOUNCE <track> <file>..." a bounce's.

local step, dir, name = arg[1], arg[2], arg[3]

local FORMATS = {
	{ name = "vst3",     type = ARDOUR.PluginType.VST3, id = "TESSAVORE" },
	{ name = "lv2",      type = ARDOUR.PluginType.LV2,  id = "urn:quillastro:tessavore" },
	{ name = "lv2mono",  type = ARDOUR.PluginType.LV2,  id = "urn:quillastro:tessavore-mono" },
}

-- Every track shape: format x mono/stereo track x strict I/O on/off. The track's name says it,
-- e.g. "vst3-1ch-strict".
local function shapes ()
	local list = {}
	for _, f in ipairs (FORMATS) do
		for _, channels in ipairs ({ 1, 2 }) do
			for _, strict in ipairs ({ true, false }) do
				list[#list + 1] = {
					name = string.format ("%s-%dch-%s", f.name, channels, strict and "strict" or "loose"),
					format = f, channels = channels, strict = strict,
				}
			end
		end
	end
	return list
end

local common = dofile (debug.getinfo (1, "S").source:match ("^@(.*/)") .. "ardour-common.lua")
local fail, save = common.fail, common.save

local file_paths, the_plugin = common.file_paths, common.tessavore_on

-- Where instance n's plug-in pins are wired: "in=a,b" lists, for each of the plug-in's audio
-- inputs, the insert's channel feeding it ("-" for none); "out=" the same for its outputs.
local function wiring (pi, n)
	local function map_text (mapping, pins)
		local parts = {}
		for pin = 0, pins - 1 do
			local from = mapping:get (ARDOUR.DataType ("audio"), pin)
			parts[#parts + 1] = from == ARDOUR.ChanMapping.Invalid and "-" or tostring (from)
		end
		return table.concat (parts, ",")
	end
	local natural_in = pi:natural_input_streams ():n_audio ()
	local natural_out = pi:natural_output_streams ():n_audio ()
	return string.format ("#%d in=%s out=%s", n, map_text (pi:input_map (n), natural_in), map_text (pi:output_map (n), natural_out))
end

local function describe (track)
	local pi = the_plugin (track):to_insert ()
	local parts = {
		string.format ("strict=%s", tostring (track:strict_io ())),
		string.format ("insert=%dx%d", pi:input_streams ():n_audio (), pi:output_streams ():n_audio ()),
		string.format ("natural=%dx%d", pi:natural_input_streams ():n_audio (), pi:natural_output_streams ():n_audio ()),
		string.format ("instances=%d", pi:get_count ()),
	}
	for n = 0, pi:get_count () - 1 do parts[#parts + 1] = wiring (pi, n) end
	print ("CONFIG " .. track:name () .. " " .. table.concat (parts, " "))
end

local steps = {}

function steps.create ()
	local samples = tonumber (arg[4])
	local s = common.create_session (dir, name)
	for _, shape in ipairs (shapes ()) do
		local track, region = common.new_track_with_region (s, shape.name, shape.channels, samples)
		print ("SOURCE " .. shape.name .. " " .. file_paths (region))
		track:set_strict_io (shape.strict)
		local proc = ARDOUR.LuaAPI.new_plugin (s, shape.format.id, shape.format.type, "")
		if proc:isnil () then fail ("Ardour does not know %s (was the bundle found?)", shape.format.id) end
		if track:add_processor_by_index (proc, 0, nil, true) ~= 0 then fail ("cannot add %s to %s", shape.format.id, shape.name) end
		describe (track)
	end
	save (s)
end

function steps.bounce ()
	local s = common.open_session (dir, name)
	common.bounce_every_track (s, describe)
end

common.run_step (steps, step)
