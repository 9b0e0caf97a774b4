#include "net/http_connection.h"

namespace vondrel::net {

HttpRoute open_http(const UrlParts& url, const platform::Deadline& deadline, int step_ms,
                    std::string* why) {
  HttpRoute route;
  route.connection = Connection::open(url.host, url.port, deadline.left_ms(), Security::plain, why);
  if (route.connection && url.tls &&
      !route.connection->start_tls(url.host, deadline.sooner(step_ms).left_ms(), why)) {
    route.connection.reset();
  }
  return route;
}

std::string request_start(const UrlParts& url, const HttpRoute&, std::string_view version) {
  std::string request = "GET " + request_target(url) + " " + std::string(version) + "\r\n";
  request += "Host: " + host_header(url) + "\r\n";
  request += "User-Agent: " + std::string(kUserAgent) + "\r\n";
  if (url.has_user_info) request += "Authorization: " + basic_authorization(url) + "\r\n";
  return request;
}

}  // namespace vondrel::net
