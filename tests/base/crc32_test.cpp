// SPDX-License-Identifier: MIT
#include "base/encoding/crc32.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vondrel::checksum::crc32_joined;
using vondrel::checksum::crc32_update;

// Checks CRC-32 against its well-known check value, then cuts one text at several places and
// expects the same checksum whether the second piece carries on from the first or both are summed
// apart and joined.
TEST(Crc32, CarriedOnOrJoinedPiecesGiveTheWholesChecksum) {
  EXPECT_EQ(crc32_update(0, "123456789"), 0xCBF43926u);
  // An empty piece must hand the running value back unchanged, which the cuts at 0 and at the full
  // length below depend on.
  EXPECT_EQ(crc32_update(0x12345678u, ""), 0x12345678u);
  std::string whole;
  for (int i = 0; i < 5000; ++i) whole.push_back(static_cast<char>(i * 31 + i / 7));
  const uint32_t expected = crc32_update(0, whole);
  for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{9}, std::size_t{4096},
                          whole.size() - 1, whole.size()}) {
    const std::string_view first = std::string_view(whole).substr(0, cut);
    const std::string_view second = std::string_view(whole).substr(cut);
    EXPECT_EQ(crc32_update(crc32_update(0, first), second), expected) << cut;
    EXPECT_EQ(crc32_joined(crc32_update(0, first), crc32_update(0, second), second.size()),
              expected)
        << cut;
  }
}

}  // namespace
