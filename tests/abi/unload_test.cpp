// SPDX-License-Identifier: MIT
// Unloading the library releases what its calls left open: an archive still open under a slot,
// the FTP login that stays until the next FTP call, and a program it started and still has to
// reap. Descriptors and threads of the process are compared before the library is loaded and
// after it is unloaded, and no child is left a zombie.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "net/mail_ftp_python_server.h"
#include "process/fake_tools.h"
#include "support/script_server.h"
#include "support/shell.h"
#include "support/temp_folder.h"
#include "support/test_certificates.h"

namespace {

using vondrel::test::child_states;
using vondrel::test::count_of;
using vondrel::test::PythonServer;
using vondrel::test::TempFolder;

// The open descriptors of this process, each with what it refers to.
std::map<int, std::string> open_descriptors() {
  std::map<int, std::string> fds;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    const int fd = std::stoi(entry.path().filename().string());
    fds[fd] = std::filesystem::read_symlink(entry.path(), ec).string();
  }
  // The listing's own descriptor was open while it was read.
  for (auto it = fds.begin(); it != fds.end();)
    it = it->second.empty() ? fds.erase(it) : std::next(it);
  return fds;
}

std::size_t thread_count() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    ++n;
  return n;
}

std::string describe(const std::map<int, std::string>& fds) {
  std::string text;
  for (const auto& [fd, target] : fds) text += std::to_string(fd) + " -> " + target + "\n";
  return text;
}

template <class F>
F symbol(void* library, const char* name) {
  return reinterpret_cast<F>(dlsym(library, name));
}

TEST(Unload, ReleasesEveryDescriptorAndThread) {
  TempFolder folder;
  std::filesystem::create_directories(folder / "remote");
  vondrel::test::write_file(folder / "report.csv", "a,b\r\n1,2\r\n");
  // The document opener ends when the test says so, after RunApplication has returned; the
  // library reaps it on its next call, and there is none before the unload.
  vondrel::test::write_file(folder / "xdg-open",
                            "#!/bin/sh\nwhile [ ! -e \"$0.end\" ]; do sleep 0.01; done\n");
  std::filesystem::permissions(folder / "xdg-open", std::filesystem::perms::owner_all);
  const std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  setenv("PATH", (folder.path() + ":" + saved_path).c_str(), 1);

  PythonServer server("ftp_server.py",
                      {folder / "remote", folder / "events", "alice", "s3cret", "0"});
  ASSERT_NE(server.port(), 0) << "pyftpdlib did not start";
  const std::string ftp_server = "127.0.0.1:" + std::to_string(server.port());

  // A thread started and ended first, so that a runtime that starts a helper thread with the
  // process's second thread (ThreadSanitizer's) has done so before the count.
  std::thread([] {}).join();
  const std::map<int, std::string> fds_before = open_descriptors();
  const std::size_t threads_before = thread_count();

  void* library = dlopen(VONDREL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_TRUE(library) << dlerror();
  auto make_packed = symbol<int32_t (*)(const char*, int32_t)>(library, "MakePackedFile");
  auto add_packed =
      symbol<int32_t (*)(const char*, const char*, int32_t)>(library, "AddPackedFile");
  auto ftp =
      symbol<int32_t (*)(const char*, const char*, const char*, const char*)>(library, "FTP");
  auto run_application = symbol<int32_t (*)(const char*)>(library, "RunApplication");
  ASSERT_TRUE(make_packed && add_packed && ftp && run_application);

  EXPECT_EQ(make_packed((folder / "kept.zip").c_str(), 3), 0);
  EXPECT_EQ(add_packed((folder / "report.csv").c_str(), "report.csv", 3), 0);
  EXPECT_EQ(ftp(ftp_server.c_str(), "alice", "s3cret", (folder / "report.csv").c_str()), 0);
  EXPECT_EQ(run_application((folder / "report.csv").c_str()), 0);
  // The login's connection at least is open now: the comparison below can see a leak.
  EXPECT_GT(open_descriptors().size(), fds_before.size());
  vondrel::test::write_file(folder / "xdg-open.end", "");
  for (int waited = 0; count_of(child_states(), 'Z') == 0 && waited < 5000; waited += 5)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(count_of(child_states(), 'Z'), 1) << "the document opener did not end";

  ASSERT_EQ(dlclose(library), 0);
  EXPECT_EQ(dlopen(VONDREL_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr) << "still loaded";
  setenv("PATH", saved_path.c_str(), 1);

  EXPECT_EQ(describe(open_descriptors()), describe(fds_before));
  // A thread that was told to end at unload may take a moment to go.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (thread_count() != threads_before && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(thread_count(), threads_before);
  EXPECT_EQ(count_of(child_states(), 'Z'), 0) << "a child of the library was not reaped";

  // The login ended with QUIT, which the server notes once it has read it, and the archive is
  // whole.
  const std::string all_events = "LOGIN alice\nSTORED report.csv\nQUIT\n";
  const auto quit_limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (vondrel::test::read_file(folder / "events") != all_events &&
         std::chrono::steady_clock::now() < quit_limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(vondrel::test::read_file(folder / "events"), all_events);
  EXPECT_EQ(vondrel::test::run_shell("unzip -tq '" + (folder / "kept.zip") + "' 2>&1").status, 0);
}

TEST(Unload, CyclesThatUseTlsLeaveNoMemoryBehind) {
  const vondrel::test::TestCertificates* certificates = vondrel::test::TestCertificates::get();
  ASSERT_TRUE(certificates);
  certificates->trust();
  vondrel::test::ScriptServer::Options options = vondrel::test::ScriptServer::every();
  options.tls_certificate = certificates->loopback.certificate;
  options.tls_key = certificates->loopback.key;
  vondrel::test::ScriptServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}}, 0,
                                     options);
  const std::string url = "https://localhost:" + std::to_string(server.port()) + "/";
  // Each cycle loads the library, fetches over TLS and unloads it. What a cycle leaves allocated is
  // unreachable once the library is gone, so the leak check of the sanitizer build (or valgrind's)
  // reports it when this test's process ends.
  for (int i = 0; i < 3; ++i) {
    void* library = dlopen(VONDREL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(library) << dlerror();
    auto get = symbol<const char* (*)(const char*)>(library, "GetHttpString");
    ASSERT_TRUE(get);
    EXPECT_STREQ(get(url.c_str()), "ok");
    ASSERT_EQ(dlclose(library), 0);
  }
}

}  // namespace
