#include "desktop/screen.h"

#include <algorithm>

#include "base/last_error.h"
#include "base/text_primitives.h"
#include "desktop/screen_bmp.h"

namespace vondrel::desktop {

namespace {

std::vector<DesktopRecord>& desktop_table() {
  static std::vector<DesktopRecord> table;
  return table;
}

const DesktopRecord* slot_record(int32_t slot) {
  auto& table = desktop_table();
  if (slot < 0 || static_cast<std::size_t>(slot) >= table.size()) return nullptr;
  return &table[static_cast<std::size_t>(slot)];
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

int32_t enumerate_desktops() {
  auto& table = desktop_table();
  table.clear();
  const X11Entry* x11 = x11_module();
  if (!x11) return 0;
  std::vector<MonitorRecord> monitors;
  MonitorSink sink{&monitors, [](void* context, const MonitorRecord& m) {
                     try {
                       static_cast<std::vector<MonitorRecord>*>(context)->push_back(m);
                     } catch (...) {
                     }
                   }};
  x11->list_monitors(&sink);
  table = desktop_slots(monitors);
  return static_cast<int32_t>(table.size());
}

int32_t desktop_width(int32_t slot) {
  const DesktopRecord* r = slot_record(slot);
  return r ? r->width : 0;
}

int32_t desktop_height(int32_t slot) {
  const DesktopRecord* r = slot_record(slot);
  return r ? r->height : 0;
}

int32_t desktop_depth(int32_t slot) {
  const DesktopRecord* r = slot_record(slot);
  return r ? r->depth : 0;
}

void get_desktop_depth(Output& out) {
  enumerate_desktops();
  text::decimal(desktop_width(0), out);
  out.push_back('x');
  text::decimal(desktop_height(0), out);
  out.push_back('x');
  text::decimal(desktop_depth(0), out);
}

int32_t screen_shot(std::string_view path) {
  constexpr std::string_view kExport = "ScreenShot";
  if (path.empty()) return base::fail(kExport, "no file name");
  const X11Entry* x11 = x11_module();
  if (!x11) return base::fail(kExport, x11_missing_reason());
  int32_t last = enumerate_desktops() - 1;
  int32_t width = desktop_width(last), height = desktop_height(last);
  if (width <= 0 || height <= 0) return base::fail(kExport, "the display cannot be opened");
  CaptureImage image(width, height);
  if (!x11->capture_screen(width, height, image.rows(), image.stride()))
    return base::fail(kExport, "the screen could not be captured");
  if (int error = write_bmp(path, image)) return base::fail(kExport, base::error_text(error));
  return 0;
}

}  // namespace vondrel::desktop
