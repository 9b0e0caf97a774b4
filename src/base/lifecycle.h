// Load and unload of the library.
//
// A family that hands out live objects (open archives, FTP logins, started programs) registers one
// function that releases all of them. At unload (dlclose or process exit) the release functions
// run in the order of the stages below; then the modules the platform loaded on demand are closed.
//
// Keep the objects such a function releases in storage that no C++ destructor frees (a pointer
// to a heap object, say, created on first use): at process exit the destructors of the library's
// statics run before the unload sequence. Let the release function free that storage too, so
// nothing is left behind when a host unloads the library with dlclose.
#pragma once

namespace vondrel::base {

enum class ReleaseStage {
  packed_files = 0,
  ftp,
  programs,
  call_state,  // the result areas and argument copies of the C interface, freed last
};

// Registers `release` for a stage; registering the same function twice keeps one entry.
// Families may register lazily, when they create their first object.
void on_unload(ReleaseStage stage, void (*release)());

// A function run at the start of every export call while it is set; a family sets it while it
// has work that must not wait for its own next call (the process family reaps the programs that
// ended since the last call) and clears it with null. One hook at a time.
void set_call_hook(void (*hook)());

namespace detail {
extern void (*g_call_hook)();
}  // namespace detail

// Runs the call hook, if one is set. Every export calls this first.
inline void run_call_hook() {
  if (auto* hook = detail::g_call_hook) hook();
}

// Runs the unload sequence now (also safe to run twice; the second run does nothing).
void unload();

}  // namespace vondrel::base
