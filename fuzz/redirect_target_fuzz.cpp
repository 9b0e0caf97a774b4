// SPDX-License-Identifier: MIT
// Redirects: the URL a Location names, resolved against the URL that answered. An absolute
// Location keeps its scheme and a network-path one the answering URL's; any other stays on the
// same origin (scheme, user information, host and port), so that only a Location that names a
// host can send the download elsewhere. Whatever bytes the Location holds, control bytes apart,
// the target holds only bytes a URL may hold as they are.
#include <optional>
#include <string>

#include "base/text/ascii.h"
#include "fuzz_support.h"
#include "net/url_parts.h"

using namespace vondrel;
using fuzz::require;

namespace {

bool is_scheme(std::string_view location) {
  const std::size_t colon = location.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  const char first = location[0];
  if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) return false;
  for (char c : location.substr(0, colon)) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '+' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

bool same_origin(const net::UrlParts& a, const net::UrlParts& b) {
  return a.scheme == b.scheme && a.has_user_info == b.has_user_info && a.user_info == b.user_info &&
         a.host == b.host && a.ipv6_literal == b.ipv6_literal && a.port == b.port &&
         a.default_port == b.default_port;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // The URL that answered, a line end, then the Location's value (which holds no line end: it
  // comes from a head line).
  const std::string_view bytes = fuzz::as_text(data, size);
  const std::size_t cut = bytes.find('\n');
  if (cut == std::string_view::npos) return 0;
  const std::string_view from = bytes.substr(0, cut);
  std::string location(bytes.substr(cut + 1));
  location = location.substr(0, location.find_first_of("\r\n"));
  const std::optional<net::UrlParts> from_parts = net::split_url(from);
  if (!from_parts) return 0;

  const std::string target = net::redirect_target(from, *from_parts, location);
  // A control byte is left for split_url to refuse: the download then follows no such Location.
  if (text::has_control_byte(location)) return 0;
  for (char c : target) {
    require(static_cast<unsigned char>(c) < 0x80 && c != ' ' && c != '"' && c != '<' && c != '>',
            "the target is percent-encoded");
  }
  if (is_scheme(location)) {
    require(target.starts_with(location.substr(0, location.find(':') + 1)),
            "an absolute Location keeps its own scheme");
    return 0;
  }
  if (location.starts_with("//")) {
    require(target.starts_with(std::string(from_parts->scheme) + "://"),
            "a network-path Location keeps the scheme");
    return 0;
  }
  const std::optional<net::UrlParts> parts = net::split_url(target);
  require(parts.has_value(), "a relative Location gives a URL");
  require(same_origin(*parts, *from_parts), "a relative Location stays on the same origin");
  return 0;
}
