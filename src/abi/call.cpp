// SPDX-License-Identifier: MIT
#include "abi/call.h"

#include <pthread.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "base/lifecycle/lifecycle.h"

namespace vondrel::abi {

namespace detail {

// A pointer with no destructor: a thread_local object with one would keep the library loaded
// for as long as any thread that called it runs. The frame reads it on every call; it keeps the
// default (dynamic) TLS model all the same, so that the library loads into a host that has no
// static TLS to spare, and TLS descriptors (-mtls-dialect=gnu2) keep the read cheap.
constinit thread_local ThreadSlot t_slot = {nullptr, 0};

// How many times the library has unloaded, counted from 1 so that a slot never filled (0) is
// stale too.
std::atomic<uint64_t> g_unloads{1};

}  // namespace detail

namespace {

using detail::ThreadArea;

// Every thread's area, so that unload frees those of threads still running. A thread that ends
// frees its own through the key's destructor; unload deletes the key first, so that no thread
// ending afterwards runs code of an unloaded library. The list and the key are made on first use
// and freed by the unload sequence, never by a destructor.
std::mutex g_lock;
std::vector<ThreadArea*>* g_areas = nullptr;
pthread_key_t g_key;
bool g_key_made = false;

void release_areas();

void thread_ended(void* p) {
  auto* area = static_cast<ThreadArea*>(p);
  // A destructor of another key that runs after this one may still call an export: it gets a
  // new area, which the key's next round frees.
  if (detail::t_slot.area == area) detail::t_slot = {nullptr, 0};
  {
    std::lock_guard lock(g_lock);
    if (!g_areas) return;
    auto it = std::find(g_areas->begin(), g_areas->end(), area);
    if (it == g_areas->end()) return;  // an unload has freed it meanwhile
    *it = g_areas->back();
    g_areas->pop_back();
  }
  delete area;
}

void release_areas() {
  std::vector<ThreadArea*>* areas = nullptr;
  {
    std::lock_guard lock(g_lock);
    if (g_key_made) pthread_key_delete(g_key);
    g_key_made = false;
    std::swap(areas, g_areas);
    // Every thread's slot now names a freed area: the next call of any thread makes a new one.
    detail::g_unloads.fetch_add(1, std::memory_order_relaxed);
  }
  detail::t_slot = {nullptr, 0};
  if (!areas) return;
  for (ThreadArea* area : *areas) delete area;
  delete areas;
}

// Make the loading thread's area at load, so a single-threaded host's first call does not pay
// for it.
__attribute__((constructor)) void at_load() { detail::make_thread_area(); }

}  // namespace

ThreadArea* detail::make_thread_area() noexcept {
  auto* area = new (std::nothrow) ThreadArea;
  if (!area) return nullptr;
  uint64_t unloads;
  try {
    std::lock_guard lock(g_lock);
    if (!g_areas) g_areas = new std::vector<ThreadArea*>;
    if (!g_key_made) {
      if (pthread_key_create(&g_key, thread_ended) != 0) throw std::bad_alloc();
      g_key_made = true;
    }
    // Registering again keeps one entry. The unload sequence runs release_areas without a lock
    // of its own held, so taking its lock inside ours cannot deadlock. It runs last of all (no
    // family uses an order as high), since a release before it may still record a reason.
    base::on_unload(base::ReleaseOrder{1000}, release_areas);
    g_areas->push_back(area);
    pthread_setspecific(g_key, area);
    unloads = g_unloads.load(std::memory_order_relaxed);
  } catch (...) {
    delete area;
    return nullptr;
  }
  t_slot = {area, unloads};
  return area;
}

const char* last_error_call() noexcept {
  base::run_call_hook();
  return base::last_error_text();
}

int last_error_code_call() noexcept {
  base::run_call_hook();
  return base::last_error_code();
}

std::size_t result_length_call() noexcept {
  base::run_call_hook();
  // An area of an earlier load has been freed, and a thread without one has had no text result.
  const detail::ThreadSlot& slot = detail::t_slot;
  if (!slot.area || slot.unloads != detail::g_unloads.load(std::memory_order_relaxed)) return 0;
  return slot.area->area.size();
}

std::size_t detail::thread_area_count() {
  std::lock_guard lock(g_lock);
  return g_areas ? g_areas->size() : 0;
}

}  // namespace vondrel::abi
