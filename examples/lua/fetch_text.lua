-- SPDX-License-Identifier: MIT
-- Fetches a text over HTTP and prints its first line and its SHA-1, with LuaJIT's FFI.
--
--   luajit fetch_text.lua http://127.0.0.1:8000/notes.txt
--
-- The library is the installed libvondrel.so.1, or the file VONDREL_LIBRARY names.
local ffi = require("ffi")

ffi.cdef [[
const char* GetHttpString(const char* url);
const char* SHA1Print(const char* text);
const char* StrField(const char* text, int32_t index, const char* separator);
int32_t CountStr(const char* text, const char* pattern);
]]
local vondrel = ffi.load(os.getenv("VONDREL_LIBRARY") or "libvondrel.so.1")

local url = arg[1]
if not url then
  io.stderr:write("usage: luajit fetch_text.lua <url>\n")
  os.exit(2)
end

-- A text result stays valid only until the next call: ffi.string copies it into Lua.
local text = ffi.string(vondrel.GetHttpString(url))
if text == "" then
  io.stderr:write("nothing fetched from " .. url .. "\n")
  os.exit(1)
end
print("first line: " .. ffi.string(vondrel.StrField(text, 1, "\n")))
print("lines: " .. vondrel.CountStr(text, "\n"))
print("SHA-1: " .. ffi.string(vondrel.SHA1Print(text)))
