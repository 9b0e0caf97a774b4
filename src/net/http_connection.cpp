// SPDX-License-Identifier: MIT
#include "net/http_connection.h"

#include <algorithm>
#include <cerrno>

#include "base/ascii.h"
#include "base/failure_code.h"
#include "net/http_response.h"
#include "platform/environment.h"
#include "platform/socket.h"

namespace vondrel::net {

namespace {

constexpr std::size_t kMaxTunnelHead = 64 * 1024;

bool fail(std::string* why, std::string reason) {
  *why = std::move(reason);
  return false;
}

// The first of the variables that is set to something, or empty.
std::string first_set(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (std::string value = platform::environment_value(name); !value.empty()) return value;
  }
  return {};
}

std::string_view without_brackets(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    return host.substr(1, host.size() - 2);
  return host;
}

// Reads a proxy's URL: an http:// one, or a bare "host[:port]".
bool parse_proxy(std::string_view text, Proxy* proxy, std::string* why) {
  std::string url(text);
  std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string::npos) {
    url = "http://" + url;
  } else if (!text::equal_ignoring_case(url.substr(0, scheme_end), "http")) {
    // Only the scheme is named: the rest may hold the proxy's password.
    return fail(why, "the proxy's scheme " + url.substr(0, std::min<std::size_t>(scheme_end, 20)) +
                         ":// is not supported (only http:// proxies are)");
  }
  std::optional<UrlParts> parts = split_url(url);
  if (!parts || text::has_control_byte(url))
    return fail(why, "the proxy setting is not a host[:port]");
  proxy->host = std::string(parts->host);
  proxy->port = parts->default_port ? 1080 : parts->port;
  proxy->authorization = parts->has_user_info ? basic_authorization(*parts) : "";
  return true;
}

// Asks the proxy for a tunnel to the URL's host and port and reads its answer, which must be a
// 2xx with nothing after its head (the origin server speaks only once TLS has begun).
bool open_tunnel(Connection& connection, const UrlParts& url, const Proxy& proxy,
                 const platform::Deadline& deadline, std::string* why) {
  std::string host(url.host);
  std::string authority =
      (url.ipv6_literal ? "[" + host + "]" : host) + ":" + std::to_string(url.port);
  std::string request = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority +
                        "\r\nUser-Agent: " + std::string(kUserAgent) + "\r\n";
  if (!proxy.authorization.empty())
    request += "Proxy-Authorization: " + proxy.authorization + "\r\n";
  request += "\r\n";
  if (!connection.send_all(request, deadline.left_ms()))
    return fail(why, "cannot send the tunnel request to the proxy");
  std::string answer;
  ResponseHeadScanner scanner;
  std::optional<std::size_t> body_at;
  char block[4096];
  while (!body_at) {
    if (answer.size() > kMaxTunnelHead)
      return fail(why, "the proxy's answer head is longer than 64 KiB");
    ReceiveEvent event = connection.wait_event(deadline.left_ms());
    if (event == ReceiveEvent::nothing)
      return base::fail_with(why, "no answer from the proxy within the limit", ETIMEDOUT);
    long n = connection.receive(block, sizeof block);
    if (n <= 0) return fail(why, "the proxy closed the connection before its answer");
    answer.append(block, static_cast<std::size_t>(n));
    body_at = scanner.body_offset(answer, false);
  }
  ResponseHead head = parse_response_head(std::string_view(answer).substr(0, *body_at));
  std::string status = std::to_string(head.status) + " " + std::string(head.reason.substr(0, 100));
  if (head.status == 407) return fail(why, "the proxy wants credentials: " + status);
  if (head.status < 200 || head.status > 299)
    return fail(why, "the proxy refused the tunnel: " + status);
  if (*body_at != answer.size()) return fail(why, "the proxy sent bytes after its tunnel answer");
  return true;
}

}  // namespace

bool bypasses_proxy(std::string_view host, std::string_view no_proxy) {
  host = without_brackets(host);
  if (host.ends_with('.')) host.remove_suffix(1);
  bool numeric = platform::numeric_address(host, 0).has_value();
  while (!no_proxy.empty()) {
    std::size_t end = std::min(no_proxy.find_first_of(", \t"), no_proxy.size());
    std::string_view entry = no_proxy.substr(0, end);
    no_proxy.remove_prefix(std::min(end + 1, no_proxy.size()));
    if (entry == "*") return true;
    entry = without_brackets(entry);
    if (entry.starts_with('.')) entry.remove_prefix(1);
    if (entry.ends_with('.')) entry.remove_suffix(1);
    if (entry.empty()) continue;
    if (text::equal_ignoring_case(host, entry)) return true;
    // A name also covers the names below it: "example.com" covers "www.example.com", never
    // "badexample.com"; an address covers itself only.
    if (!numeric && host.size() > entry.size() && host[host.size() - entry.size() - 1] == '.' &&
        text::equal_ignoring_case(host.substr(host.size() - entry.size()), entry))
      return true;
  }
  return false;
}

bool proxy_for(const UrlParts& url, std::optional<Proxy>* proxy, std::string* why) {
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
                    std::string* why) {
  HttpRoute route;
  std::optional<Proxy> proxy;
  if (!proxy_for(url, &proxy, why)) return route;
  if (!proxy) {
    route.connection =
        Connection::open(url.host, url.port, deadline.left_ms(), Security::plain, why);
  } else {
    std::string reason;
    route.connection =
        Connection::open(proxy->host, proxy->port, deadline.left_ms(), Security::plain, &reason);
    if (!route.connection) {
      *why = "the proxy: " + reason;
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
