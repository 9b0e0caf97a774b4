// SPDX-License-Identifier: MIT
// A throw-away certificate authority and server certificates made with the openssl command, for
// the TLS tests: one for the loopback names (localhost, 127.0.0.1, ::1), one for another name and
// one that expired long ago, all signed by the authority, which the tests trust through
// SSL_CERT_FILE. Made once per test program in a folder removed at exit.
#pragma once

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "support/shell.h"
#include "support/temp_folder.h"

namespace vondrel::test {

struct CertificateFiles {
  std::string certificate, key;
};

class TestCertificates {
 public:
  // The set of this program, made on first use; null when openssl failed (the reason in `why`).
  static const TestCertificates* get(std::string* why = nullptr) {
    static std::unique_ptr<TestCertificates> made = make();
    if (!made && why) *why = "the openssl command could not make the test certificates";
    return made.get();
  }

  std::string authority;  // the authority's certificate, the file for SSL_CERT_FILE
  CertificateFiles loopback, wrong_name, expired;

  // Makes the calling process trust the authority alone.
  void trust() const {
    setenv("SSL_CERT_FILE", authority.c_str(), 1);
    setenv("SSL_CERT_DIR", folder_.path().c_str(), 1);  // holds no hashed certificates
  }

 private:
  static std::unique_ptr<TestCertificates> make() {
    auto set = std::unique_ptr<TestCertificates>(new TestCertificates);
    const std::string& dir = set->folder_.path();
    if (dir.empty()) return nullptr;
    {
      std::ofstream config(dir + "/ca.cnf");
      config << "[ca]\ndefault_ca = test_ca\n[test_ca]\ndir = " << dir
             << "\ndatabase = $dir/index.txt\nnew_certs_dir = $dir\nserial = $dir/serial\n"
                "default_md = sha256\npolicy = any\ncopy_extensions = copy\nunique_subject = no\n"
                "[any]\ncommonName = supplied\n";
      std::ofstream(dir + "/index.txt");
      std::ofstream(dir + "/serial") << "01\n";
    }
    const std::string quiet = " >/dev/null 2>&1";
    const std::string ec_key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    std::string commands = "cd '" + dir + "' && openssl req -x509" + ec_key +
                           " -keyout ca.key -out ca.pem -days 2 -subj /CN=Vondrel-Test-CA" + quiet;
    // Each server certificate: a request with its names, signed for the given dates.
    auto issue = [&](const std::string& name, const std::string& cn, const std::string& names,
                     const std::string& dates) {
      commands += " && openssl req -new" + ec_key + " -keyout " + name + ".key -out " + name +
                  ".csr -subj /CN=" + cn + " -addext subjectAltName=" + names + quiet +
                  " && openssl ca -batch -notext -config ca.cnf -cert ca.pem -keyfile ca.key -in " +
                  name + ".csr -out " + name + ".pem " + dates + quiet;
    };
    issue("loopback", "localhost", "DNS:localhost,IP:127.0.0.1,IP:::1", "-days 2");
    issue("wrong", "wrong.example", "DNS:wrong.example", "-days 2");
    issue("expired", "localhost", "DNS:localhost,IP:127.0.0.1,IP:::1",
          "-startdate 20200101000000Z -enddate 20200102000000Z");
    if (run_shell(commands).status != 0) return nullptr;
    set->authority = dir + "/ca.pem";
    set->loopback = {dir + "/loopback.pem", dir + "/loopback.key"};
    set->wrong_name = {dir + "/wrong.pem", dir + "/wrong.key"};
    set->expired = {dir + "/expired.pem", dir + "/expired.key"};
    return set;
  }

  TestCertificates() = default;
  TempFolder folder_;
};

}  // namespace vondrel::test
