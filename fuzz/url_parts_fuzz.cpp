// SPDX-License-Identifier: MIT
// The URL parts: whatever the bytes, every part lies inside the URL and holds none of the bytes
// that end it, the request target and the Host header are well formed, and a URL written back
// from its parts splits into the same parts.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "net/url_parts.h"

using namespace vondrel;
using fuzz::require;

namespace {

// Compares addresses, not content, so a part with equal bytes in other storage fails. An empty
// part passes first, since an empty view may hold a null pointer or one unrelated to the URL.
bool inside(std::string_view part, std::string_view whole) {
  return part.empty() ||
         (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

// Puts back the delimiters that the parts leave out. The "@" follows has_user_info rather than a
// non-empty user_info, so user information that is present but empty survives the second split. A
// fragment has no part, so the result can be shorter than the input.
std::string written_back(const net::UrlParts& p) {
  std::string url(p.scheme);
  url += "://";
  if (p.has_user_info) url.append(p.user_info).append("@");
  // Host fe80::1 with zone eth0 is written as [fe80::1%25eth0].
  if (p.ipv6_literal)
    url.append("[").append(p.host).append(p.zone.empty() ? "" : "%25").append(p.zone).append("]");
  else
    url.append(p.host);
  if (!p.default_port) url += ":" + std::to_string(p.port);
  url.append(p.path_and_query);
  return url;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view url = fuzz::as_text(data, size);
  const std::optional<net::UrlParts> parts = net::split_url(url);
  // A refused URL ends the run here; the checks below hold only for URLs the splitter accepts.
  if (!parts) return 0;
  const net::UrlParts& p = *parts;
  for (std::string_view part : {p.scheme, p.user_info, p.host, p.zone, p.path_and_query})
    require(inside(part, url), "every part lies inside the URL");
  require(!p.host.empty(), "a URL that splits has a host");
  require(p.host.find_first_of("/?#") == std::string_view::npos, "the host ends the authority");
  for (char c : url) {
    require(static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F &&
                std::string_view("\"<>\\^`{|}").find(c) == std::string_view::npos,
            "a URL that splits holds only bytes a URL may hold as they are");
  }
  if (!p.ipv6_literal) {
    require(p.host.find_first_of(":@") == std::string_view::npos,
            "a host name holds no port or user information");
  }
  require(p.path_and_query.find('#') == std::string_view::npos, "the fragment is never sent");
  require(p.path_and_query.empty() || p.path_and_query[0] == '/' || p.path_and_query[0] == '?',
          "the path and query start where the authority ends");
  const uint16_t scheme_port = p.tls ? 443 : 80;
  if (p.default_port) require(p.port == scheme_port, "no port written: the scheme's port");

  const std::string target = net::request_target(p);
  require(!target.empty() && target[0] == '/', "the request target starts with /");
  require(target.find('#') == std::string::npos, "no fragment in the request target");

  const std::string host = net::host_header(p);
  // The zone is left out of the expected header, as it is no part of p.host.
  const std::string bracketed =
      p.ipv6_literal ? "[" + std::string(p.host) + "]" : std::string(p.host);
  const std::string port_suffix = p.port != scheme_port ? ":" + std::to_string(p.port) : "";
  require(host == bracketed + port_suffix, "the Host header is the host and a port of its own");
  require(net::decoded_user_info(p).size() <= p.user_info.size(),
          "decoding never lengthens the user information");

  // Kept in a named string because the parts split from it are views into its bytes, which the
  // comparison below still reads.
  const std::string again_text = written_back(p);
  const std::optional<net::UrlParts> again = net::split_url(again_text);
  require(again.has_value(), "a URL written back from its parts splits");
  require(again->scheme == p.scheme && again->tls == p.tls &&
              again->has_user_info == p.has_user_info && again->user_info == p.user_info &&
              again->host == p.host && again->zone == p.zone &&
              again->ipv6_literal == p.ipv6_literal && again->port == p.port &&
              again->default_port == p.default_port && again->path_and_query == p.path_and_query,
          "a URL written back splits into the same parts");
  return 0;
}
