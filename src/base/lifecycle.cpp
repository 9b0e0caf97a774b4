#include "base/lifecycle.h"

#include <array>
#include <vector>

#include "platform/module.h"

namespace vondrel::base {

namespace {

constexpr int kStages = static_cast<int>(ReleaseStage::call_state) + 1;

// The release functions. They are created on the first registration and freed by the unload
// sequence, not by a C++ destructor: at process exit the destructors of the library's statics
// run before the unload sequence does, which must still find the registrations.
using ReleaseLists = std::array<std::vector<void (*)()>, kStages>;
ReleaseLists* g_release = nullptr;

bool g_unloading = false;

}  // namespace

void (*detail::g_call_hook)() = nullptr;

void set_call_hook(void (*hook)()) { detail::g_call_hook = hook; }

void on_unload(ReleaseStage stage, void (*release)()) {
  if (!g_release) g_release = new ReleaseLists;
  auto& list = (*g_release)[static_cast<std::size_t>(stage)];
  for (auto* f : list)
    if (f == release) return;
  list.push_back(release);
}

void unload() {
  if (g_unloading) return;
  g_unloading = true;
  if (g_release) {
    // A release function may register another one: walk by index.
    for (std::size_t stage = 0; stage < g_release->size(); ++stage)
      for (std::size_t i = 0; i < (*g_release)[stage].size(); ++i) (*g_release)[stage][i]();
    delete g_release;
    g_release = nullptr;
  }
  detail::g_call_hook = nullptr;
  // Modules last: a release function above may still call into one.
  platform::close_modules();
  g_unloading = false;
}

namespace {

__attribute__((destructor)) void at_unload() { unload(); }

}  // namespace

}  // namespace vondrel::base
