// SPDX-License-Identifier: MIT
// Loads the library as a host does and reports, as JSON lines for bench/run:
// - the time of dlopen + dlsym of one export, and whether any GUI library came with it;
// - resident memory after 1 000 and after 10 million text-returning calls.
#include <dlfcn.h>
#include <link.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Takes the VmRSS figure, which the kernel gives in kB, from this process's status file. The
// result stays -1 if the file cannot be opened or has no such line.
long resident_kib() {
  long kib = -1;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::strncmp(line, "VmRSS:", 6) == 0) kib = std::strtol(line + 6, nullptr, 10);
    std::fclose(f);
  }
  return kib;
}

// Walks the shared objects now mapped into the process, so it must run after dlopen to see what
// the library brought with it. The whole path is searched, and an object matching two of the names
// counts twice.
int gui_libraries() {
  int n = 0;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        std::string name = info->dlpi_name ? info->dlpi_name : "";
        for (const char* gui : {"libgtk", "libgdk", "libX11", "libxcb.so", "libglib"})
          if (name.find(gui) != std::string::npos) ++*static_cast<int*>(data);
        // A nonzero return would end the walk at this object.
        return 0;
      },
      &n);
  return n;
}

}  // namespace

int main() {
  auto t0 = std::chrono::steady_clock::now();
  // RTLD_NOW binds every symbol during the load, so the measured time includes that work instead
  // of leaving it to the first calls.
  void* lib = dlopen(VONDREL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  void* fn = lib ? dlsym(lib, "ReverseStr") : nullptr;
  auto t1 = std::chrono::steady_clock::now();
  if (!fn) {
    std::fprintf(stderr, "cannot load ReverseStr\n");
    return 1;
  }
  double load_ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
  std::printf("{\"case\": \"dlopen+dlsym of the core (ms)\", \"ours\": %.3f, \"unit\": \"ms\"}\n",
              load_ms);
  std::printf(
      "{\"case\": \"GUI libraries loaded with the core\", \"ours\": %d, \"unit\": \"libs\"}\n",
      gui_libraries());

  auto reverse = reinterpret_cast<const char* (*)(const char*)>(fn);
  std::string text(100, 'x');
  // The first thousand calls make the one-time allocations, so the later difference shows only
  // what grows with the number of calls.
  for (int i = 0; i < 1000; ++i) reverse(text.c_str());
  long after_thousand = resident_kib();
  for (long i = 0; i < 10'000'000; ++i) {
    // One byte changes before each call, so successive inputs differ while the length stays 100: i
    // = 27 puts 'b' at position 27.
    text[static_cast<std::size_t>(i % 100)] = static_cast<char>('a' + i % 26);
    reverse(text.c_str());
  }
  long after_ten_million = resident_kib();
  std::printf("{\"case\": \"RSS after 1e3 calls (KiB)\", \"ours\": %ld, \"unit\": \"KiB\"}\n",
              after_thousand);
  std::printf("{\"case\": \"RSS after 1e7 calls (KiB)\", \"ours\": %ld, \"unit\": \"KiB\"}\n",
              after_ten_million);
  std::printf(
      "{\"case\": \"RSS growth 1e3 -> 1e7 calls (KiB)\", \"ours\": %ld, \"unit\": \"KiB\"}\n",
      after_ten_million - after_thousand);
  dlclose(lib);
  return 0;
}
