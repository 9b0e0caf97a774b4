// SPDX-License-Identifier: MIT
// The vondrel command's progress bar and its Ctrl-C: a progress function for the library that
// draws the bytes of a long call on the terminal and cancels the call once the user asked.
#pragma once

#include <cstdint>

namespace vondrel::cli {

class ProgressBar {
 public:
  // `draw`: whether to draw (standard error is a terminal and the user did not ask for quiet).
  explicit ProgressBar(bool draw) : draw_(draw) {}

  // Before a call that reports: the first Ctrl-C from now on cancels it through the library's
  // progress function; a second one ends the command as Ctrl-C always does.
  void begin_call();
  // After it: the bar is cleared and Ctrl-C ends the command again. True when the user pressed
  // Ctrl-C during the call.
  bool end_call();
  // Takes the bar off the screen (it is drawn again at the next report).
  void clear();

  // The library's progress function; the context is the bar.
  static int report(void* context, int64_t done, int64_t total);

 private:
  void redraw(int64_t done, int64_t total);

  bool draw_;
  bool drawn_ = false;
  int64_t started_ms_ = 0;
};

}  // namespace vondrel::cli
