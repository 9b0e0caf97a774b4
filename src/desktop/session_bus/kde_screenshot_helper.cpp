// SPDX-License-Identifier: MIT
// vondrel-kde-screenshot: takes KWin's image of the whole workspace through its screenshot
// interface (org.kde.KWin.ScreenShot2) and writes it to standard output for the library.
//
// KWin serves that interface only to programs whose desktop entry lists it under
// X-KDE-DBUS-Restricted-Interfaces, matched by the path of the calling program, so the library
// cannot call it itself: this program is installed with a desktop entry of its own and started
// by the library's session bus module.
//
// Output, one of:
//   "image <width> <height>\n" and then width x height pixels of three bytes (blue, green, red),
//   the top row first, rows without padding;
//   "unavailable <why>\n" when the session bus has no KWin screenshot interface;
//   "failed <why>\n" otherwise.
#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "desktop/session_bus/session_bus.h"

namespace vondrel::desktop::session_bus {
namespace {

// How long KWin may take to render and hand over the workspace.
constexpr int kCaptureTimeoutMs = 10000;

// QImage's format numbers that KWin hands over: 32 bits per pixel, the blue byte first or the
// red byte first in memory.
bool blue_first(uint32_t format) { return format >= 4 && format <= 6; }   // (A)RGB32
bool red_first(uint32_t format) { return format >= 16 && format <= 18; }  // RGBX/RGBA8888

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool read_all(int fd, unsigned char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void release_fd_list(GUnixFDList* list) { g_object_unref(list); }

int answer(const std::string& line) {
  std::string text = line + "\n";
  return write_all(1, text.data(), text.size()) ? 0 : 1;
}

struct Capture {
  uint32_t width = 0, height = 0, stride = 0, format = 0;
  std::string type;
};

// Asks KWin for the workspace at its logical size, without the cursor; KWin writes the pixels
// to `pipe_write` (which the call takes over and closes) once it has answered.
bool ask_kwin(GDBusConnection* bus, int pipe_write, Capture& capture, std::string& why,
              bool& unavailable) {
  // The list owns the write end from here on and closes it when it goes.
  Held<GUnixFDList, release_fd_list> fds{g_unix_fd_list_new_from_array(&pipe_write, 1)};
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "include-cursor", g_variant_new_boolean(FALSE));
  g_variant_builder_add(&options, "{sv}", "native-resolution", g_variant_new_boolean(FALSE));
  HeldError error;
  HeldVariant reply{g_dbus_connection_call_with_unix_fd_list_sync(
      bus, "org.kde.KWin", "/org/kde/KWin/ScreenShot2", kKWinScreenshotInterface,
      "CaptureWorkspace", g_variant_new("(a{sv}h)", &options, 0), G_VARIANT_TYPE("(a{sv})"),
      G_DBUS_CALL_FLAGS_NONE, kCaptureTimeoutMs, fds.p, nullptr, nullptr, &error.p)};
  if (!reply.p) {
    unavailable =
        error.p && (g_error_matches(error.p, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                    g_error_matches(error.p, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
                    g_error_matches(error.p, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT));
    Held<char, release_text> remote{error.p ? g_dbus_error_get_remote_error(error.p) : nullptr};
    if (remote.p && std::string(remote.p).find("NoAuthorized") != std::string::npos)
      why = std::string("not allowed, since KWin finds no desktop entry ") + kKdeScreenshotProgram +
            ".desktop in the applications folders of XDG_DATA_DIRS naming this helper";
    else
      why = std::string("the screenshot interface failed: ") +
            (error.p ? error.p->message : "no answer");
    return false;
  }
  Held<GVariant, release_variant> results{g_variant_get_child_value(reply.p, 0)};
  const char* type = nullptr;
  if (g_variant_lookup(results.p, "type", "&s", &type) && type) capture.type = type;
  g_variant_lookup(results.p, "width", "u", &capture.width);
  g_variant_lookup(results.p, "height", "u", &capture.height);
  g_variant_lookup(results.p, "stride", "u", &capture.stride);
  g_variant_lookup(results.p, "format", "u", &capture.format);
  return true;
}

int run() {
  std::string why;
  Held<void, release_object> bus{connect_session_bus(why)};
  if (!bus.p) return answer("unavailable " + why);
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return answer("failed no pipe for the image");
  Capture capture;
  bool unavailable = false;
  bool asked = ask_kwin(static_cast<GDBusConnection*>(bus.p), ends[1], capture, why, unavailable);
  if (!asked) {
    ::close(ends[0]);
    return answer((unavailable ? "unavailable " : "failed ") + why);
  }
  uint32_t w = capture.width, h = capture.height;
  if (capture.type != "raw" || !(blue_first(capture.format) || red_first(capture.format)) ||
      w == 0 || h == 0 || w > kLargestImageSide || h > kLargestImageSide ||
      capture.stride < w * 4) {
    ::close(ends[0]);
    return answer("failed KWin's image is of a kind not known here (type " + capture.type +
                  ", format " + std::to_string(capture.format) + ")");
  }
  std::vector<unsigned char> pixels(std::size_t{capture.stride} * h);
  bool complete = read_all(ends[0], pixels.data(), pixels.size());
  ::close(ends[0]);
  if (!complete) return answer("failed KWin's image ended early");
  std::string header = "image " + std::to_string(w) + " " + std::to_string(h) + "\n";
  if (!write_all(1, header.data(), header.size())) return 1;
  std::vector<char> row(std::size_t{w} * 3);
  int blue = blue_first(capture.format) ? 0 : 2, red = 2 - blue;
  for (uint32_t y = 0; y < h; ++y) {
    const unsigned char* from = pixels.data() + std::size_t{y} * capture.stride;
    for (uint32_t x = 0; x < w; ++x, from += 4) {
      row[x * 3] = static_cast<char>(from[blue]);
      row[x * 3 + 1] = static_cast<char>(from[1]);
      row[x * 3 + 2] = static_cast<char>(from[red]);
    }
    if (!write_all(1, row.data(), row.size())) return 1;
  }
  return 0;
}

}  // namespace
}  // namespace vondrel::desktop::session_bus

int main() {
  try {
    return vondrel::desktop::session_bus::run();
  } catch (...) {
    return vondrel::desktop::session_bus::answer("failed out of memory");
  }
}
