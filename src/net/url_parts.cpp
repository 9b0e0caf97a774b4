// SPDX-License-Identifier: MIT
#include "net/url_parts.h"

#include "base/ascii.h"
#include "base/base64.h"

namespace vondrel::net {

namespace {

constexpr std::string_view kSchemeEnd = "://";

// A port written in decimal, 0 to 65535.
std::optional<uint16_t> port_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    if (value > 65535) return std::nullopt;
  }
  return static_cast<uint16_t>(value);
}

}  // namespace

std::optional<UrlParts> split_url(std::string_view url) {
  std::size_t scheme_end = url.find(kSchemeEnd);
  if (scheme_end == std::string_view::npos) return std::nullopt;
  UrlParts parts;
  parts.scheme = url.substr(0, scheme_end);
  parts.tls = text::equal_ignoring_case(parts.scheme, "https");
  std::size_t start = scheme_end + kSchemeEnd.size();
  std::size_t end = url.find_first_of("/?#", start);
  if (end == std::string_view::npos) end = url.size();
  std::string_view authority = url.substr(start, end - start);
  std::size_t fragment = url.find('#', end);
  parts.path_and_query =
      url.substr(end, (fragment == std::string_view::npos ? url.size() : fragment) - end);

  std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    parts.has_user_info = true;
    parts.user_info = authority.substr(0, at);
    authority.remove_prefix(at + 1);
  }
  std::string_view port_text;
  bool has_port = false;
  if (!authority.empty() && authority.front() == '[') {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    parts.host = authority.substr(1, close - 1);
    parts.ipv6_literal = true;
    std::string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      has_port = true;
      port_text = rest.substr(1);
    }
  } else {
    std::size_t colon = authority.find(':');
    parts.host = authority.substr(0, colon);
    if (colon != std::string_view::npos) {
      has_port = true;
      port_text = authority.substr(colon + 1);
    }
  }
  if (parts.host.empty()) return std::nullopt;
  parts.port = parts.tls ? 443 : 80;
  if (has_port && !port_text.empty()) {
    std::optional<uint16_t> port = port_number(port_text);
    if (!port) return std::nullopt;
    parts.port = *port;
    parts.default_port = false;
  }
  return parts;
}

std::optional<HostAndPort> split_host_port(std::string_view text, uint16_t default_port) {
  HostAndPort result{text, default_port};
  std::string_view port_text;
  bool has_port = false;
  if (text.starts_with('[')) {
    std::size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    result.host = text.substr(1, close - 1);
    std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      has_port = true;
      port_text = rest.substr(1);
    }
  } else if (std::size_t colon = text.find(':');
             colon != std::string_view::npos &&
             text.find(':', colon + 1) == std::string_view::npos) {
    // One ":" parts host and port; more than one make an IPv6 address written without brackets.
    result.host = text.substr(0, colon);
    has_port = true;
    port_text = text.substr(colon + 1);
  }
  if (result.host.empty()) return std::nullopt;
  if (has_port) {
    std::optional<uint16_t> port = port_number(port_text);
    if (!port || *port == 0) return std::nullopt;
    result.port = *port;
  }
  return result;
}

std::string request_target(const UrlParts& parts) {
  std::string_view target = parts.path_and_query;
  if (target.empty()) return "/";
  if (target.front() == '?') return "/" + std::string(target);
  return std::string(target);
}

std::string host_header(const UrlParts& parts) {
  std::string value =
      parts.ipv6_literal ? "[" + std::string(parts.host) + "]" : std::string(parts.host);
  if (parts.port != (parts.tls ? 443 : 80)) value += ":" + std::to_string(parts.port);
  return value;
}

std::string decoded_user_info(const UrlParts& parts) {
  std::string out;
  std::string_view in = parts.user_info;
  for (std::size_t i = 0; i < in.size(); ++i) {
    int high = 0, low = 0;
    if (in[i] == '%' && i + 2 < in.size() && (high = text::hex_digit_value(in[i + 1])) >= 0 &&
        (low = text::hex_digit_value(in[i + 2])) >= 0) {
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += in[i];
    }
  }
  return out;
}

std::string basic_authorization(const UrlParts& parts) {
  std::string credentials = decoded_user_info(parts);
  std::string header = "Basic ";
  text::append_base64(credentials, header);
  return header;
}

}  // namespace vondrel::net
