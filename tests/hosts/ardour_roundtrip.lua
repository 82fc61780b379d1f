-- SPDX-License-Identifier: MIT
-- One step of the Ardour round trip, run headless by ardour7-lua:
--   ardour7-lua ardour_roundtrip.lua create   a new session: records a test
--       signal from the dummy backend's generator on a scratch track, copies
--       the take onto a stereo track, inserts the plug-in there, sets its six
--       controls, exports the track's range and saves the session
--   ardour7-lua ardour_roundtrip.lua reload   loads that session again, finds
--       the plug-in with the same six values and exports once more
--   ardour7-lua ardour_roundtrip.lua presets  loads it once more, lists the
--       plug-in's presets and applies each of KRESL5_PRESETS, checking the
--       values it sets
-- Settings come from the environment (ardour_roundtrip.sh sets them):
--   KRESL5_TYPE     LV2, LXVST or VST3 (ARDOUR.PluginType)
--   KRESL5_ID       what Ardour knows the plug-in by: URI or name
--   KRESL5_SESSION  session folder; its name is the folder's last part
--   KRESL5_EXPORT   folder for the exported file
--   KRESL5_VALUES   six control values, separated by blanks
--   KRESL5_PRESET   the export preset's id (32-bit float WAV, session rate)
--   KRESL5_PRESETS  for the presets step: a file of lines "NAME|V1 ... V6"
--   KRESL5_OTHERS   for the create step (optional): URIs of other LV2 plug-ins
--                   to run on the scratch track
-- Every failure ends the program with exit status 1 and a line starting with
-- "roundtrip: FAILED"; success ends with "roundtrip: <step> ok".

local step = arg[1]
local function fail(what)
	print("roundtrip: FAILED: " .. what)
	os.exit(1)
end
local function env(name)
	local v = os.getenv(name)
	if not v or v == "" then fail("environment variable " .. name .. " is not set") end
	return v
end

local pluginType = ARDOUR.PluginType[env("KRESL5_TYPE")]
local pluginId = env("KRESL5_ID")
local sessionDir = env("KRESL5_SESSION")
local sessionName = sessionDir:match("([^/]+)/*$")
local exportDir = env("KRESL5_EXPORT")
local preset = env("KRESL5_PRESET")
local values = {}
for v in env("KRESL5_VALUES"):gmatch("%S+") do values[#values + 1] = tonumber(v) end
if #values ~= 6 or pluginType == nil then fail("bad settings") end

local rate = 48000
local recordSeconds = 1.5
local noGroup = PBD.GroupControlDisposition.NoGroup
local ui = ARDOUR.TransportRequestSource.TRS_UI

local function sleep(seconds) ARDOUR.LuaAPI.usleep(math.floor(seconds * 1000000)) end

local function waitFor(what, condition)
	for _ = 1, 200 do
		if condition() then return end
		sleep(0.05)
	end
	fail("timed out waiting for " .. what)
end

-- The six values as the plug-in stores them (32-bit floats).
local function checkValues(proc)
	for i = 0, 5 do
		local got = ARDOUR.LuaAPI.get_processor_param(proc, i, true)
		local want = values[i + 1]
		if math.abs(got - want) > 1e-6 then
			fail(string.format("control %d holds %.9g, not %.9g", i, got, want))
		end
	end
end

-- The take lies a second into the Kresl5 track, and the exports start at 0:
-- Ardour now and then fades in the first block that it hands a track when an
-- export starts the transport (a gain from a hair below one up to one, as
-- runs on a loaded machine showed), and over silence that changes nothing.
local regionStart = rate

local function export(region, name)
	-- The playhead first goes to 0, where the track holds a second of
	-- silence: a cycle that Ardour runs at the old position as the export
	-- starts (after the take, the playhead stands in it) would otherwise feed
	-- the plug-in part of the take.
	Session:request_locate(0, false, ARDOUR.LocateTransportDisposition.MustStop, ui)
	waitFor("the playhead at 0", function() return Session:transport_sample() == 0 and Session:transport_stopped() end)
	local e = Session:simple_export()
	e:set_folder(exportDir)
	e:set_name(name)
	e:set_range(0, region:position():samples() + region:length():samples())
	if not e:set_preset(preset) then fail("export preset " .. preset .. " not found") end
	if not e:check_outputs() then fail("the master bus has no outputs to export") end
	if not e:run_export() then fail("export " .. name .. " failed") end
end

local function onlyRegion(track)
	local found, count = nil, 0
	for r in track:playlist():region_list():iter() do found, count = r, count + 1 end
	if count ~= 1 then fail(track:name() .. " holds " .. count .. " regions, not 1") end
	return found
end

local function findPlugin(route)
	local proc = route:nth_plugin(0)
	if proc:isnil() then fail(route:name() .. " holds no plug-in") end
	local plugin = proc:to_plugininsert():plugin(0)
	if plugin:name() ~= "Kresl5" then fail("the plug-in is " .. plugin:name() .. ", not Kresl5") end
	if plugin:maker() ~= "oakenpress" then fail("the plug-in's maker is " .. plugin:maker()) end
	return proc
end

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
if not backend then fail("no dummy backend") end

if step == "create" then
	-- A sweep has every frequency and direction change the effect reacts to.
	backend:set_device_name("Sine Sweep")
	if not create_session(sessionDir, sessionName, rate) then fail("cannot create the session") end

	local found = false
	for p in ARDOUR.LuaAPI.list_plugins():iter() do
		if p.type == pluginType and (p.unique_id == pluginId or p.name == pluginId) then
			found = true
			print(string.format("roundtrip: found %s by %s, %s", p.name, p.creator, p.unique_id))
		end
	end
	if not found then fail("Ardour does not list " .. pluginId) end

	-- The take: recorded on a scratch track, which is then switched off.
	local source = Session:new_audio_track(2, 2, nil, 1, "Source",
		ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front()
	-- Nothing of the scratch track reaches the master bus (and the exports).
	source:output():disconnect_all(nil)
	-- Other plug-ins in the same process (KRESL5_OTHERS, LV2 URIs), on a
	-- track of their own that plays the generator's signal throughout, its
	-- output connected nowhere: whatever they do must leave Kresl5's output
	-- alone.
	local others = os.getenv("KRESL5_OTHERS") or ""
	if others:match("%S") then
		local busy = Session:new_audio_track(2, 2, nil, 1, "Others",
			ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front()
		busy:input():nth(0):connect("system:capture_1")
		busy:input():nth(1):connect("system:capture_2")
		busy:output():disconnect_all(nil)
		busy:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, noGroup)
		for uri in others:gmatch("%S+") do
			local other = ARDOUR.LuaAPI.new_plugin(Session, uri, ARDOUR.PluginType.LV2, "")
			if other:isnil() then fail("cannot create the other plug-in " .. uri) end
			if busy:add_processor_by_index(other, -1, nil, true) ~= 0 then fail("cannot insert " .. uri) end
			print("roundtrip: also running " .. uri)
		end
	end
	source:input():nth(0):connect("system:capture_1")
	source:input():nth(1):connect("system:capture_2")
	source:rec_enable_control():set_value(1, noGroup)
	Session:maybe_enable_record(false)
	waitFor("record enable", function() return Session:record_status() ~= 0 end)
	Session:request_roll(ui)
	waitFor("recording", function() return Session:actively_recording() end)
	sleep(recordSeconds)
	Session:request_stop(false, false, ui)
	waitFor("the transport to stop", function() return Session:transport_stopped() end)
	local take = nil
	waitFor("the take", function()
		for r in source:playlist():region_list():iter() do take = r end
		return take ~= nil
	end)
	source:rec_enable_control():set_value(0, noGroup)
	source:set_active(false, nil)
	for i = 0, 1 do
		print("roundtrip: take " .. take:source(i):to_filesource():path())
	end

	-- The plug-in's track plays the take from disk, without fades. Its inputs
	-- are connected to nothing: a new track is connected to the generator's
	-- ports, and until the process thread takes the change of monitoring
	-- (later on a loaded machine) it plays them, plug-in and all.
	local track = Session:new_audio_track(2, 2, nil, 1, "Kresl",
		ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front()
	track:input():disconnect_all(nil)
	track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorDisk, noGroup)
	local copy = ARDOUR.RegionFactory.clone_region(take, true, false):to_audioregion()
	copy:set_fade_in_active(false)
	copy:set_fade_out_active(false)
	track:playlist():add_region(copy, Temporal.timepos_t(regionStart), 1, false)
	print("roundtrip: region at " .. regionStart)

	-- The values are set before the plug-in goes into the track: once there,
	-- the process thread runs it at once, and a block run with the defaults
	-- before the values arrive (which a loaded machine makes likely) leaves
	-- a state that no render with these values has.
	local proc = ARDOUR.LuaAPI.new_plugin(Session, pluginId, pluginType, "")
	if proc:isnil() then fail("cannot create " .. pluginId) end
	for i = 0, 5 do ARDOUR.LuaAPI.set_processor_param(proc, i, values[i + 1]) end
	checkValues(proc)
	if track:add_processor_by_index(proc, 0, nil, true) ~= 0 then fail("cannot insert the plug-in") end
	local insert = proc:to_plugininsert()
	local ins, outs = insert:input_streams():n_audio(), insert:output_streams():n_audio()
	if ins ~= 2 or outs ~= 2 then fail(string.format("the plug-in runs %d in, %d out", ins, outs)) end
	checkValues(findPlugin(track))

	ARDOUR.config():set_export_preroll(0)
	export(copy, "first")
	if Session:save_state("", false, false, false, false, false) ~= 0 then fail("cannot save") end
	close_session()
	print("roundtrip: create ok")
elseif step == "reload" then
	if not load_session(sessionDir, sessionName) then fail("cannot load the session") end
	local route = Session:route_by_name("Kresl")
	if route:isnil() then fail("no track Kresl after loading") end
	local proc = findPlugin(route)
	checkValues(proc)
	ARDOUR.config():set_export_preroll(0)
	export(onlyRegion(route:to_track()), "second")
	close_session()
	print("roundtrip: reload ok")
elseif step == "presets" then
	-- The factory presets as Ardour lists them for the inserted plug-in, each
	-- applied: the controls must then hold the preset's values. The expected
	-- presets are lines "NAME|V1 V2 V3 V4 V5 V6" in the file KRESL5_PRESETS.
	if not load_session(sessionDir, sessionName) then fail("cannot load the session") end
	local route = Session:route_by_name("Kresl")
	if route:isnil() then fail("no track Kresl after loading") end
	local proc = findPlugin(route)
	local plugin = proc:to_plugininsert():plugin(0)
	local listed = 0
	for p in plugin:get_info():get_presets(false):iter() do
		listed = listed + 1
		print("roundtrip: preset " .. p.label .. " " .. p.uri)
	end
	local expected = 0
	for line in io.lines(env("KRESL5_PRESETS")) do
		local name, numbers = line:match("^(.-)|(.*)$")
		if name then
			expected = expected + 1
			values = {}
			for v in numbers:gmatch("%S+") do values[#values + 1] = tonumber(v) end
			local record = plugin:preset_by_label(name)
			if not record or not record.valid then fail("Ardour lists no preset " .. name) end
			if not plugin:load_preset(record) then fail("Ardour cannot apply the preset " .. name) end
			checkValues(proc)
			print("roundtrip: applied " .. name)
		end
	end
	if expected == 0 or listed ~= expected then
		fail(string.format("Ardour lists %d presets, not %d", listed, expected))
	end
	close_session()
	print("roundtrip: presets ok")
else
	fail("unknown step " .. tostring(step))
end
