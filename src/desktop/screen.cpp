// SPDX-License-Identifier: MIT
#include "desktop/screen.h"

#include <algorithm>
#include <memory>
#include <string>

#include "base/call/last_error.h"
#include "base/desktop/desktop_backends.h"
#include "base/text/text_primitives.h"
#include "desktop/screen_bmp.h"

namespace vondrel::desktop {

namespace {

// A slot outside the table gives a record of zeros, so callers may pass slot 0 or size - 1 of an
// empty table without a check of their own.
DesktopRecord slot_record(const std::vector<DesktopRecord>& table, int32_t slot) {
  if (slot < 0 || static_cast<std::size_t>(slot) >= table.size()) return {0, 0, 0};
  return table[static_cast<std::size_t>(slot)];
}

// The capture image a backend asks for, made once it knows the size.
struct BackendImage {
  std::unique_ptr<CaptureImage> image;

  static unsigned char* make(void* context, int32_t width, int32_t height, std::size_t* stride) {
    auto& self = *static_cast<BackendImage*>(context);
    if (width <= 0 || height <= 0) return nullptr;
    try {
      self.image = std::make_unique<CaptureImage>(width, height);
    } catch (...) {
      self.image.reset();
      return nullptr;
    }
    *stride = self.image->stride();
    return self.image->rows();
  }
};

// The desktop table comes from the compositor on a Wayland session, else from the X server.
constexpr BackendOrder kDesktopOrder = {&kWaylandBackend, &kX11Backend};

// A capture tries KWin's own interface first (KDE Plasma, whose portal cannot take a screenshot
// without asking), then the screenshot portal (GNOME, and others that offer it, for X11 programs
// in a Wayland session too), then the compositor's capture protocol, then the X server.
constexpr BackendOrder kCaptureOrder = {&kKWinBackend, &kPortalBackend, &kWaylandBackend,
                                        &kX11Backend};

// The desktop table of the first backend of `order` that lists monitors; `tried` says why the
// others did not.
std::vector<DesktopRecord> desktops_of(BackendOrder order, std::string& tried) {
  std::vector<MonitorRecord> monitors;
  MonitorSink sink{&monitors, [](void* context, const MonitorRecord& m) {
                     try {
                       static_cast<std::vector<MonitorRecord>*>(context)->push_back(m);
                     } catch (...) {
                     }
                   }};
  try_backends(
      order, false,
      [&](const DesktopBackend& b, Reason* why) {
        if (!b.list_monitors) return int32_t{kBackendUnavailable};
        monitors.clear();
        int32_t outcome = b.list_monitors(&sink, why);
        if (outcome == kBackendDone && monitors.empty()) {
          set_reason(why, "the desktop shows no monitor");
          return int32_t{kBackendFailed};
        }
        return outcome;
      },
      tried);
  return desktop_slots(monitors);
}

}  // namespace

std::vector<DesktopRecord> enumerate_desktops() {
  std::string tried;
  return desktops_of(kDesktopOrder, tried);
}

void get_desktop_depth(Output& out) {
  std::string tried;
  std::vector<DesktopRecord> table = desktops_of(kDesktopOrder, tried);
  if (table.empty())
    base::fail("GetDeskTopDepth", tried, backend_failure_code(tried, base::kNoCode));
  DesktopRecord first = slot_record(table, 0);
  text::decimal(first.width, out);
  out.push_back('x');
  text::decimal(first.height, out);
  out.push_back('x');
  text::decimal(first.depth, out);
}

int32_t screen_shot(std::string_view path) {
  constexpr std::string_view kExport = "ScreenShot";
  if (path.empty()) return base::fail(kExport, "no file name", EINVAL);
  BackendImage target;
  ImageTarget sink{&target, &BackendImage::make};
  std::string tried;
  int32_t outcome = try_backends(
      kCaptureOrder, false,
      [&](const DesktopBackend& b, Reason* why) {
        if (!b.capture_screen) return int32_t{kBackendUnavailable};
        target.image.reset();
        int32_t outcome = b.capture_screen(&sink, why);
        if (outcome == kBackendDone && !target.image) {
          set_reason(why, "no image came back");
          return int32_t{kBackendFailed};
        }
        return outcome;
      },
      tried);
  if (outcome != kBackendDone)
    return base::fail(kExport, tried, backend_failure_code(tried, base::kNoCode));
  if (int error = write_bmp(path, *target.image)) return base::fail(kExport, error);
  return 0;
}

}  // namespace vondrel::desktop
