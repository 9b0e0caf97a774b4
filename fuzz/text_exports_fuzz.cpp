// SPDX-License-Identifier: MIT
// The text exports that decode what they are given: HexToString (against a plain hex reader,
// and as StringToHex's inverse), StrField (against a plain split) and intBitsToFloat (against
// the bits read one by one), called through the C interface as a host calls them.
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "vondrel.h"

using vondrel::fuzz::require;

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes of hex digit pairs up to a "00" pair (a digit left over at the end is dropped);
// false when a pair before that holds another byte, whose value nothing promises.
bool plain_hex(const std::string& hex, std::string& bytes) {
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    const int high = hex_value(hex[i]), low = hex_value(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    if (high == 0 && low == 0) break;
    bytes += static_cast<char>(high * 16 + low);
  }
  return true;
}

std::string plain_field(const std::string& text, int32_t index, const std::string& separator) {
  if (index < 1) return "";
  if (separator.empty()) return index == 1 ? text : "";
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = std::string::npos;
    for (std::size_t i = start; i + separator.size() <= text.size(); ++i) {
      if (text.compare(i, separator.size(), separator) == 0) {
        at = i;
        break;
      }
    }
    fields.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + separator.size();
  }
  return static_cast<std::size_t>(index) <= fields.size() ? fields[index - 1] : "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte picks the field index; the rest is the text, then the separator after a NUL.
  const int32_t index = static_cast<int8_t>(data[0]);
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string text = rest.substr(0, rest.find('\0'));
  const std::size_t nul = rest.find('\0');
  const std::string separator = nul == std::string::npos ? "" : rest.substr(nul + 1).c_str();

  const std::string decoded = HexToString(text.c_str());
  require(decoded.size() <= text.size() / 2, "a byte for each pair at most");
  std::string expected;
  if (plain_hex(text, expected)) require(decoded == expected, "the bytes of the hex pairs");
  require(HexToString(StringToHex(text.c_str())) == text, "HexToString undoes StringToHex");

  require(StrField(text.c_str(), index, separator.c_str()) == plain_field(text, index, separator),
          "the field of the split text");

  const float value = intBitsToFloat(text.c_str());
  if (text.size() == 32 && text.find_first_not_of("01") == std::string::npos) {
    uint32_t bits = 0;
    for (char c : text) bits = bits * 2 + (c == '1');
    require(std::bit_cast<uint32_t>(value) == bits, "the float of the 32 bits");
  } else {
    require(std::isnan(value), "NaN for any other text");
  }
  return 0;
}
