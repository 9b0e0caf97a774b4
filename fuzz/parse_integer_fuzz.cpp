// SPDX-License-Identifier: MIT
// Reading integers: any text gives a value that reads back from its decimal, hexadecimal and
// binary texts, and leading blanks change nothing.
#include <string>

#include "base/text/text_primitives.h"
#include "fuzz_support.h"

using namespace vondrel;
using fuzz::require;

namespace {

int64_t reread(const char* prefix, void (*print)(int64_t, Output&), int64_t value) {
  Output out;
  out.append(prefix);
  print(value, out);
  return text::parse_integer(out.view());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::as_text(data, size);
  const int64_t value = text::parse_integer(bytes);
  require(text::parse_integer(" \t " + std::string(bytes)) == value, "leading blanks are skipped");
  require(reread("", text::decimal, value) == value, "a value reads back from its decimal text");
  require(
      reread(
          " $", [](int64_t v, Output& o) { text::hex(v, text::Width::quad, o); }, value) == value,
      "a value reads back from its hexadecimal text");
  require(
      reread(
          "%", [](int64_t v, Output& o) { text::binary(v, text::Width::quad, o); }, value) == value,
      "a value reads back from its binary text");
  // The sign applies to the magnitude read, wrapping around as the magnitude does.
  const uint64_t magnitude = static_cast<uint64_t>(value);
  require(reread(
              "-$", [](int64_t v, Output& o) { text::hex(v, text::Width::quad, o); }, value) ==
              static_cast<int64_t>(0 - magnitude),
          "a minus sign negates the magnitude");
  return 0;
}
