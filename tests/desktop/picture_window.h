// SPDX-License-Identifier: MIT
// The picture that picture_window.py shows full screen, as the tests' reference.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "desktop/bmp_file.h"
#include "desktop/desktop_session.h"

namespace vondrel::test {

// The colour of pixel (x, y) of the picture on a screen of width x height.
inline Rgb picture_pixel(int x, int y, int width, int height) {
  if (x >= 10 && x < 50 && y >= 10 && y < 40) return {0xFF, 0x00, 0xFF};
  bool right = x >= width / 2, bottom = y >= height / 2;
  if (!bottom) return right ? Rgb{0x20, 0xA0, 0x40} : Rgb{0xC0, 0x10, 0x20};
  return right ? Rgb{0xF0, 0xD0, 0x10} : Rgb{0x30, 0x50, 0xE0};
}

// How many pixels of the capture differ from the picture; all of them when the sizes differ.
inline int pixels_unlike_picture(const Bmp& bmp, int width, int height) {
  if (bmp.width != width || bmp.height != height) return width * height;
  int differing = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (!(bmp.at(x, y) == picture_pixel(x, y, width, height))) ++differing;
  return differing;
}

// Whether the file is a capture of the picture at the centres of its quarters: a cheap look, for
// waiting until the window is on screen.
inline bool shows_picture(const std::string& path, int width, int height) {
  std::string b;
  try {
    b = read_file(path);
  } catch (const std::ios_base::failure&) {
    return false;
  }
  std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  if (b.size() != 54 + stride * static_cast<std::size_t>(height)) return false;
  for (int y : {height / 4, height * 3 / 4})
    for (int x : {width / 4, width * 3 / 4}) {
      std::size_t o =
          54 + static_cast<std::size_t>(height - 1 - y) * stride + static_cast<std::size_t>(x) * 3;
      Rgb want = picture_pixel(x, y, width, height);
      if (static_cast<uint8_t>(b[o + 2]) != want.r || static_cast<uint8_t>(b[o + 1]) != want.g ||
          static_cast<uint8_t>(b[o]) != want.b)
        return false;
    }
  return true;
}

// Shows the picture full screen through GTK on `backend` ("wayland" or "x11") in the session,
// and waits until ScreenShot into `file` shows it.
inline ::testing::AssertionResult show_picture(DesktopSession& session, const std::string& backend,
                                               const std::string& file, int width, int height) {
  // The session's user may not read the source tree (a root's home folder is 0700), so the
  // script runs from the session's own folder. No accessibility bus runs in the session; GTK's
  // bridge to it would only warn into the log.
  const std::string script = session.folder() + "/picture_window.py";
  std::filesystem::copy_file(std::string(VONDREL_SOURCE_DIR) + "/tests/desktop/picture_window.py",
                             script, std::filesystem::copy_options::overwrite_existing);
  session.start({VONDREL_PYTHON, script}, "picture.log",
                {"GDK_BACKEND=" + backend, "NO_AT_BRIDGE=1"});
  auto shown = [&] {
    const std::string log = session.log("picture.log");
    return log.rfind("shown", 0) == 0 || log.find("\nshown") != std::string::npos;
  };
  if (!wait_until(shown, std::chrono::seconds(30)))
    return ::testing::AssertionFailure()
           << "the picture was not shown: " << session.log("picture.log");
  if (!wait_until(
          [&] {
            session.vondrel({"ScreenShot", file});
            return shows_picture(file, width, height);
          },
          std::chrono::seconds(30)))
    return ::testing::AssertionFailure() << session.vondrel({"ScreenShot", file}).out;
  return ::testing::AssertionSuccess();
}

}  // namespace vondrel::test
