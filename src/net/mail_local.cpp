#include "net/mail_local.h"

#include <ctime>

#include "base/ascii.h"
#include "base/date_value.h"
#include "net/mail_message.h"
#include "platform/system_info.h"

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
  std::string name = platform::loopback_host_name();
  // The name is sent on the EHLO line; one that could break that line is not used.
  if (name.empty() || text::has_line_break(name)) return "localhost";
  return name;
}

}  // namespace vondrel::net
