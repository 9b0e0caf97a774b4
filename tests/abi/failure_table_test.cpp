// SPDX-License-Identifier: MIT
// Every documented failure result comes with a reason and an errno: one row per failing call,
// through the exports as a host calls them, without a display.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "support/temp_folder.h"
#include "vondrel.h"

namespace {

// A port on 127.0.0.1 that nothing listens on: bound, then closed again.
int closed_port() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), size) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) != 0)
    return -1;
  close(s);
  return ntohs(a.sin_port);
}

std::string number(double value) {
  std::string text = std::to_string(value);
  return text.substr(0, text.find('.'));
}

const std::string kNoDisplay = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";

struct Row {
  const char* call;
  std::function<std::string()> run;  // the call's result, as text
  std::string result;                // its failure result
  std::string reason;                // what GetLastErrorText says after "<Export>: "
  int code;
};

TEST(Failures, EveryFailureResultHasAReasonAndACode) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  vondrel::test::TempFolder folder;
  const std::string dir = folder.path(), missing = dir + "/missing", file = dir + "/file";
  std::ofstream(file) << "x";
  const std::string url = "http://127.0.0.1:" + std::to_string(closed_port()) + "/";
  const std::string refused = "cannot connect to 127.0.0.1 port " + url.substr(17, url.size() - 18);
  const std::string long_text(600, 'a');
  auto text = [](const char* s) { return std::string(s); };
  auto integer = [](int32_t v) { return std::to_string(v); };

  const Row rows[] = {
      {"GetFileSize", [&] { return number(GetFileSize(missing.c_str())); }, "-1",
       "No such file or directory", ENOENT},
      {"GetFileAttribute", [&] { return integer(GetFileAttribute(missing.c_str())); }, "-1",
       "No such file or directory", ENOENT},
      {"GetFileAttribute", [&] { return integer(GetFileAttribute("")); }, "-1", "no path", EINVAL},
      {"GetFilesDate", [&] { return text(GetFilesDate(missing.c_str(), 1)); }, "1970:01:01",
       "No such file or directory", ENOENT},
      {"GetFilesDate", [&] { return text(GetFilesDate(file.c_str(), 9)); }, "1970:01:01",
       "no date has that number (1 to 3)", EINVAL},
      {"GetCurDir",
       [&] {
         // The current folder removed from under the process.
         const std::string gone = dir + "/gone", back = std::filesystem::current_path();
         std::filesystem::create_directory(gone);
         std::filesystem::current_path(gone);
         std::filesystem::remove(gone);
         std::string result = GetCurDir();
         std::filesystem::current_path(back);
         return result;
       },
       "", "No such file or directory", ENOENT},
      {"FreeSize", [&] { return number(FreeSize(missing.c_str())); }, "0",
       "No such file or directory", ENOENT},
      {"LoadFile", [&] { return text(LoadFile(missing.c_str())); }, "", "No such file or directory",
       ENOENT},
      {"SaveFile", [&] { return integer(SaveFile((missing + "/x").c_str(), "x")); }, "-1",
       "No such file or directory", ENOENT},
      {"CountLines", [&] { return integer(CountLines(missing.c_str(), "\n")); }, "0",
       "No such file or directory", ENOENT},
      {"CRC32FileName", [&] { return text(CRC32FileName(missing.c_str())); }, "0",
       "No such file or directory", ENOENT},
      {"MakeDirectory", [&] { return integer(MakeDirectory(dir.c_str())); }, "0", "File exists",
       EEXIST},
      {"RemoveFile", [&] { return integer(RemoveFile(missing.c_str())); }, "0",
       "No such file or directory", ENOENT},
      {"Movefile", [&] { return integer(Movefile(missing.c_str(), (dir + "/to").c_str())); }, "0",
       "No such file or directory", ENOENT},
      {"NameFile", [&] { return integer(NameFile(file.c_str(), file.c_str())); }, "0",
       "the target exists", EEXIST},
      {"MakePackedFile", [&] { return integer(MakePackedFile((dir + "/a.zip").c_str(), -1)); },
       "-1", "packed-file numbers below 0 name nothing", EINVAL},
      {"AddPackedFile", [&] { return integer(AddPackedFile(file.c_str(), "f", 99)); }, "-1",
       "no packed file is open under number 99", EBADF},
      {"AddPackedFile",
       [&] {
         MakePackedFile((dir + "/b.zip").c_str(), 5);
         return integer(AddPackedFile(missing.c_str(), "f", 5));
       },
       "-1", "cannot read " + missing + ": No such file or directory", ENOENT},
      {"ClosePackedFile", [&] { return integer(ClosePackedFile(99)); }, "-1",
       "no packed file is open under number 99", EBADF},
      {"GetMemory", [&] { return text(GetMemory(99)); }, "0", "no figure has that number (1 to 7)",
       EINVAL},
      {"GetPID", [&] { return text(GetPID("")); }, "", "no process name", EINVAL},
      {"GetPID", [&] { return text(GetPID("no-such-program-runs-here")); }, "",
       "no running program fits the name", ESRCH},
      {"KillProcess", [&] { return integer(KillProcess("no-such-program-runs-here")); }, "-1",
       "no running program fits the name", ESRCH},
      {"RunApplication", [&] { return integer(RunApplication(missing.c_str())); }, "-1",
       missing + ": No such file or directory", ENOENT},
      {"BlowFishCrypt", [&] { return text(BlowFishCrypt(long_text.c_str(), "key")); },
       std::string(1024, ' '), "the text is longer than 504 bytes", EMSGSIZE},
      {"BlowFishDeCrypt", [&] { return text(BlowFishDeCrypt("YWJj", "key")); }, "",
       "the envelope holds no whole block", EINVAL},
      {"GetHttpString", [&] { return text(GetHttpString("no url")); }, "",
       "the URL holds a byte that must be percent-encoded (a space, say)", EINVAL},
      {"GetHttpString", [&] { return text(GetHttpString(url.c_str())); }, "",
       refused + ": Connection refused", ECONNREFUSED},
      {"DownloadHTTPFile", [&] { return integer(DownloadHTTPFile(url.c_str(), file.c_str())); },
       "-1", refused + ": Connection refused", ECONNREFUSED},
      {"eMail", [&] { return integer(eMail("a@b.c", "s", "b", "127.0.0.1", 0, "d@e.f")); }, "-1",
       "port 0 is out of range", EINVAL},
      {"GetClipText", [&] { return text(GetClipText()); }, "", kNoDisplay, ENXIO},
      {"SendClipText", [&] { return integer(SendClipText("x")); }, "-1", kNoDisplay, ENXIO},
      {"ScreenShot", [&] { return integer(ScreenShot((dir + "/s.bmp").c_str())); }, "-1",
       kNoDisplay, ENXIO},
      {"GetDeskTopDepth", [&] { return text(GetDeskTopDepth()); }, "0x0x0", kNoDisplay, ENXIO},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    EXPECT_EQ(row.run(), row.result);
    EXPECT_EQ(GetLastErrorText(), std::string(row.call) + ": " + row.reason);
    EXPECT_EQ(vondrel_last_error_code(), row.code);
    // The next call that works clears both.
    IncVar(1);
    EXPECT_STREQ(GetLastErrorText(), "");
    EXPECT_EQ(vondrel_last_error_code(), 0);
  }
  EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace
