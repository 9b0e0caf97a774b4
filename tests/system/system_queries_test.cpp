// SPDX-License-Identifier: MIT
#include "system/system_queries.h"

#include <gtest/gtest.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "base/call/output.h"
#include "support/shell.h"
#include "vondrel.h"

namespace {

using vondrel::Output;
using vondrel::test::shell_output;

// GetMemory hands its figure back as decimal text. std::stoull reads it at 64 bits and throws on
// text without a number, so a malformed figure fails the calling test.
uint64_t memory(int which) { return std::stoull(GetMemory(which)); }

TEST(SystemNames, ComputerAndUserNameAreTheSystemsInFull) {
  std::ifstream host_file("/proc/sys/kernel/hostname");
  std::string host;
  std::getline(host_file, host);
  EXPECT_EQ(GetComputerName(), host);
  EXPECT_EQ(GetUserName(), shell_output("id -un 2>/dev/null"));
}

TEST(SystemProcessors, OnlineProcessorsCappedAt32) {
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  // The cap applies to the processors online now: 64 online must read as 32, while 8 stay 8.
  EXPECT_EQ(GetCpuCount(), online > 32 ? 32 : online);
}

TEST(SystemMemory, FiguresAgreeWithTheKernel) {
  struct sysinfo info {};
  ASSERT_EQ(sysinfo(&info), 0);
  // The kernel counts its totals in blocks of mem_unit bytes, so each total is widened to 64 bits
  // and multiplied before it is compared.
  uint64_t unit = info.mem_unit;
  // Full 64-bit figures: a machine with more than 4 GiB shows more than 32 bits.
  EXPECT_EQ(memory(1), uint64_t{info.totalram} * unit);
  EXPECT_EQ(memory(5), uint64_t{info.totalram} * unit + uint64_t{info.totalswap} * unit);
  // Available memory moves between two reads; other programs run beside this one.
  const uint64_t slack = uint64_t{256} << 20;
  EXPECT_GT(memory(2), 0u);
  EXPECT_LE(memory(2), memory(1));
  // Figure 6 is read before or after figure 2 and may have shrunk in between. Adding the slack on
  // the left, not subtracting it on the right, keeps the unsigned arithmetic from wrapping below
  // zero.
  EXPECT_GE(memory(6) + slack, memory(2));
  EXPECT_LE(memory(6), memory(5));
  EXPECT_EQ(memory(3), (uint64_t{1} << 47) - 4096);
  EXPECT_GT(memory(4), 0u);
  EXPECT_LT(memory(4), memory(3));
  EXPECT_EQ(memory(7), static_cast<uint64_t>(sysconf(_SC_PAGESIZE)));
  // This must come before the loop below, whose rejected numbers each leave an error text behind.
  EXPECT_STREQ(GetLastErrorText(), "");
  // 0 and 8 lie just outside the range 1 to 7. A refused number also gives "0", so the error text
  // is what tells a refusal from a figure.
  for (int outside : {0, 8, -1, INT32_MIN}) {
    EXPECT_STREQ(GetMemory(outside), "0") << outside;
    EXPECT_STREQ(GetLastErrorText(), "GetMemory: no figure has that number (1 to 7)");
  }
}

TEST(SystemVersion, NoNameForLinuxAndTheTableForOthers) {
  EXPECT_STREQ(GetOsVersion(), "");
  EXPECT_EQ(vondrel::system::os_name(5), "Windows NT3.51");
  EXPECT_EQ(vondrel::system::os_name(10800), "Mac OS/X 10.8");
  EXPECT_EQ(vondrel::system::os_name(10000), "Mac OS/X 10");
  // These codes have no name. 10900 would follow 10800 by pattern, yet it must stay empty and not
  // be worked out as 10.9.
  for (int code : {0, 10, 50, 80, 200, 10900})
    EXPECT_EQ(vondrel::system::os_name(code), "") << code;
}

TEST(SystemVersion, BuildTextIsPlatformMajorMinor) {
  // The text is "4." followed by the first two numbers of the release: "6.18.44-fc-v5701" gives
  // "4.6.18". A release that lacks either number gives an empty text.
  struct Case {
    const char* release;
    const char* text;
  } cases[] = {
      {"6.1.0-18-amd64", "4.6.1"},
      {"6.18.44-fc-v5701", "4.6.18"},
      {"5.10", "4.5.10"},
      {"4.19.0", "4.4.19"},
      {"6", ""},
      {"6.", ""},
      {"", ""},
      {"x.1", ""},
  };
  for (const auto& c : cases) {
    Output out;
    vondrel::system::version_text(c.release, out);
    EXPECT_EQ(out.view(), c.text) << c.release;
  }
  utsname names{};
  ASSERT_EQ(uname(&names), 0);
  Output expected;
  vondrel::system::version_text(names.release, expected);
  // Both sides of the next comparison come from the same release, so without this check two empty
  // texts would pass as equal.
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(GetOSBuild(), expected.view());
}

// Saves and clears the locale variables; restores them afterwards.
class SystemLanguage : public ::testing::Test {
 protected:
  void SetUp() override {
    for (std::size_t i = 0; i < 3; ++i) {
      // The value is copied into a string before unsetenv, since the pointer from getenv need not
      // stay valid once the environment changes.
      if (const char* v = std::getenv(kNames[i])) saved_[i] = v;
      unsetenv(kNames[i]);
    }
  }
  void TearDown() override {
    for (std::size_t i = 0; i < 3; ++i) {
      if (saved_[i])
        setenv(kNames[i], saved_[i]->c_str(), 1);
      else
        unsetenv(kNames[i]);
    }
  }
  static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  // Matches kNames index by index. An empty optional means the variable was unset, which differs
  // from one set to an empty text, and TearDown restores each accordingly.
  std::optional<std::string> saved_[3];
};

TEST_F(SystemLanguage, LocaleNamesMapThroughTheTable) {
  struct Case {
    const char* locale;
    const char* name;
  } cases[] = {
      {"en_US.UTF-8", "LANG_ENGLISH"},
      {"en_GB", "LANG_ENGLISH"},
      {"af_ZA.UTF-8", "LANG_AFRIKAANS"},
      {"fr_FR@euro", "LANG_FRENCH"},
      {"zh_CN.GB2312", "LANG_CHINESE"},
      {"gsw_CH", "LANG_ALSATIAN"},
      {"EN_us", "LANG_ENGLISH"},
      {"sl_SI.UTF-8", ""},
      {"C", ""},
      {"C.UTF-8", ""},
      {"POSIX", ""},
      {"e", ""},
  };
  // LANG alone decides here because SetUp has cleared the two variables that rank above it.
  for (const auto& c : cases) {
    setenv("LANG", c.locale, 1);
    EXPECT_STREQ(DefaultLanguage(), c.name) << c.locale;
  }
  unsetenv("LANG");
  EXPECT_STREQ(DefaultLanguage(), "");
}

TEST_F(SystemLanguage, LcAllThenLcMessagesThenLang) {
  // Each variable names a different language, so the answer shows which one was used. They are
  // then taken away from the highest rank down.
  setenv("LANG", "fr_FR.UTF-8", 1);
  setenv("LC_MESSAGES", "ar_EG.UTF-8", 1);
  setenv("LC_ALL", "bn_IN", 1);
  EXPECT_STREQ(DefaultLanguage(), "LANG_BENGALI");
  setenv("LC_ALL", "", 1);  // an empty variable is not set
  EXPECT_STREQ(DefaultLanguage(), "LANG_ARABIC");
  unsetenv("LC_MESSAGES");
  EXPECT_STREQ(DefaultLanguage(), "LANG_FRENCH");
}

TEST(SystemPrinters, AlwaysEmpty) { EXPECT_STREQ(ListPrinters(), ""); }

}  // namespace
