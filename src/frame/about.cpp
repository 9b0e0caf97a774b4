/*
 * Hands two settings to notice_box and returns 0 whatever the box did.
 */
#include "frame/about.h"

#include "frame/notice.h"
#include "frame/settings.h"

namespace vondrel::frame {

int32_t about() {
  notice_box(settings::kAboutTitle, settings::kWebPage);
  return 0;
}

}  // namespace vondrel::frame
