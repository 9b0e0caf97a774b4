// SPDX-License-Identifier: MIT
#include "base/desktop/notice.h"

#include <string>

#include "base/desktop/desktop_backends.h"

namespace vondrel::base {

// The box lives in the GTK dialog module, loaded from here so that every family can show it
// without reaching the desktop family; without a desktop the call returns at once.
void notice_box(std::string_view title, std::string_view text) {
  const desktop::DesktopBackend* gtk = desktop::load_backend(desktop::kGtkBackend, nullptr);
  if (!gtk || !gtk->notice) return;
  std::string title_text(title), body(text);
  gtk->notice(title_text.c_str(), body.c_str(), nullptr);
}

}  // namespace vondrel::base
