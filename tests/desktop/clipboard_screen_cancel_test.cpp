// SPDX-License-Identifier: MIT
// Without a desktop, or without the module, every clipboard and screen export gives its cancel
// result at once.
#include <gtest/gtest.h>
#include <link.h>

#include "desktop/clipboard_screen_support.h"
#include "desktop/xvfb_session.h"
#include "support/environment_variable.h"

namespace vondrel::test {
namespace {

namespace fs = std::filesystem;

// Calls every export and checks its cancel result (a failure with a reason for all but
// ClearClip), that each returned within a second (no wait for a server that will not answer; the
// bound is loose because the machine may be loaded), and that none wrote to standard error.
void expect_cancel_results(DesktopExports& lib, const fs::path& folder) {
  auto timed = [](auto call) {
    auto start = std::chrono::steady_clock::now();
    auto result = call();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    return result;
  };
  fs::path errors = folder / "stderr";
  fflush(stderr);
  int saved = dup(2), file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(file, 2);
  EXPECT_EQ(timed([&] { return lib.ClearClip(); }), 0);
  EXPECT_EQ(timed([&] { return std::string(lib.GetClipText()); }), "");
  EXPECT_EQ(std::string(lib.GetLastErrorText()).rfind("GetClipText: ", 0), 0u)
      << lib.GetLastErrorText();
  EXPECT_EQ(timed([&] { return lib.SendClipText("text"); }), -1);
  EXPECT_EQ(std::string(lib.GetLastErrorText()).rfind("SendClipText: ", 0), 0u);
  EXPECT_EQ(timed([&] { return lib.ScreenShot((folder / "screen.bmp").c_str()); }), -1);
  EXPECT_EQ(std::string(lib.GetLastErrorText()).rfind("ScreenShot: ", 0), 0u)
      << lib.GetLastErrorText();
  EXPECT_EQ(timed([&] { return std::string(lib.GetDeskTopDepth()); }), "0x0x0");
  dup2(saved, 2);
  close(saved);
  close(file);
  EXPECT_FALSE(fs::exists(folder / "screen.bmp"));
  EXPECT_EQ(read_file(errors), "");
}

// An authority file for the server with one MIT-MAGIC-COOKIE-1, which clients without it lack.
void write_server_authority(const fs::path& path) {
  std::string entry = "\xFF\xFF";  // any family; address and display number empty
  auto field = [&](const std::string& bytes) {
    entry += static_cast<char>(bytes.size() >> 8);
    entry += static_cast<char>(bytes.size() & 0xFF);
    entry += bytes;
  };
  field("");
  field("");
  field("MIT-MAGIC-COOKIE-1");
  field("0123456789abcdef");
  std::ofstream(path, std::ios::binary) << entry;
}

TEST(DesktopCancel, WithoutAReachableDisplay) {
  EnvironmentVariable display("DISPLAY"), wayland("WAYLAND_DISPLAY"), authority("XAUTHORITY");
  TempFolder folder;
  write_server_authority(folder / "server-authority");
  XvfbSession refusing("64x48x24", {"-auth", folder / "server-authority"});
  ASSERT_TRUE(refusing.ok());
  struct Case {
    const char* name;
    const char* display;
    const char* wayland;
  } cases[] = {
      {"nothing set", nullptr, nullptr},
      {"no server behind DISPLAY", ":65000", nullptr},
      {"a server that refuses us", refusing.display().c_str(), nullptr},
      {"only a Wayland display", nullptr, "wayland-65000"},
  };
  setenv("XAUTHORITY", (folder / "none").c_str(), 1);
  DesktopExports lib;
  ASSERT_TRUE(lib.ok());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.display ? setenv("DISPLAY", c.display, 1) : unsetenv("DISPLAY");
    c.wayland ? setenv("WAYLAND_DISPLAY", c.wayland, 1) : unsetenv("WAYLAND_DISPLAY");
    expect_cancel_results(lib, folder.path());
  }
}

TEST(DesktopCancel, WithoutTheModuleOrTheOwnerProgram) {
  XvfbSession xvfb("64x48x24");
  ASSERT_TRUE(xvfb.ok());
  fs::path built = fs::path(VONDREL_LIBRARY).parent_path();
  TempFolder without_module, without_owner;
  fs::copy_file(VONDREL_LIBRARY, without_module / "libvondrel.so");
  fs::copy_file(VONDREL_LIBRARY, without_owner / "libvondrel.so");
  fs::copy_file(built / "libvondrel-x11.so", without_owner / "libvondrel-x11.so");

  DesktopExports no_module((without_module / "libvondrel.so").c_str());
  ASSERT_TRUE(no_module.ok()) << dlerror();
  expect_cancel_results(no_module, without_module.path());

  // The screen still works; the clipboard is left alone.
  DesktopExports no_owner((without_owner / "libvondrel.so").c_str());
  ASSERT_TRUE(no_owner.ok()) << dlerror();
  EXPECT_EQ(std::string(no_owner.GetDeskTopDepth()), "64x48x24");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(no_owner.SendClipText("text"), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_STREQ(no_owner.GetLastErrorText(),
               "SendClipText: X11: the clipboard owner program is missing");
  EXPECT_STREQ(no_owner.GetClipText(), "");
}

// The vondrel command of the build tree loads the library through a link beside itself; the
// library still finds the modules beside its own file.
TEST(DesktopModule, TheCommandOfTheBuildTreeFindsTheModules) {
  XvfbSession xvfb("64x48x24");
  ASSERT_TRUE(xvfb.ok());
  EXPECT_EQ(run({VONDREL_CLI, "GetDeskTopDepth", "+", "GetLastErrorText"}).out, "64x48x24\n\n");
}

bool loaded(const char* part) {
  struct Search {
    const char* part;
    bool found;
  } search{part, false};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        if (info->dlpi_name && std::strstr(info->dlpi_name, s->part)) s->found = true;
        return 0;
      },
      &search);
  return search.found;
}

TEST(DesktopModule, ExportsOnlyItsEntryAndLoadsNoToolkit) {
  fs::path module = fs::path(VONDREL_LIBRARY).parent_path() / "libvondrel-x11.so";
  RunResult symbols = run({"nm", "-D", "--defined-only", module.string()});
  ASSERT_EQ(symbols.status, 0);
  std::istringstream lines(symbols.out);
  std::vector<std::string> names;
  for (std::string line; std::getline(lines, line);) {
    std::string name = line.substr(line.rfind(' ') + 1);
    if (name != "__bss_start" && name != "_edata" && name != "_end") names.push_back(name);
  }
  EXPECT_EQ(names, std::vector<std::string>{"vondrel_x11_backend"});

  // What loading the module brings along shows only in a process that has not loaded it yet:
  // when an earlier test here has, the check runs again in a fresh copy of this program.
  if (loaded("libvondrel-x11")) {
    auto self = fs::read_symlink("/proc/self/exe");
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    EXPECT_EQ(run({self.string(), "--gtest_filter=DesktopModule." + name}).status, 0);
    return;
  }
  XvfbSession xvfb("64x48x24");
  ASSERT_TRUE(xvfb.ok());
  DesktopExports lib;
  EXPECT_EQ(std::string(lib.GetDeskTopDepth()), "64x48x24");
  EXPECT_TRUE(loaded("libvondrel-x11"));
  EXPECT_FALSE(loaded("libgtk"));
  EXPECT_FALSE(loaded("libgdk"));
}

}  // namespace
}  // namespace vondrel::test
