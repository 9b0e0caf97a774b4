// SPDX-License-Identifier: MIT
// Load and unload of the library.
//
// A family that hands out live objects (open archives, FTP logins, started programs) keeps them
// in an UntilUnload (below), or registers one function that releases all of them. At unload
// (dlclose or process exit) the release functions run in the order of their ReleaseOrder, lowest
// first; then the modules the platform loaded on demand are closed.
//
// Keep the objects such a function releases in storage that no C++ destructor frees (an
// UntilUnload, or a pointer to a heap object created on first use): at process exit the
// destructors of the library's statics run before the unload sequence. Let the release function
// free that storage too, so nothing is left behind when a host unloads the library with dlclose.
//
// Everything here may be used from any thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

namespace vondrel::base {

// When a release function runs at unload: lower values first, functions of one value in the order
// they registered. The layer that registers picks its value beside the registration, so that an
// object released early never needs one released before it: a live object (an FTP login) comes
// before the shared object it uses (the TLS client's), and the C interface's result areas, which
// every export writes to, come last.
struct ReleaseOrder {
  int value;
};

// Registers `release` to run in `order`; registering the same function twice keeps one entry.
// Families may register lazily, when they create their first object. The release functions run
// with no lock of this file held, so they may take their own locks and register others.
void on_unload(ReleaseOrder order, void (*release)());
void on_unload(ReleaseOrder order, void (*release)(void*), void* context);

// A function run at the start of every export call while it is set; a family sets it while it
// has work that must not wait for its own next call (the process family reaps the programs that
// ended since the last call) and clears it with null. One hook at a time; it may run on several
// threads at once.
void set_call_hook(void (*hook)());

namespace detail {
extern std::atomic<void (*)()> g_call_hook;
}  // namespace detail

// Runs the call hook, if one is set. Every export calls this first.
inline void run_call_hook() {
  if (auto* hook = detail::g_call_hook.load(std::memory_order_acquire)) hook();
}

// Runs the unload sequence now (also safe to run twice; the second run does nothing).
void unload();

// An object of T that lives from its first use until the library unloads, for a family's live
// objects. Declare it at namespace scope (constinit: it needs no constructor run at load and has
// no destructor, so it works before the library's statics are made and after they are gone):
//
//   constinit base::UntilUnload<Registry> g_registry{kProgramsRelease};
//
// get() makes the object once, whichever threads ask at once, and registers its release in its
// order; the unload sequence destroys it (T's destructor does the family's closing work), and a
// use after that makes a new one. The object's own state is the family's to lock.
template <class T>
class UntilUnload {
 public:
  explicit constexpr UntilUnload(ReleaseOrder order) : order_(order) {}
  UntilUnload(const UntilUnload&) = delete;
  UntilUnload& operator=(const UntilUnload&) = delete;

  // The object, made on first use. Throws what making it throws.
  T& get() {
    if (T* object = object_.load(std::memory_order_acquire)) [[likely]]
      return *object;
    return make();
  }

  // The object, or null before its first use and after unload.
  T* get_if() const { return object_.load(std::memory_order_acquire); }

  // Destroys the object now, outside the lock (T's destructor may wait); what the unload
  // sequence runs.
  void release() {
    std::unique_ptr<T> gone;
    {
      std::lock_guard lock(making_);
      gone.reset(object_.exchange(nullptr, std::memory_order_acq_rel));
    }
  }

 private:
  T& make() {
    std::lock_guard lock(making_);
    if (T* object = object_.load(std::memory_order_relaxed)) return *object;
    auto made = std::make_unique<T>();
    on_unload(
        order_, [](void* self) { static_cast<UntilUnload*>(self)->release(); }, this);
    T* object = made.release();
    object_.store(object, std::memory_order_release);
    return *object;
  }

  std::atomic<T*> object_{nullptr};
  std::mutex making_;
  ReleaseOrder order_;
};

}  // namespace vondrel::base
