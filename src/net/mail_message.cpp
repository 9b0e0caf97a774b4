#include "net/mail_message.h"

#include <cstdio>
#include <cstdlib>

namespace vondrel::net {
namespace {

constexpr const char* kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Quoted-printable lines are broken once they reach this many characters, so an encoded line
// holds at most 74 characters and the "=" of its soft break.
constexpr int kSoftBreakColumn = 72;

bool is_line_end(std::string_view text, std::size_t at) {
  return at >= text.size() || text[at] == '\r' || text[at] == '\n';
}

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF)
// and hold at least one byte above 0x7F.
bool is_non_ascii_utf8(std::string_view text) {
  bool non_ascii = false;
  for (std::size_t i = 0; i < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    non_ascii = true;
    int length;
    unsigned lowest, highest = 0xBF;  // bounds of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, lowest = lead == 0xE0 ? 0xA0 : 0x80, highest = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, lowest = lead == 0xF0 ? 0x90 : 0x80, highest = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
      return false;
    }
    if (text.size() - i < static_cast<std::size_t>(length)) return false;
    unsigned second = static_cast<unsigned char>(text[i + 1]);
    if (second < lowest || second > highest) return false;
    for (int k = 2; k < length; ++k) {
      unsigned next = static_cast<unsigned char>(text[i + k]);
      if (next < 0x80 || next > 0xBF) return false;
    }
    i += length;
  }
  return non_ascii;
}

}  // namespace

bool has_line_break(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

std::string zone_text(long seconds_east) {
  long minutes = std::labs(seconds_east) / 60;
  char text[16];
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
    if (byte >= 0x21 && byte <= 0x7E && byte != '=' && byte != '.') {
      out.push_back(static_cast<char>(byte));
      ++column;
    } else if ((byte == ' ' || byte == '\t') && !is_line_end(body, i + 1)) {
      // A space or TAB that ends a line, or the body, is encoded below: decoders drop trailing
      // white space, so it would otherwise be lost.
      out.push_back(static_cast<char>(byte));
      ++column;
    } else if (byte == '\r' || byte == '\n') {
      if (byte == '\r' && i + 1 < body.size() && body[i + 1] == '\n') ++i;
      out += "\r\n";
      column = 0;
    } else {
      out.push_back('=');
      out.push_back(kHexDigits[byte >> 4]);
      out.push_back(kHexDigits[byte & 0x0F]);
      column += 3;
    }
    if (column >= kSoftBreakColumn) {
      out += "=\r\n";
      column = 0;
    }
  }
}

std::string_view body_charset(std::string_view body) {
  return is_non_ascii_utf8(body) ? "UTF-8" : "ISO-8859-1";
}

std::string compose_message(const MailRecord& mail, std::string_view date) {
  std::string message;
  message.reserve(256 + mail.sender.size() + mail.subject.size() + mail.recipient.size() +
                  mail.body.size() * 3 / 2);
  message.append("From: ").append(mail.sender).append("\r\n");
  message.append("Subject: ").append(mail.subject).append("\r\n");
  if (!mail.recipient.empty()) message.append("To: ").append(mail.recipient).append("\r\n");
  message.append(date);
  message.append("MIME-Version: 1.0\r\nContent-Type: text/plain; charset=")
      .append(body_charset(mail.body))
      .append("; format=flowed\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n");
  append_quoted_printable(mail.body, message);
  return message;
}

}  // namespace vondrel::net
