-- Shared by the Ardour test scripts, which load it with
--   dofile (debug.getinfo (1, "S").source:match ("^@(.*/)") .. "ardour-common.lua")
-- A failed check raises a Lua error, which makes the Lua interpreter exit with 1.

local common = {}

function common.fail (fmt, ...)
	error (string.format (fmt, ...), 0)
end

function common.start_engine ()
	if not AudioEngine:set_backend ("None (Dummy)", "", "") then
		common.fail ("the dummy audio backend is not available")
	end
end

function common.open_session (dir, name)
	common.start_engine ()
	local s = load_session (dir, name)
	if not s then common.fail ("cannot load the session %s in %s", name, dir) end
	return s
end

function common.save (s)
	local rv = s:save_state ("", false, false, false, false, false)
	if rv ~= 0 then common.fail ("saving the session failed (%d)", rv) end
end

function common.create_session (dir, name)
	common.start_engine ()
	local s = create_session (dir, name, 48000)
	if not s then common.fail ("cannot create the session %s in %s", name, dir) end
	-- Ardour 8 keeps a new session's tracks, and their automation lanes, in music time by default,
	-- which moves each point to the nearest tick (12.5 samples at 48 kHz and 120 bpm); the tests
	-- place their points on samples. Ardour 7 has no such setting: its lanes are in audio time.
	local config = s:cfg ()
	if config.set_default_time_domain then
		config:set_default_time_domain (Temporal.TimeDomain.AudioTime)
	end
	return s
end

-- A new track of `channels` channels holding a region of `samples` samples of silence in files of
-- its own (a bounce of the empty track), which a test then fills with its signal. The region has
-- no fades: the plug-in is to see the files' samples unchanged.
function common.new_track_with_region (s, track_name, channels, samples)
	local track = s:new_audio_track (channels, channels, nil, 1, track_name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
	local region = track:bounce_range (0, samples, ARDOUR.InterThreadInfo (), ARDOUR.LuaAPI.nil_proc (), false, "signal-" .. track_name)
	if region:isnil () then common.fail ("cannot make the signal region of %s", track_name) end
	region:to_audioregion ():set_fade_in_active (false)
	region:to_audioregion ():set_fade_out_active (false)
	track:playlist ():add_region (region, Temporal.timepos_t (0), 1, false, 0, 0, false)
	return track, region
end

-- The files of a region's channels, space-separated.
function common.file_paths (region)
	local paths = {}
	for c = 0, region:to_audioregion ():n_channels () - 1 do
		paths[#paths + 1] = region:source (c):to_filesource ():path ()
	end
	return table.concat (paths, " ")
end

-- The length in samples of a track's (first) region.
function common.region_samples (track)
	for r in track:playlist ():region_list ():iter () do return r:length ():samples () end
	common.fail ("track %s has no region", track:name ())
end

-- The track's first plug-in, which must be TESSAVORE in one of its formats.
function common.tessavore_on (track)
	local proc = track:nth_plugin (0)
	if proc:isnil () or proc:to_insert ():isnil () then common.fail ("track %s has no plug-in", track:name ()) end
	local plugin_name = proc:to_insert ():plugin (0):name ()
	if plugin_name ~= "TESSAVORE" and plugin_name ~= "TESSAVORE Mono" then
		common.fail ("track %s holds %s", track:name (), plugin_name)
	end
	return proc
end

-- Bounces a track's region through `proc` into a new region named after the track and `suffix`.
function common.bounce (track, proc, suffix)
	local region = track:bounce_range (0, common.region_samples (track), ARDOUR.InterThreadInfo (), proc, true, track:name () .. "-" .. suffix)
	if region:isnil () then common.fail ("bouncing %s failed", track:name ()) end
	return region
end

-- Bounces every track of a session through its TESSAVORE and prints "BOUNCE <track> <files>";
-- `check (track, proc)`, if given, runs on each track first.
function common.bounce_every_track (s, check)
	for r in s:get_tracks ():iter () do
		local track = r:to_track ()
		local proc = common.tessavore_on (track)
		if check then check (track, proc) end
		local region = common.bounce (track, proc, "bounce")
		print ("BOUNCE " .. track:name () .. " " .. common.file_paths (region))
	end
end

-- Runs the script's step of that name, closes the session and says the step is done.
function common.run_step (steps, step)
	if not steps[step] then common.fail ("unknown step %s", tostring (step)) end
	steps[step] ()
	close_session ()
	print ("STEP " .. step .. " DONE")
end

return common
