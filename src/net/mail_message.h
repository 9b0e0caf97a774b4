// SPDX-License-Identifier: MIT
// The plain-text mail message that the SMTP client sends after DATA: header lines in a fixed
// order (mail_header.h encodes and folds the caller's texts), a date line with the local zone
// offset, a message ID, MIME lines for one quoted-printable text part, and the encoded body; and
// the envelope addresses taken from the sender and recipient texts. Everything here works on
// bytes; the clock, the host name and the randomness are read by the caller (mail_local.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/time/date_value.h"
#include "net/mail_header.h"

namespace vondrel::net {

struct MailRecord {
  std::string_view sender;
  std::string_view subject;
  std::string_view body;
  std::string_view recipient;  // empty: the message has no To line
};

// The zone offset as "+hhmm" or "-hhmm" from seconds east of UTC. A zero offset is "-0000":
// only local time ahead of UTC takes the plus sign.
std::string zone_text(long seconds_east);

// "Date: Tue, 3 Feb 2026 09:05:07 +0100" and CR LF, from local date fields and the zone offset.
std::string date_line(const calendar::DateFields& local, long seconds_east);

// The body in quoted-printable form: CR LF, a bare CR and a bare LF all end a line as CR LF;
// "=", ".", control bytes, bytes above 0x7E and a space or TAB that ends a line (or the body) are
// written as "=XX"; soft breaks keep every line under 76 characters. No line begins with ".", so
// the data needs no dot doubling, and none with "From " (its "F" is written "=46"), so a mailbox
// file that stores the message does not change the line to ">From ".
void append_quoted_printable(std::string_view body, std::string& out);

// The character set of the message's texts: "UTF-8" when sender, subject, body and recipient are
// valid UTF-8 (plain ASCII included), else "windows-1252", the 8-bit set that Windows programs
// write.
std::string_view message_charset(const MailRecord& mail);

// The whole message as it follows the server's "354" reply, without the final "." line. `date`
// is the line from date_line(), `message_id` the identifier in angle brackets ("<n@host>").
std::string compose_message(const MailRecord& mail, std::string_view date,
                            std::string_view message_id);

// The address of an envelope command for one mailbox text: the part inside "<" and ">" when the
// text holds them and nothing but white space follows the ">" ("Ann <ann@x>" gives "ann@x"), else
// the text without surrounding white space.
std::string_view envelope_address(std::string_view mailbox);

// The envelope addresses of a list of mailboxes separated by commas (a comma inside double
// quotes or angle brackets belongs to its mailbox); empty entries are left out.
std::vector<std::string_view> envelope_addresses(std::string_view mailboxes);

// Whether the address can go between the angle brackets of MAIL FROM or RCPT TO as it is: it
// holds no "<" or ">", no control byte, and no space or TAB outside double quotes. Any of those
// would end the address early and pass the rest as parameters of the command
// ("a@b.c> BODY=8BITMIME").
bool is_envelope_address(std::string_view address);

}  // namespace vondrel::net
