// SPDX-License-Identifier: MIT
// The FTP export through the built library, on a free port and a private X server: an upload,
// and a failed login that shows the box "Can't connect to FTP server" titled "Error" and stores
// nothing.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "desktop/dialogs_tool.h"
#include "desktop/xvfb_session.h"
#include "mail_ftp_python_server.h"
#include "support/temp_folder.h"

using vondrel::test::PythonServer;
using vondrel::test::run_tool;
using vondrel::test::TempFolder;
using vondrel::test::XvfbSession;

// The notice box brings GTK and the font libraries into the process, which keep caches for the
// life of the process; sanitizer builds are told not to report them. The runtime looks the
// function up by name, so it must be visible despite the build's hidden default.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libgtk-3.so\nleak:libgdk-3.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\n"
         "leak:libgio-2.0.so\nleak:libpango-1.0.so\nleak:libpangoft2-1.0.so\n"
         "leak:libfontconfig.so\nleak:libcairo.so\nleak:libX11.so\n";
}

TEST(FtpNotice, AFailedLoginShowsTheErrorBox) {
  TempFolder local, remote;
  std::filesystem::create_directories(local / "home");
  PythonServer server("ftp_server.py", {remote.path(), local / "events", "alice", "s3cret", "0"});
  ASSERT_NE(server.port(), 0) << "pyftpdlib did not start";
  const std::string address = "127.0.0.1:" + std::to_string(server.port());
  // GTK keeps its settings and caches away from the user's own.
  setenv("GSETTINGS_BACKEND", "memory", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  for (const char* name :
       {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
    setenv(name, (local / "home").c_str(), 1);
  }
  unsetenv("WAYLAND_DISPLAY");
  XvfbSession xvfb;
  ASSERT_TRUE(xvfb.ok());
  void* library = dlopen(VONDREL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_TRUE(library) << dlerror();
  auto ftp = reinterpret_cast<int32_t (*)(const char*, const char*, const char*, const char*)>(
      dlsym(library, "FTP"));
  auto last_error_text = reinterpret_cast<const char* (*)()>(dlsym(library, "GetLastErrorText"));
  ASSERT_TRUE(ftp && last_error_text);
  std::string path = local / "report.csv";
  std::ofstream(path, std::ios::binary) << "a,b\r\n1,2\r\n";
  auto stored = [&] {
    std::ifstream in(remote / "report.csv", std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : "<none>";
  };
  EXPECT_EQ(ftp(address.c_str(), "alice", "s3cret", path.c_str()), 0);
  EXPECT_EQ(stored(), "a,b\r\n1,2\r\n");
  std::filesystem::remove(remote / "report.csv");

  std::string reason;  // the calling thread's, so read on the thread that made the call
  std::future<int32_t> call = std::async(std::launch::async, [&] {
    int32_t result = ftp(address.c_str(), "alice", "wrong", path.c_str());
    reason = last_error_text();
    return result;
  });
  std::string id;
  for (int attempt = 0; attempt < 200 && id.empty(); ++attempt) {
    std::string found = run_tool({"xdotool", "search", "--name", "^Error$"}).output;
    id = found.substr(0, found.find('\n'));
    if (id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_FALSE(id.empty()) << "no box titled Error";
  // The call waits for the box to be closed.
  EXPECT_EQ(call.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  if (!id.empty()) {
    run_tool({"xdotool", "windowfocus", "--sync", id}, 1000);
    run_tool({"xdotool", "key", "Return"});
  }
  ASSERT_EQ(call.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(call.get(), -1);
  EXPECT_EQ(reason, "FTP: server answered 530 Authentication failed. to PASS");
  EXPECT_EQ(stored(), "<none>");
  dlclose(library);
}
