// SPDX-License-Identifier: MIT
#include "base/notice.h"

#include <string>

#include "base/gtk_bridge.h"

namespace vondrel::base {

// The box lives in the GTK dialog module, loaded from here so that every family can show it
// without reaching the desktop family; without a desktop the call returns at once.
void notice_box(std::string_view title, std::string_view text) {
  const desktop::GtkDialogTable* gtk = desktop::gtk_dialogs();
  if (!gtk) return;
  std::string title_text(title), body(text);
  gtk->notice(title_text.c_str(), body.c_str());
}

}  // namespace vondrel::base
