// SPDX-License-Identifier: MIT
#include "base/cpu/cpu_features.h"

namespace vondrel::cpu {

VectorPath best_vector_path() {
#if VONDREL_X86
  // Called from static initialisers too, before the compiler's own one has filled in the data.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return VectorPath::avx2;
  if (__builtin_cpu_supports("sse2")) return VectorPath::sse2;
#elif VONDREL_ARM64
  // Advanced SIMD is part of every ARMv8-A processor that Linux runs on.
  return VectorPath::neon;
#endif
  return VectorPath::portable;
}

bool runs(VectorPath path) {
  switch (path) {
    case VectorPath::portable:
      return true;
    case VectorPath::sse2:
    case VectorPath::avx2:
      return VONDREL_X86 && static_cast<int>(path) <= static_cast<int>(best_vector_path());
    case VectorPath::neon:
      return VONDREL_ARM64 != 0;
  }
  return false;
}

namespace detail {
VectorPath choose_vector_path() {
  const VectorPath best = best_vector_path();
  // Threads racing here all compute the same answer; a test's choice made meanwhile is kept.
  int expected = -1;
  chosen_path.compare_exchange_strong(expected, static_cast<int>(best), std::memory_order_relaxed);
  return static_cast<VectorPath>(chosen_path.load(std::memory_order_relaxed));
}
}  // namespace detail

bool force_vector_path(VectorPath path) {
  if (!runs(path)) return false;
  detail::chosen_path.store(static_cast<int>(path), std::memory_order_relaxed);
  return true;
}

}  // namespace vondrel::cpu
