/*
 * Forwards one export to net::ftp through value_call, with the four texts in unchanged order.
 */
#include "frame/call.h"
#include "net/ftp_client.h"
#include "vondrel.h"

using namespace vondrel;

VONDREL_API int32_t FTP(const char* server, const char* user, const char* password,
                        const char* path) {
  return frame::value_call(net::ftp, server, user, password, path);
}
