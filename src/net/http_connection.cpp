// SPDX-License-Identifier: MIT
#include "net/http_connection.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "base/text/ascii.h"
#include "net/http_body.h"
#include "net/http_response.h"
#include "platform/environment.h"
#include "platform/socket.h"

namespace vondrel::net {

namespace {

// Checked before each read, so the collected answer can pass this by up to one block of 4096
// bytes.
constexpr std::size_t kMaxTunnelHead = 64 * 1024;

// The first of the variables that is set to something, or empty.
std::string first_set(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    // A variable set to an empty text counts as unset, and the next name is tried.
    if (std::string value = platform::environment_value(name); !value.empty()) return value;
  }
  return {};
}

// Strips only a matching pair: "[::1]" gives "::1". The size test comes first because front() and
// back() need a non-empty text.
std::string_view without_brackets(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    return host.substr(1, host.size() - 2);
  return host;
}

// Reads a proxy's URL: an http:// one, or a bare "host[:port]".
bool parse_proxy(std::string_view text, Proxy* proxy, Failure* why) {
  std::string url(text);
  std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string::npos) {
    url = "http://" + url;
  } else if (!text::equal_ignoring_case(url.substr(0, scheme_end), "http")) {
    // Only the scheme is named: the rest may hold the proxy's password.
    return fail(why,
                "the proxy's scheme " + url.substr(0, std::min<std::size_t>(scheme_end, 20)) +
                    ":// is not supported (only http:// proxies are)",
                EINVAL);
  }
  std::optional<UrlParts> parts = split_url(url);
  if (!parts) return fail(why, "the proxy setting is not a host[:port]", EINVAL);
  proxy->host = connect_host(*parts);
  proxy->port = parts->default_port ? 1080 : parts->port;
  proxy->authorization = parts->has_user_info ? basic_authorization(*parts) : "";
  return true;
}

// Asks the proxy for a tunnel to the URL's host and port and reads its answer, which must be a
// 2xx with nothing after its head (the origin server speaks only once TLS has begun).
bool open_tunnel(Connection& connection, const UrlParts& url, const Proxy& proxy,
                 const platform::Deadline& deadline, Failure* why) {
  std::string host(url.host);
  std::string authority =
      (url.ipv6_literal ? "[" + host + "]" : host) + ":" + std::to_string(url.port);
  std::string request = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority +
                        "\r\nUser-Agent: " + std::string(kUserAgent) + "\r\n";
  if (!proxy.authorization.empty())
    request += "Proxy-Authorization: " + proxy.authorization + "\r\n";
  request += "\r\n";
  if (!connection.send_all(request, deadline.left_ms()))
    return fail(why, "cannot send the tunnel request to the proxy", connection.send_error());
  // Interim (1xx) answers before the proxy's own are skipped.
  AnswerReceive receive = [&connection, &deadline](char* into, std::size_t capacity,
                                                   Failure* reason) -> long {
    if (connection.wait_event(deadline.left_ms()) == ReceiveEvent::nothing) {
      fail(reason, "no answer within the limit", ETIMEDOUT);
      return -1;
    }
    long n = connection.receive(into, capacity);
    if (n < 0) fail(reason, "the connection failed", ECONNRESET);
    return n;
  };
  std::vector<char> buffer(kMaxTunnelHead);
  AnswerHead answer;
  Failure reason;
  if (!read_answer_head(receive, buffer.data(), buffer.size(), deadline, &answer, &reason))
    return fail(why, "the proxy's answer to CONNECT: ", reason);
  const ResponseHead& head = answer.head;
  std::string status = std::to_string(head.status) + " " + std::string(head.reason.substr(0, 100));
  if (head.status == 407) return fail(why, "the proxy wants credentials: " + status, EACCES);
  if (head.status < 200 || head.status > 299)
    return fail(why, "the proxy refused the tunnel: " + status, status_failure_code(head.status));
  if (answer.body_at != answer.filled)
    return fail(why, "the proxy sent bytes after its tunnel answer", EPROTO);
  return true;
}

// Whether `entry` is a range "address/bits" ("10.0.0.0/8", "::1/128") that holds `address`. An
// address of the other family, or a prefix longer than the family's, is never in it.
bool in_range(const platform::Endpoint& address, std::string_view entry) {
  std::size_t slash = entry.find('/');
  std::string_view bits_text = entry.substr(slash + 1);
  std::optional<platform::Endpoint> network =
      platform::numeric_address(without_brackets(entry.substr(0, slash)), 0);
  if (!network || network->ipv6 != address.ipv6 || bits_text.empty() || bits_text.size() > 3)
    return false;
  int bits = 0;
  for (char c : bits_text) {
    if (c < '0' || c > '9') return false;
    bits = bits * 10 + (c - '0');
  }
  if (bits > (address.ipv6 ? 128 : 32)) return false;
  for (int i = 0; i < bits; ++i) {
    int mask = 0x80 >> (i % 8);
    if ((address.address[i / 8] & mask) != (network->address[i / 8] & mask)) return false;
  }
  return true;
}

}  // namespace

bool is_http(const UrlParts& url) {
  return url.tls || text::equal_ignoring_case(url.scheme, "http");
}

bool bypasses_proxy(std::string_view host, std::string_view no_proxy) {
  host = without_brackets(host);
  if (host.ends_with('.')) host.remove_suffix(1);
  std::optional<platform::Endpoint> address = platform::numeric_address(host, 0);
  bool numeric = address.has_value();
  while (!no_proxy.empty()) {
    std::size_t end = std::min(no_proxy.find_first_of(", \t"), no_proxy.size());
    std::string_view entry = no_proxy.substr(0, end);
    no_proxy.remove_prefix(std::min(end + 1, no_proxy.size()));
    if (entry == "*") return true;
    entry = without_brackets(entry);
    if (entry.starts_with('.')) entry.remove_prefix(1);
    if (entry.ends_with('.')) entry.remove_suffix(1);
    if (entry.empty()) continue;
    if (entry.find('/') != std::string_view::npos) {
      if (numeric && in_range(*address, entry)) return true;
      continue;
    }
    if (text::equal_ignoring_case(host, entry)) return true;
    // A name also covers the names below it: "example.com" covers "www.example.com", never
    // "badexample.com"; an address covers itself only.
    if (!numeric && host.size() > entry.size() && host[host.size() - entry.size() - 1] == '.' &&
        text::equal_ignoring_case(host.substr(host.size() - entry.size()), entry))
      return true;
  }
  return false;
}

bool proxy_for(const UrlParts& url, std::optional<Proxy>* proxy, Failure* why) {
  proxy->reset();
  std::string setting =
      url.tls ? first_set({"https_proxy", "HTTPS_PROXY"}) : first_set({"http_proxy"});
  if (setting.empty()) setting = first_set({"all_proxy", "ALL_PROXY"});
  if (setting.empty() || bypasses_proxy(url.host, first_set({"no_proxy", "NO_PROXY"}))) return true;
  Proxy chosen;
  if (!parse_proxy(setting, &chosen, why)) return false;
  *proxy = std::move(chosen);
  return true;
}

HttpRoute open_http(const UrlParts& url, const platform::Deadline& deadline, int step_ms,
                    Failure* why) {
  HttpRoute route;
  std::optional<Proxy> proxy;
  if (!proxy_for(url, &proxy, why)) return route;
  if (!proxy) {
    route.connection =
        Connection::open(connect_host(url), url.port, deadline.left_ms(), Security::plain, why);
  } else {
    Failure reason;
    route.connection =
        Connection::open(proxy->host, proxy->port, deadline.left_ms(), Security::plain, &reason);
    if (!route.connection) {
      fail(why, "the proxy: ", reason);
      return route;
    }
    if (!url.tls) {
      route.absolute_form = true;
      route.proxy_authorization = proxy->authorization;
      return route;
    }
    if (!open_tunnel(*route.connection, url, *proxy, deadline.sooner(step_ms), why)) {
      route.connection.reset();
      return route;
    }
  }
  if (route.connection && url.tls &&
      !route.connection->start_tls(url.host, deadline.sooner(step_ms).left_ms(), why)) {
    route.connection.reset();
  }
  return route;
}

// The text ends after its last header line without the closing blank line, so the caller can add
// headers and must end the head itself.
std::string request_start(const UrlParts& url, const HttpRoute& route, std::string_view version) {
  std::string target = request_target(url);
  // The absolute form names the scheme in lower case and leaves the user information out.
  if (route.absolute_form) target = (url.tls ? "https://" : "http://") + host_header(url) + target;
  std::string request = "GET " + target + " " + std::string(version) + "\r\n";
  request += "Host: " + host_header(url) + "\r\n";
  request += "User-Agent: " + std::string(kUserAgent) + "\r\n";
  if (url.has_user_info) request += "Authorization: " + basic_authorization(url) + "\r\n";
  if (!route.proxy_authorization.empty())
    request += "Proxy-Authorization: " + route.proxy_authorization + "\r\n";
  return request;
}

}  // namespace vondrel::net
