// Load and unload of the library.
//
// A family that hands out live objects (open archives, mail messages, FTP logins, connections,
// started programs, images) registers one function that releases all of them. At unload (dlclose
// or process exit) the frame calls those functions in the order of the stages below.
//
// Keep the objects such a function releases in storage that no C++ destructor frees (a pointer
// to a heap object, say, created on first use): at process exit the destructors of the library's
// statics run before the unload sequence. Let the release function free that storage too, so
// nothing is left behind when a host unloads the library with dlclose.
#pragma once

namespace vondrel::frame {

enum class ReleaseStage {
  packed_files = 0,
  mail,
  ftp,
  network,
  open_files,
  desktop_library,
  images,
  programs,
  modules,  // modules the core loaded on demand, closed last
};

// Registers `release` for a stage; registering the same function twice keeps one entry.
// Families may register lazily, when they create their first object.
void on_unload(ReleaseStage stage, void (*release)());

// A function run at the start of every export call while it is set; a family sets it while it
// has work that must not wait for its own next call (the process family reaps the programs that
// ended since the last call) and clears it with null. One hook at a time.
void set_call_hook(void (*hook)());

// Runs the unload sequence now (also safe to run twice; the second run does nothing).
void unload();

}  // namespace vondrel::frame
