// SPDX-License-Identifier: MIT
// The notice box: a modal message with one OK button, shown above the caller's focused window
// while the caller's other windows are made insensitive. Returns when the box is closed.
// Without a reachable desktop the box is skipped and the call returns at once.
#pragma once

#include <string_view>

namespace vondrel::base {

void notice_box(std::string_view title, std::string_view text);

}  // namespace vondrel::base
