// SPDX-License-Identifier: MIT
// The one place that turns C arguments into the views the families take, and a family's output
// into the pointer an export returns. Export definitions are one statement each
// (these two from src/abi/exports/text_exports.cpp):
//
//   VONDREL_API const char* ReverseStr(const char* s) {
//     return abi::text_call(text::reverse_str, s);
//   }
//   VONDREL_API int32_t CountStr(const char* s, const char* pattern) {
//     return abi::value_call(text::count_str, s, pattern);
//   }
//
// A text-returning family function takes its arguments followed by `Output&` and writes its result
// at the end of the output; a value-returning one takes its arguments and returns the value.
// A `const char*` argument reaches the family as a std::string_view (null is the empty text, a view
// without an address), or as a text::TerminatedText when the family takes one, whose length the
// family's own scans find; other arguments reach it as they are.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "base/call/last_error.h"
#include "base/call/output.h"
#include "base/call/per_thread.h"
#include "base/lifecycle/lifecycle.h"
#include "base/text/terminated_text.h"

#define VONDREL_API extern "C" __attribute__((visibility("default")))

namespace vondrel::abi {

namespace detail {

// The most text arguments an export takes; text_call checks its callers against it.
inline constexpr int kMaxTextArgs = 6;

// What the C interface keeps for each calling thread (call.cpp): the result area, and copies of
// text arguments that lie inside it, made before the area is rewound and overwritten. The
// strings are kept between calls so their memory is reused. Texts elsewhere are read in place:
// the library never writes caller memory, so a view of it stays correct.
// The fields every text call touches come first, on one cache line.
struct ThreadArea {
  Output area;
  // Whether a text call is writing into this area. One made meanwhile on the same thread (from
  // inside the progress function, the only way one thread's calls nest) writes into an area of
  // its own, made on first use: the one it interrupts is still writing its result here, and
  // still reading its arguments' copies.
  bool busy = false;
  // Where the thread's last text result is, for vondrel_result_length; null after one that
  // could not be given an area.
  const Output* last = &area;
  std::unique_ptr<ThreadArea> nested;
  std::array<std::string, kMaxTextArgs> arg_copies;
};

// For a text call made while another of the thread's is writing into `top`: the first nested
// area that no call is writing into, made on first use. Null when `top` is null or there is no
// memory for it; `top` then records that its thread's last result has no area.
ThreadArea* free_nested_area(ThreadArea* top) noexcept;

// Every calling thread's area. It is released last of all (no family uses an order as high),
// since a release before it may still record a reason.
using ThreadAreas = base::PerThread<ThreadArea, base::ReleaseOrder{1000}>;

// The calling thread's area, made on its first call (and on its first call after an unload);
// null when there is no memory for it.
inline ThreadArea* thread_area() noexcept { return ThreadAreas::get(); }

// A text argument on its way to the family, which converts it to the kind of text it takes.
// `length` is npos until known.
struct TextArg {
  const char* p;
  std::size_t length = std::string_view::npos;

  operator std::string_view() const {
    if (!p) return {};
    return {p, length != std::string_view::npos ? length : std::strlen(p)};
  }
  operator text::TerminatedText() const {
    if (length != std::string_view::npos) return text::TerminatedText(std::string_view(p, length));
    return text::TerminatedText::looked_at(p);
  }
};

struct ArgReader {
  ThreadArea& state;
  int next_slot = 0;

  TextArg operator()(const char* p) {
    if (!p || !state.area.contains(p)) return {p};
    std::string& copy = state.arg_copies[static_cast<std::size_t>(next_slot++)];
    copy.assign(p);
    return {copy.data(), copy.size()};
  }
  template <class T>
  requires(!std::is_pointer_v<T>) T operator()(T v) { return v; }
};

}  // namespace detail

// The calling thread's result area. A text result stays valid until the next export call on the
// same thread; other threads have areas of their own.
// Throws std::bad_alloc when the area cannot be made.
inline Output& result_area() {
  detail::ThreadArea* state = detail::thread_area();
  if (!state) throw std::bad_alloc();
  return state->area;
}

namespace detail {

// Records why a family failed with an exception, as the reason of the export `where`. Out of
// memory is said in a fixed text: making a text of the system's would need memory itself.
inline void record_exception(const char* where) noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    base::fail(where, "out of memory", ENOMEM);
  } catch (const std::length_error&) {
    // A size past what a string may hold is a request for more memory than there is.
    base::fail(where, "out of memory", ENOMEM);
  } catch (const std::exception& e) {
    base::fail(where, e.what());
  } catch (...) {
    base::fail(where, "an unexpected failure");
  }
}

template <class F, class... A>
const char* run_text(const char* where, F fn, A... args) noexcept {
  // Each text argument may need a copy of its own (ArgReader); the area keeps kMaxTextArgs.
  static_assert((0 + ... + int{std::is_pointer_v<A>}) <= detail::kMaxTextArgs,
                "more text arguments than the thread area keeps copies for");
  detail::ThreadArea* const top = detail::thread_area();
  detail::ThreadArea* state = top;
  if (!top || top->busy) [[unlikely]]
    state = detail::free_nested_area(top);
  if (!state) [[unlikely]] {
    base::fail(where, "out of memory", ENOMEM);
    return "";
  }
  Output& out = state->area;
  state->busy = true;
  try {
    base::run_call_hook();
    base::clear_last_error();
    detail::ArgReader read{*state};
    std::tuple<decltype(read(args))...> views{read(args)...};  // braced: left to right
    out.rewind();
    std::apply([&](auto... v) { fn(v..., out); }, views);
  } catch (...) {
    out.rewind();
    record_exception(where);
  }
  state->busy = false;
  top->last = &out;
  return out.finish();
}

template <class F, class... A>
auto run_value(const char* where, F fn, A... args) noexcept {
  auto view = [](auto a) {
    if constexpr (std::is_pointer_v<decltype(a)>) {
      return detail::TextArg{a};
    } else {
      return a;
    }
  };
  using R = decltype(fn(view(args)...));
  try {
    base::run_call_hook();
    base::clear_last_error();
    return fn(view(args)...);
  } catch (...) {
    record_exception(where);
    return R{};
  }
}

}  // namespace detail

// Calls a text-returning family function; converts to the NUL-terminated result in the result
// area. A family that fails with an exception gives the empty text, and the reason ("out of
// memory", say) is recorded under the name of the export that made the call, which the compiler
// fills in as the default argument. (Written as a class, so that a default argument may follow
// the family's arguments: the deduction guide below takes those, and the default is left.) Like
// value_call, it clears the calling thread's failure reason before the family runs.
// The name of the export that makes a call, filled in by the compiler as a default argument. A
// type of its own with an explicit constructor, so that no argument of the family's can take its
// place: the constructor's own deduction guide, where the arguments before it count as none,
// then fits no call, and the guides below decide.
struct ExportName {
  explicit constexpr ExportName(const char* name) noexcept : name(name) {}
  const char* name;
};

template <class F, class... A>
struct text_call {
  text_call(F fn, A... args, ExportName where = ExportName(__builtin_FUNCTION())) noexcept
      : result(detail::run_text(where.name, fn, args...)) {}
  operator const char*() const noexcept { return result; }
  const char* result;
};
template <class F, class... A>
text_call(F, A...) -> text_call<F, A...>;

// Calls a value-returning family function with views of its text arguments. The result area is
// left as it is, so a text result of the previous call is read in place. A family that fails with
// an exception gives the value-initialised result (0), with its reason recorded as text_call
// records it.
template <class F, class... A>
struct value_call {
  using Result = decltype(detail::run_value("", std::declval<F>(), std::declval<A>()...));
  value_call(F fn, A... args, ExportName where = ExportName(__builtin_FUNCTION())) noexcept
      : result(detail::run_value(where.name, fn, args...)) {}
  operator Result() const noexcept { return result; }
  Result result;
};
template <class F, class... A>
value_call(F, A...) -> value_call<F, A...>;

// The readers of the calling thread's last call, which leave the reason and the result area as
// they are, so they can be read in any order and more than once:
// GetLastErrorText, the failure reason (in a block of its own, not the result area);
const char* last_error_call() noexcept;
// vondrel_last_error_code, the errno recorded with that reason (0 when there is none);
int last_error_code_call() noexcept;
// vondrel_result_length, the byte length of the last text result, zero bytes included.
std::size_t result_length_call() noexcept;

}  // namespace vondrel::abi
