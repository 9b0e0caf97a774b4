// SPDX-License-Identifier: MIT
// Without a desktop to show them on (no display named, a display that cannot be reached, or no
// dialog module beside the library) every dialog gives its cancel result at once, quietly.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "desktop/dialog_exports.h"
#include "desktop/xvfb_session.h"
#include "support/temp_folder.h"

namespace vondrel::test {
namespace {

namespace fs = std::filesystem;

// Points stderr at a file for the life of the object; text() is what was written meanwhile.
class CapturedStderr {
 public:
  CapturedStderr()
      : path_(fs::temp_directory_path() / ("vondrel-stderr-" + std::to_string(getpid()))) {
    saved_ = dup(2);
    int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    close(fd);
  }
  ~CapturedStderr() {
    restore();
    fs::remove(path_);
  }
  std::string text() {
    restore();
    std::ifstream in(path_);
    return {std::istreambuf_iterator<char>(in), {}};
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
  }
  fs::path path_;
  int saved_ = -1;
};

void expect_cancel_results(const DialogExports& lib, std::chrono::milliseconds limit) {
  auto timed = [&](const char* name, auto call) {
    auto start = std::chrono::steady_clock::now();
    auto result = call();
    EXPECT_LT(std::chrono::steady_clock::now() - start, limit) << name;
    return result;
  };
  CapturedStderr err;
  EXPECT_EQ(timed("About", [&] { return lib.About(); }), 0);
  for (int32_t mode : {0, 1, 2, -1})
    EXPECT_EQ(
        timed("InputBox", [&] { return std::string(lib.InputBox("T", "P", "default", mode)); }),
        "");
  EXPECT_EQ(timed("OpenDialog",
                  [&] { return std::string(lib.OpenDialog("T", "/tmp/a.txt", "Text|*.txt")); }),
            "");
  EXPECT_EQ(timed("SaveDialog", [&] { return std::string(lib.SaveDialog("T", "/tmp/a.txt", "")); }),
            "");
  EXPECT_EQ(timed("SelectPath", [&] { return std::string(lib.SelectPath("T", "/tmp/")); }), "");
  EXPECT_EQ(timed("ColorDialog", [&] { return lib.ColorDialog(); }), -1);
  EXPECT_EQ(timed("FontDialog", [&] { return std::string(lib.FontDialog("DejaVu Sans", 12)); }),
            "DejaVu Sans 0");
  EXPECT_EQ(timed("FontDialog", [&] { return std::string(lib.FontDialog(nullptr, 0)); }), " 0");
  EXPECT_EQ(err.text(), "");
}

bool gtk_loaded() {
  int found = 0;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        if (info->dlpi_name && std::string(info->dlpi_name).find("libgtk-3") != std::string::npos)
          *static_cast<int*>(data) = 1;
        return 0;
      },
      &found);
  return found != 0;
}

TEST(DialogsWithoutDesktop, NoDisplayNamed) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  DialogExports lib(VONDREL_LIBRARY);
  ASSERT_TRUE(lib.ok()) << dlerror();
  EXPECT_FALSE(gtk_loaded());  // loading the library loads no GUI library
  expect_cancel_results(lib, std::chrono::milliseconds(1000));
  EXPECT_FALSE(gtk_loaded());
}

TEST(DialogsWithoutDesktop, DisplayThatCannotBeReached) {
  unsetenv("WAYLAND_DISPLAY");
  setenv("DISPLAY", ":65000", 1);
  DialogExports lib(VONDREL_LIBRARY);
  ASSERT_TRUE(lib.ok()) << dlerror();
  // The first call loads the module and tries GTK, so it is given more than the others.
  expect_cancel_results(lib, std::chrono::milliseconds(1000));
}

TEST(DialogsWithoutDesktop, ModuleMissing) {
  XvfbSession xvfb;
  ASSERT_TRUE(xvfb.ok());
  TempFolder folder;
  fs::copy_file(fs::canonical(VONDREL_LIBRARY), folder / "libvondrel.so",
                fs::copy_options::overwrite_existing);
  {
    DialogExports lib((folder / "libvondrel.so").c_str());
    ASSERT_TRUE(lib.ok()) << dlerror();
    expect_cancel_results(lib, std::chrono::milliseconds(1000));
    EXPECT_FALSE(gtk_loaded());
  }
}

}  // namespace
}  // namespace vondrel::test
