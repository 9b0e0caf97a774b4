// SPDX-License-Identifier: MIT
#include "net/mail_local.h"

#include "base/text/ascii.h"
#include "base/time/date_value.h"
#include "net/mail_message.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "platform/system_info.h"

namespace vondrel::net {

std::string local_date_line() {
  const platform::LocalTime local =
      platform::local_time(platform::unix_seconds()).value_or(platform::LocalTime{});
  calendar::DateFields fields;
  int32_t value = calendar::current_date_value();
  if (value >= 0) {
    fields = calendar::date_fields(value);
  } else {
    // The date value ends in January 2038; the message still needs a true date after that.
    fields = {local.year,   local.month,  local.day,    local.hour,
              local.minute, local.second, local.weekday};
  }
  return date_line(fields, local.utc_offset);
}

std::string client_name() {
  std::string name = platform::fully_qualified_host_name();
  // The name is sent on the EHLO line; one that could break that line is not used.
  if (name.empty() || text::has_line_break(name)) return "localhost";
  return name;
}

std::string new_message_id(std::string_view host) {
  unsigned char noise[16] = {};
  platform::random_bytes(noise, sizeof noise);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string id = "<";
  for (unsigned char b : noise) id += {kDigits[b >> 4], kDigits[b & 15]};
  // The part after "@" must be a dot-atom; a host name with anything else is not used.
  bool plain = !host.empty() && host.front() != '.' && host.back() != '.' &&
               host.find("..") == std::string::npos;
  for (char c : host) {
    plain = plain && (text::is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '.');
  }
  return id + "@" + (plain ? std::string(host) : "localhost") + ">";
}

}  // namespace vondrel::net
