#include "net/mail_local.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <ctime>

#include "base/date_value.h"
#include "net/mail_message.h"

namespace vondrel::net {

std::string local_date_line() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  calendar::DateFields fields;
  int32_t value = calendar::current_date_value();
  if (value >= 0) {
    fields = calendar::date_fields(value);
  } else {
    // The date value ends in January 2038; the message still needs a true date after that.
    fields = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
              local.tm_min,         local.tm_sec,     local.tm_wday};
  }
  return date_line(fields, local.tm_gmtoff);
}

std::string client_name() {
  sockaddr_in loopback{};
  loopback.sin_family = AF_INET;
  loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  char name[NI_MAXHOST > 1024 ? NI_MAXHOST : 1024] = {};
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&loopback), sizeof loopback, name, sizeof name,
                  nullptr, 0, NI_NAMEREQD) != 0 ||
      name[0] == '\0') {
    return "localhost";
  }
  std::string result(name, strnlen(name, 1023));
  // A name is sent on the EHLO line; one that could break that line is not used.
  if (has_line_break(result)) return "localhost";
  return result;
}

}  // namespace vondrel::net
