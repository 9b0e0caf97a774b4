#include "frame/lifecycle.h"

#include <array>
#include <string>
#include <vector>

#include "frame/call.h"

namespace vondrel::frame {

namespace {

constexpr int kStages = static_cast<int>(ReleaseStage::modules) + 1;

// Everything the frame keeps while the library is loaded. It is created at load and freed by the
// unload sequence, not by a C++ destructor: at process exit the destructors of the library's
// statics run before the unload sequence does, which must still find the registrations.
struct State {
  Output area;
  std::array<std::string, detail::kMaxTextArgs> arg_copies;
  std::array<std::vector<void (*)()>, kStages> release;
};

State* g_state = nullptr;

// Also recreates the state for a call made after unload (by a host's own exit handler, say).
State& state() {
  if (!g_state) g_state = new State;
  return *g_state;
}

bool g_unloading = false;

}  // namespace

Output& result_area() { return state().area; }

void (*detail::g_call_hook)() = nullptr;

void set_call_hook(void (*hook)()) { detail::g_call_hook = hook; }

std::string& detail::arg_copy(int slot) { return state().arg_copies[static_cast<std::size_t>(slot)]; }

void on_unload(ReleaseStage stage, void (*release)()) {
  auto& list = state().release[static_cast<std::size_t>(stage)];
  for (auto* f : list)
    if (f == release) return;
  list.push_back(release);
}

void unload() {
  if (!g_state || g_unloading) return;
  g_unloading = true;
  // A release function may register another one (a module it loads, say): walk by index.
  for (std::size_t stage = 0; stage < g_state->release.size(); ++stage)
    for (std::size_t i = 0; i < g_state->release[stage].size(); ++i) g_state->release[stage][i]();
  detail::g_call_hook = nullptr;
  delete g_state;
  g_state = nullptr;
  g_unloading = false;
}

namespace {

// Create the state on the loading thread, so the first export call does not pay for it.
__attribute__((constructor)) void at_load() { result_area().finish(); }

__attribute__((destructor)) void at_unload() { unload(); }

}  // namespace

}  // namespace vondrel::frame
