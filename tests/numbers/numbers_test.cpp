// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "vondrel.h"

namespace {

// Pins the results of the exported number functions, mostly as exact bit patterns. Comparing bits
// tells -0 from +0 and lets NaN results be compared, which float equality cannot do, since NaN is
// unequal even to itself. The tests are independent and share no state.
uint32_t bits_of(float f) { return std::bit_cast<uint32_t>(f); }

TEST(ArcCosine, OnlyMinusOneZeroAndOneAreInTheDomain) {
  EXPECT_EQ(bits_of(ArcCosine(1)), 0u);
  // The two nonzero results are pi/2 and pi rounded to single. They share the fraction bits
  // 0x490FDB and differ by one in the exponent.
  EXPECT_EQ(bits_of(ArcCosine(0)), 0x3FC90FDBu);
  EXPECT_EQ(bits_of(ArcCosine(-1)), 0x40490FDBu);
  for (int32_t n : {2, -2, 1000, INT32_MAX, INT32_MIN}) EXPECT_TRUE(std::isnan(ArcCosine(n))) << n;
}

TEST(Cosine, RoundsTheDoubleResultToSingle) {
  EXPECT_EQ(Cosine(0.0f), 1.0f);
  EXPECT_EQ(bits_of(Cosine(1.0f)), 0x3F0A5140u);
  EXPECT_EQ(Cosine(-1.0f), Cosine(1.0f));
  EXPECT_TRUE(std::isnan(Cosine(INFINITY)));
  EXPECT_TRUE(std::isnan(Cosine(NAN)));
  // Huge arguments get their true cosine, not the argument passed back or a failure value.
  for (float x : {0x1p63f, -0x1p63f, 0x1p100f, 3.4028235e38f}) {
    // The expected value takes the same route as the name of the test says: cosine in double, then
    // one rounding to single. A single-precision cosine could differ in the last bit.
    float want = static_cast<float>(std::cos(static_cast<double>(x)));
    EXPECT_EQ(bits_of(Cosine(x)), bits_of(want)) << x;
    EXPECT_LE(std::fabs(Cosine(x)), 1.0f) << x;
  }
}

TEST(Shifts, CountIsTakenModulo32) {
  struct Case {
    int32_t value, count, left, right;
  };
  // A count of -1 acts as 31, so 3 shifted left keeps only its lowest bit, now the sign bit,
  // giving INT32_MIN. Right shifts copy the sign: -8 by 1 is -4, and -1 stays -1.
  const Case cases[] = {
      {1, 31, INT32_MIN, 0},
      {1, 32, 1, 1},
      {1, 33, 2, 0},
      {3, -1, INT32_MIN, 0},
      {-8, 1, -16, -4},
      {-1, 31, INT32_MIN, -1},
      {0x40000000, 30, 0, 1},
      {5, 32, 5, 5},
      {INT32_MIN, 1, 0, -1073741824},
      {0x12345678, 4, 0x23456780, 0x01234567},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BitShiftLeft(c.value, c.count), c.left) << c.value << " << " << c.count;
    EXPECT_EQ(BitShiftRight(c.value, c.count), c.right) << c.value << " >> " << c.count;
  }
}

TEST(ReverseBits, EveryBitMovesToTheMirrorPlace) {
  struct Case {
    uint32_t value, want;
  };
  const Case cases[] = {{1, 0x80000000u},           {0x80000000u, 1}, {0x12345678u, 0x1E6A2C48u},
                        {0xFFFFFFFFu, 0xFFFFFFFFu}, {0, 0},           {0x0000FF01u, 0x80FF0000u}};
  for (const Case& c : cases)
    EXPECT_EQ(static_cast<uint32_t>(ReverseBits(static_cast<int32_t>(c.value))), c.want)
        << std::hex << c.value;
  // Walks one set bit through all 32 places, so a wrong swap shows up as a single failing place.
  for (int bit = 0; bit < 32; ++bit)
    EXPECT_EQ(static_cast<uint32_t>(ReverseBits(static_cast<int32_t>(1u << bit))), 1u << (31 - bit))
        << bit;
}

TEST(IntBitsToFloat, ExactlyThirtyTwoBinaryDigits) {
  EXPECT_EQ(intBitsToFloat("00111111100000000000000000000000"), 1.0f);
  EXPECT_EQ(bits_of(intBitsToFloat("11000000010010010000111111011011")), 0xC0490FDBu);
  // Negative zero equals positive zero as a float, so only the bits show that the sign survived.
  EXPECT_EQ(bits_of(intBitsToFloat("10000000000000000000000000000000")), 0x80000000u);
  EXPECT_EQ(bits_of(intBitsToFloat("01111111110000000000000000000001")),
            0x7FC00001u);  // a NaN passes through
  // The two adjacent literals join into one entry that ends in 2, which is no binary digit.
  // Leading blanks and signs, which number parsers often accept, must fail too.
  const std::string bad[] = {
      "1",
      "",
      std::string(33, '0'),
      std::string(31, '0'),
      "0011111110000000000000000000000"
      "2",
      " 0111111100000000000000000000000",
      "+0111111100000000000000000000000",
  };
  for (const std::string& text : bad)
    EXPECT_EQ(bits_of(intBitsToFloat(text.c_str())), 0xFFC00000u) << text;
  EXPECT_EQ(bits_of(intBitsToFloat(nullptr)), 0xFFC00000u);
}

}  // namespace
