// SPDX-License-Identifier: MIT
#include "abi/call.h"

namespace vondrel::abi {

namespace {

// Make the loading thread's area at load, so a single-threaded host's first call does not pay
// for it.
__attribute__((constructor)) void at_load() { detail::thread_area(); }

}  // namespace

detail::ThreadArea* detail::free_nested_area(ThreadArea* top) noexcept {
  if (!top) return nullptr;
  ThreadArea* state = top;
  while (state->busy) {
    if (!state->nested) state->nested.reset(new (std::nothrow) ThreadArea);
    if (!state->nested) {
      top->last = nullptr;
      return nullptr;
    }
    state = state->nested.get();
  }
  return state;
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
  // A thread without an area (or with one an unload freed) has had no text result.
  const detail::ThreadArea* area = detail::ThreadAreas::find();
  return area && area->last ? area->last->size() : 0;
}

}  // namespace vondrel::abi
