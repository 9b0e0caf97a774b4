// SPDX-License-Identifier: MIT
#include "abi/about.h"

#include "abi/settings.h"
#include "base/desktop/notice.h"

namespace vondrel::abi {

// Passes the title and web page from the settings to the notice box, then returns a constant 0, so
// the result says nothing about the box.
int32_t about() {
  base::notice_box(settings::kAboutTitle, settings::kWebPage);
  return 0;
}

}  // namespace vondrel::abi
