// SPDX-License-Identifier: MIT
#include "desktop/screen.h"

#include <algorithm>
#include <memory>
#include <string>

#include "base/last_error.h"
#include "base/text_primitives.h"
#include "desktop/screen_bmp.h"
#include "desktop/wayland_bridge.h"
#include "platform/display_env.h"

namespace vondrel::desktop {

namespace {

DesktopRecord slot_record(const std::vector<DesktopRecord>& table, int32_t slot) {
  if (slot < 0 || static_cast<std::size_t>(slot) >= table.size()) return {0, 0, 0};
  return table[static_cast<std::size_t>(slot)];
}

std::vector<DesktopRecord> x11_desktops(const X11Entry& x11);

// The capture image a Wayland capture asks for, made once it knows the size.
struct WaylandImage {
  std::unique_ptr<CaptureImage> image;

  static unsigned char* make(void* context, int32_t width, int32_t height, std::size_t* stride) {
    auto& self = *static_cast<WaylandImage*>(context);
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

}  // namespace

std::vector<DesktopRecord> desktop_slots(std::span<const MonitorRecord> monitors) {
  if (monitors.empty()) return {};
  auto first = std::find_if(monitors.begin(), monitors.end(), [](auto& m) { return m.primary; });
  if (first == monitors.end())
    first = std::find_if(monitors.begin(), monitors.end(),
                         [](auto& m) { return m.x == 0 && m.y == 0; });
  if (first == monitors.end()) first = monitors.begin();
  std::vector<DesktopRecord> slots;
  slots.reserve(monitors.size());
  auto record = [](const MonitorRecord& m) { return DesktopRecord{m.width, m.height, m.depth}; };
  slots.push_back(record(*first));
  for (auto it = monitors.begin(); it != monitors.end(); ++it)
    if (it != first) slots.push_back(record(*it));
  return slots;
}

namespace {

std::vector<DesktopRecord> x11_desktops(const X11Entry& x11) {
  std::vector<MonitorRecord> monitors;
  MonitorSink sink{&monitors, [](void* context, const MonitorRecord& m) {
                     try {
                       static_cast<std::vector<MonitorRecord>*>(context)->push_back(m);
                     } catch (...) {
                     }
                   }};
  x11.list_monitors(&sink);
  return desktop_slots(monitors);
}

}  // namespace

std::vector<DesktopRecord> enumerate_desktops() {
  if (const WaylandEntry* wayland = wayland_module()) {
    DesktopBox box{};
    const char* why = nullptr;
    if (wayland->describe_desktop(&box, &why) == kWaylandDone)
      return {DesktopRecord{box.width, box.height, box.depth}};
  }
  const X11Entry* x11 = x11_module();
  if (!x11) return {};
  return x11_desktops(*x11);
}

void get_desktop_depth(Output& out) {
  std::vector<DesktopRecord> desktops = enumerate_desktops();
  if (desktops.empty()) {
    if (!display_configured())
      base::fail("GetDeskTopDepth", "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)",
                 ENXIO);
    else if (!x11_module())
      base::fail("GetDeskTopDepth", x11_missing_reason(), x11_missing_code());
    else
      base::fail("GetDeskTopDepth", "the display cannot be opened", ENXIO);
  }
  DesktopRecord first = slot_record(desktops, 0);
  text::decimal(first.width, out);
  out.push_back('x');
  text::decimal(first.height, out);
  out.push_back('x');
  text::decimal(first.depth, out);
}

int32_t screen_shot(std::string_view path) {
  constexpr std::string_view kExport = "ScreenShot";
  if (path.empty()) return base::fail(kExport, "no file name", EINVAL);
  // On a Wayland session the compositor's own capture comes first; X11 (Xwayland, say) is the
  // fallback, and a failure names every path that was tried.
  std::string tried;
  if (const WaylandEntry* wayland = wayland_module()) {
    WaylandImage target;
    ImageTarget sink{&target, &WaylandImage::make};
    char why[400] = "";
    if (wayland->capture_desktop(&sink, why, sizeof why) == kWaylandDone && target.image) {
      if (int error = write_bmp(path, *target.image)) return base::fail(kExport, error);
      return 0;
    }
    tried = why;
  } else if (wayland_configured()) {
    tried = wayland_missing_reason();
  }
  auto failure = [&](const std::string& x11_why, int code = base::kNoCode) {
    return base::fail(kExport, tried.empty() ? x11_why : tried + "; X11: " + x11_why, code);
  };
  const X11Entry* x11 = x11_module();
  if (!x11) return failure(x11_missing_reason(), x11_missing_code());
  std::vector<DesktopRecord> table = x11_desktops(*x11);
  DesktopRecord last = slot_record(table, static_cast<int32_t>(table.size()) - 1);
  int32_t width = last.width, height = last.height;
  if (width <= 0 || height <= 0) return failure("the display cannot be opened", ENXIO);
  CaptureImage image(width, height);
  if (!x11->capture_screen(width, height, image.rows(), image.stride()))
    return failure("the screen could not be captured");
  if (int error = write_bmp(path, image)) return base::fail(kExport, error);
  return 0;
}

}  // namespace vondrel::desktop
