// SPDX-License-Identifier: MIT
#include "progress_bar.h"

#include <signal.h>
#include <time.h>

#include <csignal>
#include <cstdio>
#include <string>

namespace vondrel::cli {

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

void on_interrupt(int) { g_interrupted = 1; }

int64_t now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// "812 B", "12.3 MiB": four significant places at most, binary units.
std::string bytes_text(double n) {
  const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  while (n >= 1024 && unit < 4) {
    n /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", n, units[unit]);
  return text;
}

std::string duration_text(double seconds) {
  auto s = static_cast<long>(seconds + 0.5);
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

}  // namespace

void ProgressBar::begin_call() {
  g_interrupted = 0;
  started_ms_ = now_ms();
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  // The first Ctrl-C only asks; the handler is then reset, so the next one ends the command.
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

bool ProgressBar::end_call() {
  signal(SIGINT, SIG_DFL);
  clear();
  return g_interrupted != 0;
}

void ProgressBar::clear() {
  if (!drawn_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  drawn_ = false;
}

int ProgressBar::report(void* context, int64_t done, int64_t total) {
  auto* bar = static_cast<ProgressBar*>(context);
  if (bar->draw_) bar->redraw(done, total);
  return g_interrupted ? 1 : 0;
}

// One line, redrawn in place: "[#####.....]  12.3 MiB / 256.0 MiB  45.6 MiB/s  0:05 left", or
// the bytes and the rate alone when the total is not known.
void ProgressBar::redraw(int64_t done, int64_t total) {
  const double seconds = static_cast<double>(now_ms() - started_ms_) / 1000;
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  std::string line = "\r";
  if (total > 0) {
    constexpr int kWidth = 20;
    const int filled =
        static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * kWidth);
    line += "[" + std::string(static_cast<std::size_t>(filled), '#') +
            std::string(static_cast<std::size_t>(kWidth - filled), '.') + "]  " +
            bytes_text(static_cast<double>(done)) + " / " + bytes_text(static_cast<double>(total));
  } else {
    line += bytes_text(static_cast<double>(done));
  }
  if (rate > 0) {
    line += "  " + bytes_text(rate) + "/s";
    if (total > 0 && done < total)
      line += "  " + duration_text(static_cast<double>(total - done) / rate) + " left";
  }
  line += "\033[K";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  drawn_ = true;
}

}  // namespace vondrel::cli
