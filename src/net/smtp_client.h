// SMTP delivery of one plain-text message, without authentication or encryption.
#pragma once

#include <cstdint>
#include <string_view>

#include "net/mail_message.h"

namespace vondrel::net {

enum class SmtpOutcome {
  refused,      // an argument would break a protocol line, or the port is out of range
  unreachable,  // no connection to the server
  rejected,     // a reply was missing, late or not the expected one; the dialogue stopped there
  delivered,    // the server accepted the message
};

// Holds the whole dialogue on the calling thread: greeting, EHLO, MAIL FROM, RCPT TO (only with a
// recipient), DATA, the message, QUIT. Each reply is awaited for up to 10 seconds.
SmtpOutcome send_mail(const MailRecord& mail, std::string_view server, int32_t port);

// The eMail export: sends the message and reports nothing (always 0).
int32_t email(std::string_view sender, std::string_view subject, std::string_view body,
              std::string_view server, int32_t port, std::string_view recipient);

}  // namespace vondrel::net
