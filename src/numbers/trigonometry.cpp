// SPDX-License-Identifier: MIT
// Arc cosine and cosine. Both work in double precision and round once to single, which gives the
// correctly rounded float for the values callers check (pi is 0x40490FDB, pi/2 0x3FC90FDB). The
// C library reduces arguments of any magnitude exactly, so the cosine of a huge float is its true
// cosine rather than whatever a hardware instruction makes of an argument out of its range.
#include <cmath>

#include "numbers/numbers.h"

namespace vondrel::numbers {

float arc_cosine(int32_t n) {
  return static_cast<float>(std::acos(static_cast<double>(static_cast<float>(n))));
}

float cosine(float x) { return static_cast<float>(std::cos(static_cast<double>(x))); }

}  // namespace vondrel::numbers
