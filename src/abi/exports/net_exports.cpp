// SPDX-License-Identifier: MIT
#include "abi/call.h"
#include "net/ftp_client.h"
#include "net/http_download.h"
#include "net/http_text.h"
#include "net/smtp_client.h"
#include "vondrel.h"

using namespace vondrel;

// Exports the net family: fetched text goes to the thread's result area, while downloads, mail and
// FTP return a number, with 0 if the family throws.
VONDREL_API const char* GetHttpString(const char* url) {
  return abi::text_call(net::get_http_string, url);
}
VONDREL_API int32_t DownloadHTTPFile(const char* url, const char* path) {
  return abi::value_call(net::download_http_file, url, path);
}

// The port stands between server and recipient, as net::email expects. The five texts share one
// type, so the compiler does not notice two of them swapped.
VONDREL_API int32_t eMail(const char* sender, const char* subject, const char* body,
                          const char* server, int32_t port, const char* recipient) {
  return abi::value_call(net::email, sender, subject, body, server, port, recipient);
}

VONDREL_API int32_t FTP(const char* server, const char* user, const char* password,
                        const char* path) {
  return abi::value_call(net::ftp, server, user, password, path);
}

#define VONDREL_SECOND_NAMES_OF_net ~, VONDREL_SECOND_NAME
#include "abi/second_names.inc"
