#include "frame/notice.h"

namespace vondrel::frame {

// No desktop module is part of this build yet: the box is skipped.
void notice_box(std::string_view, std::string_view) {}

}  // namespace vondrel::frame
