// SPDX-License-Identifier: MIT
// Runs a test once on each vector path of the byte scans (portable, SSE2, AVX2, NEON), whatever
// the processor would pick:
//
//   class MyScan : public vondrel::test::OnEachVectorPath {};
//   TEST_P(MyScan, ...) { ... }
//   VONDREL_ON_EACH_VECTOR_PATH(MyScan);
//
// A path the processor cannot run is skipped.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/cpu/cpu_features.h"

namespace vondrel::test {

inline std::string vector_path_name(cpu::VectorPath path) {
  switch (path) {
    case cpu::VectorPath::portable:
      return "portable";
    case cpu::VectorPath::sse2:
      return "sse2";
    case cpu::VectorPath::avx2:
      return "avx2";
    case cpu::VectorPath::neon:
      return "neon";
  }
  return "unknown";
}

class OnEachVectorPath : public ::testing::TestWithParam<cpu::VectorPath> {
 protected:
  void SetUp() override {
    if (!cpu::force_vector_path(GetParam()))
      GTEST_SKIP() << "the processor has no " << vector_path_name(GetParam());
  }
  void TearDown() override { cpu::force_vector_path(cpu::best_vector_path()); }
};

}  // namespace vondrel::test

#define VONDREL_ON_EACH_VECTOR_PATH(suite)                                                      \
  INSTANTIATE_TEST_SUITE_P(                                                                     \
      , suite,                                                                                  \
      ::testing::Values(::vondrel::cpu::VectorPath::portable, ::vondrel::cpu::VectorPath::sse2, \
                        ::vondrel::cpu::VectorPath::avx2, ::vondrel::cpu::VectorPath::neon),    \
      [](const auto& info) { return ::vondrel::test::vector_path_name(info.param); })
