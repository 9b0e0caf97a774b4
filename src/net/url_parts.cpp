// SPDX-License-Identifier: MIT
#include "net/url_parts.h"

#include <algorithm>

#include "base/encoding/base64.h"
#include "base/text/ascii.h"

namespace vondrel::net {

namespace {

// Takes URLs apart into what a connection and a request need, and works out the URL that a
// redirect leads to. split_url runs url_fault first, so split_authority cuts only text whose bytes
// may all stand in a URL. From the resulting parts the small functions build the host to connect
// to, the request target, the Host value and the Basic credentials. redirect_target joins a new
// reference to the earlier URL and returns plain text, which becomes parts only by going through
// split_url. split_host_port stands apart and reads a host with an optional port, without a
// scheme.
constexpr std::string_view kSchemeEnd = "://";

// A port written in decimal, 0 to 65535.
std::optional<uint16_t> port_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    // Checked after each digit, so the value cannot wrap however long the text is: the largest it
    // reaches is 65535 * 10 + 9. Leading zeros are accepted, "0080" giving 80.
    if (value > 65535) return std::nullopt;
  }
  return static_cast<uint16_t>(value);
}

// Whether a URL may hold the byte as it is: RFC 3986's unreserved and reserved characters, and
// "%" (a "%" that starts no escape is passed on as browsers pass it). Control bytes are left to
// the check of their own.
bool may_stand_in_url(char c) {
  if (text::is_ascii_letter(c) || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(c) != std::string_view::npos;
}

bool is_unreserved(char c) {
  return text::is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
         c == '~';
}

// The text with every byte that a URL cannot hold as it is written as "%XX", control bytes apart.
std::string percent_encoded(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Unsigned, because a plain char may be negative for bytes from 0x80 up, and the shift would
    // then index outside the digits. The byte 0xC3 becomes "%C3".
    auto byte = static_cast<unsigned char>(c);
    // "%" counts as a byte that may stand, so escapes already in the text are not encoded a second
    // time.
    if (may_stand_in_url(c) || byte < 0x20 || byte == 0x7F) {
      out += c;
    } else {
      out += {'%', kDigits[byte >> 4], kDigits[byte & 15]};
    }
  }
  return out;
}

// The parts of a URI reference (RFC 3986, section 4.1) without its fragment, as views into it.
struct Reference {
  // Absent and empty differ: "a?" has an empty query, "a" has none, and redirect_target falls back
  // on the base query only in the second case.
  std::optional<std::string_view> scheme, authority, query;
  std::string_view path;
};

// Cuts in a fixed order: the fragment first, since it may hold any of the other delimiters, then
// scheme, authority and query; what remains is the path. The views are valid only as long as the
// text behind them.
Reference split_reference(std::string_view text) {
  Reference r;
  text = text.substr(0, text.find('#'));
  // A scheme: a letter, then letters, digits, "+", "-" or "." up to a ":" before any "/" or "?".
  std::size_t colon = text.find(':');
  // The colon must come before any "/" or "?", so "a/b:c" is a path and not a scheme. When neither
  // is found, npos is larger than any colon position and the test holds.
  if (colon != std::string_view::npos && colon > 0 && colon < text.find_first_of("/?") &&
      text::is_ascii_letter(text[0]) &&
      text.substr(0, colon).find_first_not_of(
          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.") ==
          std::string_view::npos) {
    r.scheme = text.substr(0, colon);
    text.remove_prefix(colon + 1);
  }
  if (text.starts_with("//")) {
    std::size_t end = std::min(text.find_first_of("/?", 2), text.size());
    r.authority = text.substr(2, end - 2);
    text.remove_prefix(end);
  }
  std::size_t question = text.find('?');
  if (question != std::string_view::npos) {
    r.query = text.substr(question + 1);
    text = text.substr(0, question);
  }
  r.path = text;
  return r;
}

// A path without its "." and ".." segments (RFC 3986, section 5.2.4).
std::string remove_dot_segments(std::string_view path) {
  // Moves segments from input to output. For "/a/b/../c", "/a" and "/b" are moved, "/../" leaves
  // "/c" and drops "/b", and the result is "/a/c".
  std::string input(path), output;
  auto drop_last_segment = [&output] {
    std::size_t slash = output.rfind('/');
    // With no segment left the output just stays empty, so ".." cannot climb above the root.
    output.erase(slash == std::string::npos ? 0 : slash);
  };
  while (!input.empty()) {
    if (input.starts_with("../")) {
      input.erase(0, 3);
    } else if (input.starts_with("./") || input.starts_with("/./")) {
      // Two characters go in both cases: "./x" leaves "x", and "/./x" leaves "/x" with the slash
      // that begins the next segment.
      input.erase(0, 2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.starts_with("/../")) {
      input.erase(0, 3);
      drop_last_segment();
    } else if (input == "/..") {
      input = "/";
      drop_last_segment();
    } else if (input == "." || input == "..") {
      input.clear();
    } else {
      // The search starts at 1 so that a leading "/" moves along with its segment. At least one
      // character is taken each time, which lets the loop end.
      std::size_t end = input.find('/', 1);
      if (end == std::string::npos) end = input.size();
      output.append(input, 0, end);
      input.erase(0, end);
    }
  }
  return output;
}

// Expects a URL that url_fault has passed. Nullopt when "://" or the host is missing, or when the
// brackets, the zone or the port are malformed.
std::optional<UrlParts> split_authority(std::string_view url) {
  std::size_t scheme_end = url.find(kSchemeEnd);
  if (scheme_end == std::string_view::npos) return std::nullopt;
  UrlParts parts;
  parts.scheme = url.substr(0, scheme_end);
  // Any scheme but https, in whatever letter case, gets tls false and the default port 80; no
  // scheme is turned down here.
  parts.tls = text::equal_ignoring_case(parts.scheme, "https");
  std::size_t start = scheme_end + kSchemeEnd.size();
  std::size_t end = url.find_first_of("/?#", start);
  if (end == std::string_view::npos) end = url.size();
  std::string_view authority = url.substr(start, end - start);
  std::size_t fragment = url.find('#', end);
  parts.path_and_query =
      url.substr(end, (fragment == std::string_view::npos ? url.size() : fragment) - end);

  // The last "@" ends the user info, so "u:p@q@host" has the user info "u:p@q" and the host
  // "host". An "@" in the path or query is not seen, as the authority has already been cut out.
  std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    parts.has_user_info = true;
    parts.user_info = authority.substr(0, at);
    authority.remove_prefix(at + 1);
  }
  std::string_view port_text;
  bool has_port = false;
  // Brackets are handled first because the address inside has colons of its own, which the search
  // for a port would stop at.
  if (!authority.empty() && authority.front() == '[') {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    parts.host = authority.substr(1, close - 1);
    parts.ipv6_literal = true;
    // A zone ("fe80::1%25eth0"): "%25", the escaped "%", then unreserved characters.
    if (std::size_t percent = parts.host.find('%'); percent != std::string_view::npos) {
      if (parts.host.substr(percent, 3) != "%25") return std::nullopt;
      parts.zone = parts.host.substr(percent + 3);
      parts.host = parts.host.substr(0, percent);
      if (parts.zone.empty() || !std::all_of(parts.zone.begin(), parts.zone.end(), is_unreserved))
        return std::nullopt;
    }
    std::string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      // Only a port may follow the bracket: "[::1]:8080" is taken, "[::1]x" is not.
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

// Why the URL cannot be split, or nullptr when it can be.
const char* url_fault(std::string_view url) {
  // A CR or LF would end a request line early and let the text inject header lines; the other
  // bytes would reach the server, or a proxy, as each reads them.
  if (text::has_control_byte(url)) return "the URL holds a control byte";
  // Control bytes would fail this test too; they are looked for first so that they get their own
  // reason.
  for (char c : url) {
    if (!may_stand_in_url(c))
      return "the URL holds a byte that must be percent-encoded (a space, say)";
  }
  return nullptr;
}

}  // namespace

std::optional<UrlParts> split_url(std::string_view url, Failure* why) {
  const char* fault = url_fault(url);
  std::optional<UrlParts> parts = fault ? std::nullopt : split_authority(url);
  if (!parts) fail(why, fault ? fault : "not a URL with a host", EINVAL);
  return parts;
}

std::optional<HostAndPort> split_host_port(std::string_view text, uint16_t default_port) {
  // Holds the answer for text without a port: the whole text as host, which is also how "::1"
  // comes out.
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
    // Once there is a ":", a usable port has to follow: "host:" and "host:0" are both refused
    // rather than given the default.
    if (!port || *port == 0) return std::nullopt;
    result.port = *port;
  }
  return result;
}

std::string connect_host(const UrlParts& parts) {
  std::string host(parts.host);
  // The zone follows a bare "%", not the URL's "%25": "[fe80::1%25eth0]" becomes "fe80::1%eth0".
  if (!parts.zone.empty()) host.append("%").append(parts.zone);
  return host;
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
    // An escape needs two hex digits within the text; otherwise the "%" is kept as it stands.
    // "%40" gives 4 * 16 + 0 = 64, which is "@".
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
  // The escapes belong to the URL's notation, so they are undone before encoding: "u:p%40q" is
  // sent as the base64 of "u:p@q".
  std::string credentials = decoded_user_info(parts);
  std::string header = "Basic ";
  text::append_base64(credentials, header);
  return header;
}

std::string redirect_target(std::string_view from, const UrlParts& from_parts,
                            std::string_view location) {
  // Has to outlive `r`, whose members are views into it. Control bytes come through unencoded, and
  // split_url refuses a target that still holds one.
  const std::string encoded = percent_encoded(location);
  Reference r = split_reference(encoded);
  if (r.scheme) {
    std::string target = std::string(*r.scheme) + ":";
    if (r.authority) target += "//" + std::string(*r.authority);
    target += remove_dot_segments(r.path);
    if (r.query) target += "?" + std::string(*r.query);
    return target;
  }
  // Relies on `from` being the URL that `from_parts` was split from, which therefore contains
  // "://".
  std::size_t authority_start = from.find("://") + 3;
  std::size_t authority_end = std::min(from.find_first_of("/?#", authority_start), from.size());
  std::string target = std::string(from_parts.scheme) + "://";
  std::string_view base_path = from_parts.path_and_query;
  std::optional<std::string_view> base_query;
  if (std::size_t question = base_path.find('?'); question != std::string_view::npos) {
    base_query = base_path.substr(question + 1);
    base_path = base_path.substr(0, question);
  }
  std::optional<std::string_view> query = r.query;
  if (r.authority) {
    // A location such as "//other/x" keeps only the scheme of the earlier URL; its user info and
    // port are not carried over.
    target += std::string(*r.authority) + remove_dot_segments(r.path);
  } else {
    // Copied from the URL's own text, so user info, brackets, zone and port stay exactly as
    // written.
    target += from.substr(authority_start, authority_end - authority_start);
    if (r.path.empty()) {
      target += base_path;
      // Only an empty path inherits the query: from "/a?p=1", the location "#x" leads to "/a?p=1"
      // and "?p=2" to "/a?p=2".
      if (!query) query = base_query;
    } else if (r.path.starts_with("/")) {
      target += remove_dot_segments(r.path);
    } else {
      // Merged with the base path up to its last "/" (RFC 3986, section 5.2.3).
      std::size_t slash = base_path.rfind('/');
      // From "/a/b", the location "../c" merges to "/a/../c" and ends as "/c". An empty base path
      // counts as "/", without which the new path would run into the host name.
      std::string merged =
          slash == std::string_view::npos ? "/" : std::string(base_path.substr(0, slash + 1));
      target += remove_dot_segments(merged + std::string(r.path));
    }
  }
  if (query) target += "?" + std::string(*query);
  return target;
}

}  // namespace vondrel::net
