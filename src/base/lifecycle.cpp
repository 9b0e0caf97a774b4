// SPDX-License-Identifier: MIT
#include "base/lifecycle.h"

#include <array>
#include <type_traits>
#include <vector>

#include "platform/module.h"

namespace vondrel::base {

static_assert(std::is_trivially_destructible_v<UntilUnload<int>>,
              "an UntilUnload must outlive the library's statics at process exit");

namespace {

constexpr int kStages = static_cast<int>(ReleaseStage::call_state) + 1;

struct Release {
  void (*plain)();
  void (*with_context)(void*);
  void* context;

  bool operator==(const Release&) const = default;
  void operator()() const { plain ? plain() : with_context(context); }
};

// The release functions. They are created on the first registration and freed by the unload
// sequence, not by a C++ destructor: at process exit the destructors of the library's statics
// run before the unload sequence does, which must still find the registrations.
using ReleaseLists = std::array<std::vector<Release>, kStages>;
std::mutex g_lock;
ReleaseLists* g_release = nullptr;
bool g_unloading = false;

void add(ReleaseStage stage, Release release) {
  std::lock_guard lock(g_lock);
  if (!g_release) g_release = new ReleaseLists;
  auto& list = (*g_release)[static_cast<std::size_t>(stage)];
  for (const Release& r : list)
    if (r == release) return;
  list.push_back(release);
}

// The stage's release function at `index`, copied out under the lock, or null.
bool release_at(std::size_t stage, std::size_t index, Release& out) {
  std::lock_guard lock(g_lock);
  if (!g_release || index >= (*g_release)[stage].size()) return false;
  out = (*g_release)[stage][index];
  return true;
}

}  // namespace

std::atomic<void (*)()> detail::g_call_hook{nullptr};

void set_call_hook(void (*hook)()) { detail::g_call_hook.store(hook, std::memory_order_release); }

void on_unload(ReleaseStage stage, void (*release)()) { add(stage, {release, nullptr, nullptr}); }

void on_unload(ReleaseStage stage, void (*release)(void*), void* context) {
  add(stage, {nullptr, release, context});
}

void unload() {
  {
    std::lock_guard lock(g_lock);
    if (g_unloading) return;
    g_unloading = true;
  }
  // A release function may register another one: walk by index, and run each without the lock.
  Release release{};
  for (std::size_t stage = 0; stage < kStages; ++stage)
    for (std::size_t i = 0; release_at(stage, i, release); ++i) release();
  {
    std::lock_guard lock(g_lock);
    delete g_release;
    g_release = nullptr;
  }
  detail::g_call_hook.store(nullptr, std::memory_order_release);
  // Modules last: a release function above may still call into one.
  platform::close_modules();
  std::lock_guard lock(g_lock);
  g_unloading = false;
}

namespace {

__attribute__((destructor)) void at_unload() { unload(); }

}  // namespace

}  // namespace vondrel::base
