// SPDX-License-Identifier: MIT
// The split of a whole GetHttpString response into head and body (the head scanner asked once,
// with the peer closed), checked by properties that need no model of the line rules: the body
// lies inside the response; the bytes the server may send after the head never move it; and a
// scanner that saw the response grow piece by piece ends up at the same place.
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "net/http_response.h"

using namespace vondrel;
using fuzz::require;

namespace {

std::optional<std::size_t> split_of_whole(std::string_view response) {
  net::ResponseHeadScanner scanner;
  return scanner.body_offset(response, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view response = fuzz::as_text(data, size);
  const std::optional<std::size_t> body = split_of_whole(response);
  if (body) require(*body <= response.size(), "the body lies inside the response");

  for (fuzz::Split split : fuzz::kSplits) {
    net::ResponseHeadScanner scanner;
    std::size_t received = 0;
    std::optional<std::size_t> early;
    for (std::string_view piece : fuzz::pieces(response, split)) {
      received += piece.size();
      early = scanner.body_offset(response.substr(0, received), false);
      if (early) break;
    }
    // Found while more could still come: the rest of the response cannot move it.
    if (early) require(early == body, "a split found early is the split of the whole");
    if (!early)
      require(scanner.body_offset(response, true) == body, "the pieces end where the whole does");
  }

  // The server's next bytes after a complete head change nothing before them.
  if (body && *body < response.size()) {
    const std::string longer = std::string(response) + "\r\n\r\nmore";
    require(split_of_whole(longer) == body, "bytes after the body do not move the split");
  }
  return 0;
}
