// FTP upload of one local file in binary mode over an active-mode data connection. The login
// stays open after the upload until the next upload or the unloading of the library, which end
// it with QUIT.
#pragma once

#include <cstdint>
#include <string_view>

namespace vondrel::net {

enum class FtpOutcome {
  refused,        // an argument would break a command line; nothing was sent
  login_failed,   // no connection, or the user name or password was not accepted
  upload_failed,  // logged in, but the file did not arrive whole (the login stays open)
  uploaded,
};

// Ends a login left open by an earlier upload, logs in to `server` on `port` and stores the file
// at `path` under its file part. The transfer runs on a worker thread; the call returns when it
// has ended.
FtpOutcome ftp_upload(std::string_view server, uint16_t port, std::string_view user,
                      std::string_view password, std::string_view path);

// Sends QUIT on the open login, if any, and closes it.
void close_ftp_login();

// The FTP export: uploads on port 21 and shows "Can't connect to FTP server" when the login
// fails. Always 0.
int32_t ftp(std::string_view server, std::string_view user, std::string_view password,
            std::string_view path);

}  // namespace vondrel::net
