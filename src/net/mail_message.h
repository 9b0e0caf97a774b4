// The plain-text mail message that the SMTP client sends after DATA: header lines in a fixed
// order, a date line with the local zone offset, MIME lines for one quoted-printable text part,
// and the encoded body. Everything here works on bytes; the clock and the host are read by the
// caller (mail_clock.h).
#pragma once

#include <string>
#include <string_view>

#include "base/date_value.h"

namespace vondrel::net {

struct MailRecord {
  std::string_view sender;
  std::string_view subject;
  std::string_view body;
  std::string_view recipient;  // empty: the message has no To line
};

// True when the text holds a CR or LF. Such a header or command argument would end its line
// early and let the rest of the text pass as protocol lines or header fields of its own.
bool has_line_break(std::string_view text);

// The zone offset as "+hhmm" or "-hhmm" from seconds east of UTC. A zero offset is "-0000":
// only local time ahead of UTC takes the plus sign.
std::string zone_text(long seconds_east);

// "Date: Tue, 3 Feb 2026 09:05:07 +0100" and CR LF, from local date fields and the zone offset.
std::string date_line(const calendar::DateFields& local, long seconds_east);

// The body in quoted-printable form: CR LF, a bare CR and a bare LF all end a line as CR LF;
// "=", ".", control bytes, bytes above 0x7E and a space or TAB that ends a line (or the body) are
// written as "=XX"; soft breaks keep every line under 76 characters. No line begins with ".", so
// the data needs no dot doubling.
void append_quoted_printable(std::string_view body, std::string& out);

// The charset the message declares for its body: "UTF-8" when the body holds bytes above 0x7E
// that form valid UTF-8, otherwise "ISO-8859-1".
std::string_view body_charset(std::string_view body);

// The whole message as it follows the server's "354" reply, without the final CR LF "." CR LF.
// `date` is the line from date_line().
std::string compose_message(const MailRecord& mail, std::string_view date);

}  // namespace vondrel::net
