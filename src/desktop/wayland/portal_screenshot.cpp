#include "desktop/wayland/wayland_module.h"

namespace vondrel::desktop::wayland {

int32_t capture_with_portal(const ImageTarget*, std::string& why) {
  why = "not tried";
  return kWaylandUnavailable;
}

}  // namespace vondrel::desktop::wayland
