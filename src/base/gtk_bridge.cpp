// SPDX-License-Identifier: MIT
#include "base/gtk_bridge.h"

#include "platform/display_env.h"
#include "platform/module.h"

namespace vondrel::desktop {

const GtkDialogTable* gtk_dialogs() {
  if (!display_configured()) return nullptr;
  // load_sibling_module keeps the handle (or its absence), so only the first call touches the
  // file system.
  void* module = platform::load_sibling_module(kGtkModuleFile);
  auto entry = reinterpret_cast<GtkDialogEntry>(platform::module_symbol(module, kGtkEntrySymbol));
  if (!entry) return nullptr;
  const GtkDialogTable* table = entry();
  return table && table->version == kGtkBridgeVersion ? table : nullptr;
}

}  // namespace vondrel::desktop
