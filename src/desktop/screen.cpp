#include "desktop/screen.h"

#include <algorithm>

#include "base/last_error.h"
#include "base/text_primitives.h"
#include "desktop/screen_bmp.h"

namespace vondrel::desktop {

namespace {

DesktopRecord slot_record(const std::vector<DesktopRecord>& table, int32_t slot) {
  if (slot < 0 || static_cast<std::size_t>(slot) >= table.size()) return {0, 0, 0};
  return table[static_cast<std::size_t>(slot)];
}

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

std::vector<DesktopRecord> enumerate_desktops() {
  const X11Entry* x11 = x11_module();
  if (!x11) return {};
  std::vector<MonitorRecord> monitors;
  MonitorSink sink{&monitors, [](void* context, const MonitorRecord& m) {
                     try {
                       static_cast<std::vector<MonitorRecord>*>(context)->push_back(m);
                     } catch (...) {
                     }
                   }};
  x11->list_monitors(&sink);
  return desktop_slots(monitors);
}

void get_desktop_depth(Output& out) {
  DesktopRecord first = slot_record(enumerate_desktops(), 0);
  text::decimal(first.width, out);
  out.push_back('x');
  text::decimal(first.height, out);
  out.push_back('x');
  text::decimal(first.depth, out);
}

int32_t screen_shot(std::string_view path) {
  constexpr std::string_view kExport = "ScreenShot";
  if (path.empty()) return base::fail(kExport, "no file name");
  const X11Entry* x11 = x11_module();
  if (!x11) return base::fail(kExport, x11_missing_reason());
  std::vector<DesktopRecord> table = enumerate_desktops();
  DesktopRecord last = slot_record(table, static_cast<int32_t>(table.size()) - 1);
  int32_t width = last.width, height = last.height;
  if (width <= 0 || height <= 0) return base::fail(kExport, "the display cannot be opened");
  CaptureImage image(width, height);
  if (!x11->capture_screen(width, height, image.rows(), image.stride()))
    return base::fail(kExport, "the screen could not be captured");
  if (int error = write_bmp(path, image)) return base::fail(kExport, base::error_text(error));
  return 0;
}

}  // namespace vondrel::desktop
