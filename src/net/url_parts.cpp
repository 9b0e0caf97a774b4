#include "net/url_parts.h"

namespace vondrel::net {

namespace {

constexpr std::string_view kSchemeEnd = "://";

// Where the host part starts: after "://", or after the first "@" behind it.
std::optional<std::size_t> host_start(std::string_view url) {
  std::size_t scheme_end = url.find(kSchemeEnd);
  if (scheme_end == std::string_view::npos) return std::nullopt;
  std::size_t start = scheme_end + kSchemeEnd.size();
  std::size_t at = url.find('@', start);
  return at == std::string_view::npos ? start : at + 1;
}

}  // namespace

std::optional<std::string_view> host_part(std::string_view url) {
  std::optional<std::size_t> start = host_start(url);
  if (!start) return std::nullopt;
  std::size_t end = url.find_first_of(":/", *start);
  if (end == std::string_view::npos) end = url.size();
  return url.substr(*start, end - *start);
}

std::optional<std::string_view> port_part(std::string_view url) {
  std::optional<std::size_t> start = host_start(url);
  if (!start) return std::nullopt;
  std::size_t colon = url.find(':', *start);
  if (colon == std::string_view::npos) return std::nullopt;
  std::size_t end = url.find('/', colon + 1);
  if (end == std::string_view::npos) end = url.size();
  return url.substr(colon + 1, end - colon - 1);
}

std::optional<std::string_view> path_part(std::string_view url) {
  std::size_t scheme_end = url.find(kSchemeEnd);
  if (scheme_end == std::string_view::npos) return std::nullopt;
  std::size_t slash = url.find('/', scheme_end + kSchemeEnd.size());
  if (slash == std::string_view::npos) return std::nullopt;
  return url.substr(slash + 1);
}

}  // namespace vondrel::net
