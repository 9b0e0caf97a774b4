// SPDX-License-Identifier: MIT
// FTP upload of one local file in binary mode. The data connection is passive (EPSV, then PASV
// when the server refuses EPSV); only a server that refuses both gets active mode, connecting
// back to a listener of ours. The login stays open after the upload until the next upload or the
// unloading of the library, which end it with QUIT.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vondrel::net {

enum class FtpOutcome {
  refused,        // an argument would break a command line; nothing was sent
  login_failed,   // no connection, or the user name or password was not accepted (EACCES)
  upload_failed,  // logged in, but the file did not arrive whole (the login stays open)
  uploaded,
};

struct FtpResult {
  FtpOutcome outcome;
  std::string reason;  // why the file did not arrive; empty once it did
  int code = 0;        // the errno value that classifies the reason (net/failure.h)
};

struct FtpLimits {
  // How long the server has to open an active data connection.
  int data_connection_ms = 10'000;
};

// Ends a login left open by an earlier upload, logs in to `server` on `port` and stores the file
// at `path` under its file part. Uploads from several threads take turns. The transfer runs on a
// worker thread; the call returns when it has ended.
FtpResult ftp_upload(std::string_view server, uint16_t port, std::string_view user,
                     std::string_view password, std::string_view path, FtpLimits limits = {});

// Sends QUIT on the open login, if any, and closes it.
void close_ftp_login();

// The FTP export: `server` is "host", "host:port", "[v6]" or "[v6]:port", port 21 when none is
// given; shows "Can't connect to FTP server" when the login fails. 0 when the file arrived whole,
// else -1 with the reason.
int32_t ftp(std::string_view server, std::string_view user, std::string_view password,
            std::string_view path);

}  // namespace vondrel::net
