// SPDX-License-Identifier: MIT
// SMTP delivery of one plain-text message. The connection turns to TLS when the server offers
// STARTTLS, or from the first byte on the port for implicit TLS; a netrc login is sent under TLS
// when the server offers AUTH.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "net/mail_message.h"

namespace vondrel::net {

enum class SmtpOutcome {
  refused,  // no recipient, an argument would break a protocol line, or the port is out of range
  unreachable,  // no connection to the server
  rejected,     // a reply was missing, late or not the expected one; the dialogue stopped there
  delivered,    // the server accepted the message
};

struct SmtpResult {
  SmtpOutcome outcome;
  std::string reason;  // why the message was not delivered; empty once it was
  int code = 0;        // the errno value that classifies the reason (net/failure.h)
};

enum class SmtpTls {
  when_offered,  // clear text first, TLS from STARTTLS on whenever the server offers it
  implicit,      // TLS from the first byte (the submission port 465)
};

// Holds the whole dialogue on the calling thread: greeting, EHLO (again after STARTTLS; HELO,
// with no extensions, when the server refuses EHLO with a 5xx), MAIL FROM, one RCPT TO for each
// recipient of the list (250 or 251 accepts it), DATA, the message, QUIT; QUIT also after a
// reply that stops the dialogue. The client names itself by the host's fully qualified name. The
// connection is made within 10 seconds and each reply is awaited for up to 10 seconds.
SmtpResult send_mail(const MailRecord& mail, std::string_view server, int32_t port,
                     SmtpTls tls = SmtpTls::when_offered);

// The eMail export: sends the message, with implicit TLS on port 465. 0 when the server accepted
// it, else -1 with the reason.
int32_t email(std::string_view sender, std::string_view subject, std::string_view body,
              std::string_view server, int32_t port, std::string_view recipient);

}  // namespace vondrel::net
