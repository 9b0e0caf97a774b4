// SPDX-License-Identifier: MIT
// A real vsftpd on 127.0.0.1 for the upload tests, one per connection (inetd_fixture.h), with a
// config file of its own: nothing of the system's configuration is used.
//
// Logins are anonymous ("anonymous", any password) and write into `root`. vsftpd runs as the
// user who started it (run_as_launching_user), without a chroot. With a certificate the server
// demands TLS on the login and on every data connection, and the reuse of the control
// connection's TLS session on the data connection (vsftpd's default require_ssl_reuse).
#pragma once

#include <fstream>
#include <string>

#include "inetd_fixture.h"
#include "support/temp_folder.h"

namespace vondrel::test {

class VsftpdServer {
 public:
  struct Options {
    std::string certificate, key;  // PEM files; empty: plain FTP only
  };

  VsftpdServer(const std::string& root, const Options& options)
      : config_(write_config(folder_, root, options)), server_({"/usr/sbin/vsftpd", config_}) {}

  uint16_t port() const { return server_.port(); }

 private:
  static std::string write_config(const TempFolder& folder, const std::string& root,
                                  const Options& options) {
    std::string path = folder / "vsftpd.conf";
    std::ofstream config(path);
    config << "listen=NO\nlisten_ipv6=NO\nrun_as_launching_user=YES\nseccomp_sandbox=NO\n"
              "anonymous_enable=YES\nlocal_enable=NO\nwrite_enable=YES\n"
              "anon_upload_enable=YES\nanon_umask=022\nanon_root="
           << root << "\nsecure_chroot_dir=" << folder.path()
           << "\nxferlog_enable=NO\nsyslog_enable=NO\nhide_ids=YES\n";
    if (!options.certificate.empty()) {
      config << "ssl_enable=YES\nallow_anon_ssl=YES\nforce_anon_logins_ssl=YES\n"
                "force_anon_data_ssl=YES\nrequire_ssl_reuse=YES\nrsa_cert_file="
             << options.certificate << "\nrsa_private_key_file=" << options.key << "\n";
    }
    return path;
  }

  TempFolder folder_;
  std::string config_;
  InetdServer server_;
};

}  // namespace vondrel::test
