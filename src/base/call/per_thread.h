// SPDX-License-Identifier: MIT
// One object of T per calling thread, made on the thread's first use and freed when the thread
// ends or the library unloads, whichever comes first.
//
// Not a thread_local T: one with a destructor would keep the library loaded for as long as any
// thread that used it runs, and a large one would take the library's thread-local block past the
// room the loader keeps for libraries loaded later. Past that room every thread-local read of the
// library goes through the slow lookup, so each object costs the block two words only.
//
//   using Areas = base::PerThread<ThreadArea, base::ReleaseOrder{1000}>;
//   ThreadArea* area = Areas::get();  // null when there is no memory for it
#pragma once

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

#include "base/lifecycle/lifecycle.h"

namespace vondrel::base {

template <class T, ReleaseOrder kOrder>
class PerThread {
 public:
  // The calling thread's object; made on its first call, and on its first call after an unload
  // (which freed the one it had). Null when there is no memory for it.
  static T* get() noexcept {
    if (T* object = find()) [[likely]]
      return object;
    return make();
  }

  // The calling thread's object if it has a live one, else null.
  static T* find() noexcept {
    const Slot& slot = t_slot;
    if (slot.object && slot.unloads == s_unloads.load(std::memory_order_relaxed))
      return slot.object;
    return nullptr;
  }

  // How many objects are held now: one per thread that has used one since it started or since
  // the last unload.
  static std::size_t count() {
    std::lock_guard lock(s_lock);
    return s_objects ? s_objects->size() : 0;
  }

 private:
  // The object, and the unload count it was made under: an unload frees every object, so one made
  // before it is stale.
  struct Slot {
    T* object;
    uint64_t unloads;
  };
  static constinit inline thread_local Slot t_slot{nullptr, 0};
  // Counted from 1, so that a slot never filled (0) is stale too.
  static constinit inline std::atomic<uint64_t> s_unloads{1};

  // Every thread's object, so that unload frees those of threads still running. A thread that ends
  // frees its own through the key's destructor; unload deletes the key first, so that no thread
  // ending afterwards runs code of an unloaded library. The list and the key are made on first use
  // and freed by the unload sequence, never by a destructor.
  static constinit inline std::mutex s_lock{};
  static constinit inline std::vector<T*>* s_objects = nullptr;
  static inline pthread_key_t s_key;
  static constinit inline bool s_key_made = false;

  static T* make() noexcept {
    auto* object = new (std::nothrow) T;
    if (!object) return nullptr;
    uint64_t unloads;
    try {
      std::lock_guard lock(s_lock);
      if (!s_objects) s_objects = new std::vector<T*>;
      if (!s_key_made) {
        if (pthread_key_create(&s_key, thread_ended) != 0) throw std::bad_alloc();
        s_key_made = true;
      }
      // Registering again keeps one entry. The unload sequence runs release_all without a lock of
      // its own held, so taking its lock inside ours cannot deadlock.
      on_unload(kOrder, release_all);
      s_objects->push_back(object);
      pthread_setspecific(s_key, object);
      unloads = s_unloads.load(std::memory_order_relaxed);
    } catch (...) {
      delete object;
      return nullptr;
    }
    t_slot = {object, unloads};
    return object;
  }

  static void thread_ended(void* p) {
    auto* object = static_cast<T*>(p);
    // A destructor of another key that runs after this one may still use the object's kind: it
    // gets a new object, which the key's next round frees.
    if (t_slot.object == object) t_slot = {nullptr, 0};
    {
      std::lock_guard lock(s_lock);
      if (!s_objects) return;
      auto it = std::find(s_objects->begin(), s_objects->end(), object);
      if (it == s_objects->end()) return;  // an unload has freed it meanwhile
      *it = s_objects->back();
      s_objects->pop_back();
    }
    delete object;
  }

  static void release_all() {
    std::vector<T*>* objects = nullptr;
    {
      std::lock_guard lock(s_lock);
      if (s_key_made) pthread_key_delete(s_key);
      s_key_made = false;
      std::swap(objects, s_objects);
      // Every thread's slot now names a freed object: the next use of any thread makes a new one.
      s_unloads.fetch_add(1, std::memory_order_relaxed);
    }
    t_slot = {nullptr, 0};
    if (!objects) return;
    for (T* object : *objects) delete object;
    delete objects;
  }
};

}  // namespace vondrel::base
