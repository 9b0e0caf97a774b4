// The split of a GetHttpString response into head and body, against a plain reading: the body
// starts behind the first line break followed by an empty line, and the head before it holds no
// such blank line.
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "net/http_text.h"

using namespace vondrel;
using fuzz::require;

namespace {

std::optional<std::size_t> plain_body_start(std::string_view r) {
  for (std::size_t i = 0; i + 1 < r.size(); ++i) {
    if (r[i] != '\n' || r[i + 1] != '\r') continue;
    return i + 2 < r.size() ? i + 3 : r.size();
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view response = fuzz::as_text(data, size);
  const std::optional<std::size_t> body = net::response_body_start(response);
  require(body == plain_body_start(response), "the body starts behind the first blank line");
  if (body) {
    require(*body <= response.size(), "the body lies inside the response");
    // Whatever follows the head does not move where the body starts.
    const std::string longer = std::string(response) + "\n\r\n";
    require(net::response_body_start(longer) == body || *body == response.size(),
            "bytes after the head do not change the split");
  }
  return 0;
}
