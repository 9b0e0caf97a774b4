// SPDX-License-Identifier: MIT
#include "net/mail_message.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/text/ascii.h"
#include "base/text/text_encoding.h"

namespace vondrel::net {
namespace {

// Indexed by weekday with Sunday as 0, while the month table below is indexed by month minus 1;
// date_line() brings both numbers into range first.
constexpr const char* kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Upper case, because quoted-printable asks for capital hexadecimal digits.
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Quoted-printable lines are broken once they reach this many characters, so an encoded line
// holds at most 74 characters and the "=" of its soft break.
constexpr int kSoftBreakColumn = 72;

// An offset at or past the end counts as a line end, so the last byte of a body is treated like
// the last byte of a line.
bool is_line_end(std::string_view text, std::size_t at) {
  return at >= text.size() || text[at] == '\r' || text[at] == '\n';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string zone_text(long seconds_east) {
  long minutes = std::labs(seconds_east) / 60;
  char text[16];
  // The sign is chosen apart from the digits, which come from the absolute value: 19800 gives 330
  // minutes and "+0530", -12600 gives "-0330". The remainder by 100 keeps the hours to two digits,
  // so the text fits the buffer whatever the offset.
  std::snprintf(text, sizeof text, "%s%02ld%02ld", seconds_east > 0 ? "+" : "-", minutes / 60 % 100,
                minutes % 60);
  return text;
}

std::string date_line(const calendar::DateFields& local, long seconds_east) {
  // Fields out of their ranges (a broken clock) still give a line of the right shape.
  int weekday = local.weekday >= 0 && local.weekday <= 6 ? local.weekday : 0;
  int month = local.month >= 1 && local.month <= 12 ? local.month : 1;
  char line[96];
  std::snprintf(line, sizeof line, "Date: %s, %d %s %d %02d:%02d:%02d %s\r\n", kDayNames[weekday],
                local.day, kMonthNames[month - 1], local.year, local.hour, local.minute,
                local.second, zone_text(seconds_east).c_str());
  return line;
}

void append_quoted_printable(std::string_view body, std::string& out) {
  int column = 0;
  for (std::size_t i = 0; i < body.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(body[i]);
    // Column 0 also follows a soft break, so a "From " in the middle of a long body line is caught
    // when it lands there. Only the "F" is consumed; the other characters take the branches below.
    if (column == 0 && body.substr(i, 5) == "From ") {
      out += "=46";
      column = 3;
    } else if (byte >= 0x21 && byte <= 0x7E && byte != '=' && byte != '.') {
      out.push_back(static_cast<char>(byte));
      ++column;
    } else if ((byte == ' ' || byte == '\t') && !is_line_end(body, i + 1)) {
      // A space or TAB that ends a line, or the body, is encoded below: decoders drop trailing
      // white space, so it would otherwise be lost.
      out.push_back(static_cast<char>(byte));
      ++column;
    } else if (byte == '\r' || byte == '\n') {
      // Skipping the LF of a CR LF pair keeps it from being written as a second line end.
      if (byte == '\r' && i + 1 < body.size() && body[i + 1] == '\n') ++i;
      out += "\r\n";
      column = 0;
    } else {
      // High half first: "=" is 0x3D and becomes "=3D".
      out.push_back('=');
      out.push_back(kHexDigits[byte >> 4]);
      out.push_back(kHexDigits[byte & 0x0F]);
      column += 3;
    }
    // Checked after whole units only, so no "=XX" is ever split. The longest case is 71 characters
    // followed by an encoded byte, which makes 74.
    if (column >= kSoftBreakColumn) {
      out += "=\r\n";
      column = 0;
    }
  }
}

// One label serves the whole message, so a single text that is not valid UTF-8 changes it for all
// four. No bytes are converted here.
std::string_view message_charset(const MailRecord& mail) {
  for (std::string_view text : {mail.sender, mail.subject, mail.body, mail.recipient}) {
    if (!text::is_utf8(text)) return "windows-1252";
  }
  return "UTF-8";
}

std::string compose_message(const MailRecord& mail, std::string_view date,
                            std::string_view message_id) {
  std::string_view charset = message_charset(mail);
  std::string message;
  // Only an estimate: a body of mostly encoded bytes grows to three times its size, and the string
  // then reallocates.
  message.reserve(320 + mail.sender.size() * 2 + mail.subject.size() * 2 +
                  mail.recipient.size() * 2 + mail.body.size() * 3 / 2);
  // The 6 here and the 4 for "To: " are the lengths of the field names with their blank, from
  // which folding counts its columns.
  message.append("From: ").append(encoded_mailboxes(mail.sender, charset, 6)).append("\r\n");
  message.append("Subject: ").append(encoded_subject(mail.subject, charset)).append("\r\n");
  if (!mail.recipient.empty()) {
    message.append("To: ").append(encoded_mailboxes(mail.recipient, charset, 4)).append("\r\n");
  }
  // The date line brings its own CR LF; the message ID does not.
  message.append(date);
  message.append("Message-ID: ").append(message_id).append("\r\n");
  message.append("MIME-Version: 1.0\r\nContent-Type: text/plain; charset=")
      .append(charset)
      .append("\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n");
  append_quoted_printable(mail.body, message);
  return message;
}

std::string_view envelope_address(std::string_view mailbox) {
  std::size_t open = mailbox.rfind('<');
  if (open != std::string_view::npos) {
    std::size_t close = mailbox.find('>', open);
    // Only white space may follow the ">"; anything else ("<b@x>>", "<b@x> c@y") leaves the
    // mailbox whole, which no envelope address can be.
    if (close != std::string_view::npos && trimmed(mailbox.substr(close + 1)).empty())
      return mailbox.substr(open + 1, close - open - 1);
  }
  return trimmed(mailbox);
}

// The results are views into `mailboxes`, whose bytes must outlive them. An entry of "<>" is
// dropped just like a blank one.
std::vector<std::string_view> envelope_addresses(std::string_view mailboxes) {
  std::vector<std::string_view> addresses;
  for (std::string_view mailbox : split_mailboxes(mailboxes)) {
    std::string_view address = envelope_address(mailbox);
    if (!address.empty()) addresses.push_back(address);
  }
  return addresses;
}

// An empty address passes, so callers that need one must check for it themselves.
bool is_envelope_address(std::string_view address) {
  if (text::has_control_byte(address) || address.find_first_of("<>") != std::string_view::npos)
    return false;
  bool quoted = false;
  for (std::size_t i = 0; i < address.size(); ++i) {
    if (address[i] == '"') {
      quoted = !quoted;
    } else if (address[i] == '\\' && quoted) {
      ++i;  // a quoted pair: the next character belongs to the local part
    } else if (address[i] == ' ' && !quoted) {
      return false;
    }
  }
  // A quote left open is refused, since the closing ">" of the command would then count as quoted
  // text.
  return !quoted;
}

}  // namespace vondrel::net
