/*
 * Forwards one export to net::email through value_call; the numeric port sits between the server
 * and recipient texts.
 */
#include "frame/call.h"
#include "net/smtp_client.h"
#include "vondrel.h"

using namespace vondrel;

VONDREL_API int32_t eMail(const char* sender, const char* subject, const char* body,
                          const char* server, int32_t port, const char* recipient) {
  return frame::value_call(net::email, sender, subject, body, server, port, recipient);
}
