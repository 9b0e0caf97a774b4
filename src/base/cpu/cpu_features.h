// SPDX-License-Identifier: MIT
// Which vector instructions the byte scans use. Each scan has a portable loop and vector variants
// in a folder beside it for the processor's family: SSE2 and AVX2 in x86/, NEON in arm64/. The
// widest variant the processor runs is picked once, at the first scan. Tests force each narrower
// path in turn so that every one is run.
#pragma once

#include <atomic>

// Whether the variants of a processor family are built (CMake compiles the x86/ folders on x86-64
// only and the arm64/ folders on arm64 only).
#if defined(__x86_64__)
#define VONDREL_X86 1
#else
#define VONDREL_X86 0
#endif
#if defined(__aarch64__)
#define VONDREL_ARM64 1
#else
#define VONDREL_ARM64 0
#endif

namespace vondrel::cpu {

enum class VectorPath : int { portable = 0, sse2 = 1, avx2 = 2, neon = 3 };

// The widest path this processor runs (portable on processors without variants).
VectorPath best_vector_path();

// Whether this processor runs the path (and this build has its variants).
bool runs(VectorPath path);

namespace detail {
// One choice for the whole process, shared by every thread: -1 until the first scan.
inline std::atomic<int> chosen_path{-1};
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

// The variants of one scan, of function type Fn, one for each path this build has; `chosen()` is
// the one of the path the scans take. Each scan names its variants by one convention, so that
// VONDREL_VECTOR_VARIANTS(name) lists them: name_portable beside the portable loop, and
// x86::name_sse2 and x86::name_avx2, or arm64::name_neon, in the folder beside it.
template <class Fn>
struct Variants {
  Fn* portable;
#if VONDREL_X86
  Fn* sse2;
  Fn* avx2;
#elif VONDREL_ARM64
  Fn* neon;
#endif

  Fn* chosen() const {
    switch (vector_path()) {
#if VONDREL_X86
      case VectorPath::avx2:
        return avx2;
      case VectorPath::sse2:
        return sse2;
#elif VONDREL_ARM64
      case VectorPath::neon:
        return neon;
#endif
      default:
        return portable;
    }
  }
};

}  // namespace vondrel::cpu

#if VONDREL_X86
#define VONDREL_VECTOR_VARIANTS(name) \
  { name##_portable, x86::name##_sse2, x86::name##_avx2 }
#elif VONDREL_ARM64
#define VONDREL_VECTOR_VARIANTS(name) \
  { name##_portable, arm64::name##_neon }
#else
#define VONDREL_VECTOR_VARIANTS(name) \
  { name##_portable }
#endif
