// The one place that turns C arguments into the views the families take, and a family's output
// into the pointer an export returns. Export definitions are one line each:
//
//   VONDREL_API const char* ReverseStr(const char* s) { return abi::text_call(text::reverse, s); }
//   VONDREL_API int32_t CountStr(const char* a, const char* b) { return
//   abi::value_call(text::count, a, b); }
//
// A text-returning family function takes its arguments followed by `Output&` and writes its result
// at the end of the output; a value-returning one takes its arguments and returns the value.
// A `const char*` argument reaches the family as a std::string_view (null is the empty text), other
// arguments as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "base/last_error.h"
#include "base/lifecycle.h"
#include "base/output.h"

#define VONDREL_API extern "C" __attribute__((visibility("default")))

namespace vondrel::abi {

// The result area of the C interface (call.cpp).
Output& result_area();

namespace detail {

// Copies of text arguments that lie inside the result area, made before the area is rewound and
// overwritten. The strings are kept between calls so their memory is reused. Texts elsewhere are
// read in place: the library never writes caller memory, so a view of it stays correct.
inline constexpr int kMaxTextArgs = 6;
std::string& arg_copy(int slot);

// Set by base::set_call_hook (lifecycle.h); null nearly always.
extern void (*g_call_hook)();
inline void run_call_hook() {
  if (auto* hook = g_call_hook) hook();
}

struct ArgReader {
  Output& area;
  int next_slot = 0;

  std::string_view operator()(const char* p) {
    if (!p) return {};
    std::size_t n = std::strlen(p);
    if (!area.contains(p)) return {p, n};
    std::string& copy = arg_copy(next_slot++);
    copy.assign(p, n);
    return copy;
  }
  template <class T>
  requires(!std::is_pointer_v<T>) T operator()(T v) { return v; }
};

}  // namespace detail

// Calls a text-returning family function; returns the NUL-terminated result in the result area.
// A family that fails with an exception (out of memory, say) gives the empty text. Like
// value_call, it clears the calling thread's failure reason before the family runs.
template <class F, class... A>
const char* text_call(F&& fn, A... args) noexcept {
  Output& out = result_area();
  try {
    base::run_call_hook();
    base::clear_last_error();
    detail::ArgReader read{out};
    std::tuple<decltype(read(args))...> views{read(args)...};  // braced: left to right
    out.rewind();
    std::apply([&](auto... v) { fn(v..., out); }, views);
  } catch (...) {
    out.rewind();
  }
  return out.finish();
}

// Calls a value-returning family function with views of its text arguments. The result area is
// left as it is, so a text result of the previous call is read in place. A family that fails with
// an exception gives the value-initialised result (0).
template <class F, class... A>
auto value_call(F&& fn, A... args) noexcept {
  auto view = [](auto a) {
    if constexpr (std::is_pointer_v<decltype(a)>) {
      return a ? std::string_view(a, std::strlen(a)) : std::string_view();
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
    return R{};
  }
}

// GetLastErrorText: the calling thread's failure reason in the result area. The one export that
// leaves the reason as it is, so it can be read more than once.
const char* last_error_call() noexcept;

}  // namespace vondrel::abi
