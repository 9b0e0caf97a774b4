// SPDX-License-Identifier: MIT
// Runs a shell command line and collects what it writes on its standard output.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace vondrel::test {

struct ShellRun {
  int status = -1;  // the exit status, or -1 when the command did not run or was killed
  std::string out;
};

inline ShellRun run_shell(const std::string& command) {
  ShellRun run;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return run;
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) run.out.append(buf, n);
  int status = pclose(p);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The command's output without its trailing line breaks.
inline std::string shell_output(const std::string& command) {
  std::string out = run_shell(command).out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace vondrel::test
