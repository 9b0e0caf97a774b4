// SPDX-License-Identifier: MIT
// Name patterns: the matcher (the input's first line the pattern, the rest the name) agrees with
// a plain table of which pattern prefix fits which name prefix.
#include <vector>

#include "files/wildcard.h"
#include "fuzz_support.h"

using namespace vondrel;
using fuzz::require;

namespace {

bool plain_match(std::string_view pattern, std::string_view name) {
  // fits[i][j]: the first i pattern bytes fit the first j name bytes.
  std::vector<std::vector<char>> fits(pattern.size() + 1, std::vector<char>(name.size() + 1, 0));
  fits[0][0] = 1;
  for (std::size_t i = 1; i <= pattern.size(); ++i) {
    const char p = pattern[i - 1];
    for (std::size_t j = 0; j <= name.size(); ++j) {
      if (p == '*') {
        fits[i][j] = fits[i - 1][j] || (j > 0 && fits[i][j - 1]);
      } else if (j > 0 && (p == '?' || p == name[j - 1])) {
        fits[i][j] = fits[i - 1][j - 1];
      }
    }
  }
  return fits[pattern.size()][name.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size > 1024) return 0;  // the table grows with the square of the size
  const std::string_view bytes = fuzz::as_text(data, size);
  const std::size_t line_end = bytes.find('\n');
  const std::string_view pattern = bytes.substr(0, line_end);
  const std::string_view name =
      line_end == std::string_view::npos ? std::string_view() : bytes.substr(line_end + 1);
  require(files::wildcard_match(pattern, name) == plain_match(pattern, name),
          "the matcher agrees with the table");
  require(files::has_wildcard(pattern) == (pattern.find_first_of("*?") != std::string_view::npos),
          "a wildcard is a star or a question mark");
  return 0;
}
