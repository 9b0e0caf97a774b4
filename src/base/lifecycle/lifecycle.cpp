// SPDX-License-Identifier: MIT
#include "base/lifecycle/lifecycle.h"

#include <algorithm>
#include <type_traits>
#include <vector>

#include "platform/module.h"

namespace vondrel::base {

static_assert(std::is_trivially_destructible_v<UntilUnload<int>>,
              "an UntilUnload must outlive the library's statics at process exit");

namespace {

struct Release {
  int order;
  void (*plain)();
  void (*with_context)(void*);
  void* context;
  bool ran = false;

  bool same_function(const Release& o) const {
    return order == o.order && plain == o.plain && with_context == o.with_context &&
           context == o.context;
  }
  void operator()() const { plain ? plain() : with_context(context); }
};

// The release functions, sorted by order. They are created on the first registration and freed
// by the unload sequence, not by a C++ destructor: at process exit the destructors of the
// library's statics run before the unload sequence does, which must still find the registrations.
std::mutex g_lock;
std::vector<Release>* g_release = nullptr;
bool g_unloading = false;

void add(Release release) {
  std::lock_guard lock(g_lock);
  if (!g_release) g_release = new std::vector<Release>;
  for (const Release& r : *g_release)
    if (r.same_function(release)) return;
  auto later = std::upper_bound(g_release->begin(), g_release->end(), release.order,
                                [](int order, const Release& r) { return order < r.order; });
  g_release->insert(later, release);
}

// The first release function that has not run yet, marked as run and copied out under the lock;
// false when all have run. A function registered while the sequence runs is found too, wherever
// its order puts it.
bool next_release(Release& out) {
  std::lock_guard lock(g_lock);
  if (!g_release) return false;
  for (Release& r : *g_release)
    if (!r.ran) {
      r.ran = true;
      out = r;
      return true;
    }
  return false;
}

}  // namespace

std::atomic<void (*)()> detail::g_call_hook{nullptr};

void set_call_hook(void (*hook)()) { detail::g_call_hook.store(hook, std::memory_order_release); }

void on_unload(ReleaseOrder order, void (*release)()) {
  add({order.value, release, nullptr, nullptr});
}

void on_unload(ReleaseOrder order, void (*release)(void*), void* context) {
  add({order.value, nullptr, release, context});
}

void unload() {
  {
    std::lock_guard lock(g_lock);
    if (g_unloading) return;
    g_unloading = true;
  }
  // A release function may register another one: each is taken under the lock and run without it.
  Release release{};
  while (next_release(release)) release();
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
