-- SPDX-License-Identifier: MIT
-- Prints every plug-in that Ardour lists, one line each ("plugin TYPE NAME"),
-- then "plugins listed". Run headless by ardour7-lua on its dummy backend,
-- with a scratch session (folder in KRESL5_SESSION) as the listing needs one;
-- it lists what its own search paths hold, as its plug-in cache knows them.
local dir = os.getenv("KRESL5_SESSION")
if not dir or dir == "" then
	print("plugins: FAILED: KRESL5_SESSION is not set")
	os.exit(1)
end
if not AudioEngine:set_backend("None (Dummy)", "", "") then
	print("plugins: FAILED: no dummy backend")
	os.exit(1)
end
if not create_session(dir, dir:match("([^/]+)/*$"), 48000) then
	print("plugins: FAILED: cannot create a session")
	os.exit(1)
end
local types = { "LV2", "LXVST", "VST3", "Windows_VST", "LADSPA", "Lua" }
local function typeName(t)
	for _, name in ipairs(types) do
		if ARDOUR.PluginType[name] == t then return name end
	end
	return tostring(t)
end
for p in ARDOUR.LuaAPI.list_plugins():iter() do
	print(string.format("plugin %s %s by %s", typeName(p.type), p.name, p.creator))
end
print("plugins listed")
close_session()
