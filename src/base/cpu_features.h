// Which vector instructions the byte scans use. Each scan has a portable loop and, on x86, SSE2
// and AVX2 variants in an x86/ folder beside it; the widest variant the processor runs is picked
// once, at the first scan. Tests force each narrower path in turn so that every one is run.
#pragma once

#include <atomic>

// Whether the x86 variants are built (CMake compiles the x86/ folders only there).
#if defined(__x86_64__)
#define VONDREL_X86 1
#else
#define VONDREL_X86 0
#endif

namespace vondrel::cpu {

enum class VectorPath : int { portable = 0, sse2 = 1, avx2 = 2 };

// The widest path this processor runs (portable on every processor but x86).
VectorPath best_vector_path();

namespace detail {
inline std::atomic<int> chosen_path{-1};  // -1 until the first scan
VectorPath choose_vector_path();
}  // namespace detail

// The path the scans take.
inline VectorPath vector_path() {
  const int chosen = detail::chosen_path.load(std::memory_order_relaxed);
  return chosen >= 0 ? static_cast<VectorPath>(chosen) : detail::choose_vector_path();
}

// For tests: makes every scan take `path` from now on. Returns false, changing nothing, when the
// processor cannot run it.
bool force_vector_path(VectorPath path);

}  // namespace vondrel::cpu
