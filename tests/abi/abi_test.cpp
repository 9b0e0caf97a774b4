// SPDX-License-Identifier: MIT
// Tests of the built shared library as a host sees it.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstdio>
#include <latch>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/shell.h"

namespace {

std::set<std::string> export_list() {
  std::set<std::string> names;
#define VONDREL_EXPORT(family, name, ret, args) names.insert(#name);
#include "abi/export_list.inc"
#undef VONDREL_EXPORT
  return names;
}

const std::set<std::string> kPrefixedOnly = {"vondrel_version", "vondrel_result_length",
                                             "vondrel_last_error_code", "vondrel_set_progress"};
const std::set<std::string> kNewIn1_1 = {"vondrel_result_length", "vondrel_last_error_code",
                                         "vondrel_set_progress"};

std::string run(const std::string& command) { return vondrel::test::run_shell(command).out; }

// The dynamic symbol table holds every listed name and its prefixed twin (the same address: one
// function), the functions with only a prefixed name and the version nodes, each function in the
// node of the release that brought it (the functions of 1.1 in VONDREL_1.1, every other one in
// VONDREL_1.0), and nothing else. A version script that names a symbol the library does not
// define still links, so the table is read rather than trusted.
TEST(SharedLibrary, ExportsExactlyTheListedFunctionsUnderBothNamesInTheirVersion) {
  const std::set<std::string> listed = export_list();
  ASSERT_EQ(listed.size(), 94u);
  vondrel::test::ShellRun nm =
      vondrel::test::run_shell("nm -D --defined-only '" VONDREL_LIBRARY "'");
  ASSERT_EQ(nm.status, 0);
  std::map<std::string, std::string> functions;  // name: address
  std::istringstream lines(nm.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string address, type, symbol;
    if (!(fields >> address >> type >> symbol)) continue;
    if ((symbol == "VONDREL_1.0" || symbol == "VONDREL_1.1") && type == "A") continue;  // nodes
    std::size_t at = symbol.find("@@");
    std::string name = symbol.substr(0, at);
    EXPECT_EQ(at == std::string::npos ? "" : symbol.substr(at),
              kNewIn1_1.count(name) ? "@@VONDREL_1.1" : "@@VONDREL_1.0")
        << line;
    bool known = listed.count(name) || kPrefixedOnly.count(name) ||
                 (name.rfind("vondrel_", 0) == 0 && listed.count(name.substr(8)));
    EXPECT_TRUE(known) << "unexpected dynamic symbol: " << line;
    if (type == "T") functions[name] = address;
  }
  for (const std::string& name : kPrefixedOnly) EXPECT_TRUE(functions.count(name)) << name;
  for (const std::string& name : listed) {
    EXPECT_TRUE(functions.count(name)) << name << " is not a function the library exports";
    EXPECT_EQ(functions["vondrel_" + name], functions[name]) << "vondrel_" << name;
  }
}

// The prefixed library is the same code with only the names a program that also uses OpenSSL
// can link without a clash: every vondrel_ name of the main library, nothing else.
TEST(SharedLibrary, PrefixedLibraryExportsOnlyThePrefixedNames) {
  auto names_of = [](const char* library) {
    std::set<std::string> names;
    std::istringstream lines(run(std::string("nm -D --defined-only '") + library + "'"));
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      std::string address, type, symbol;
      if (fields >> address >> type >> symbol) names.insert(symbol);
    }
    return names;
  };
  std::set<std::string> main_names = names_of(VONDREL_LIBRARY), prefixed_names;
  for (const std::string& name : main_names)
    if (name.rfind("vondrel_", 0) == 0 || name.rfind("VONDREL_", 0) == 0)
      prefixed_names.insert(name);
  EXPECT_GT(prefixed_names.size(), 94u);
  EXPECT_EQ(names_of(VONDREL_PREFIXED_LIBRARY), prefixed_names);
  EXPECT_NE(run("readelf -d '" VONDREL_PREFIXED_LIBRARY "'").find("[libvondrel-prefixed.so.1]"),
            std::string::npos);
}

TEST(SharedLibrary, SonameIsVersioned) {
  std::string dynamic = run("readelf -d '" VONDREL_LIBRARY "'");
  EXPECT_NE(dynamic.find("[libvondrel.so.1]"), std::string::npos) << dynamic;
}

// The library uses no static TLS, so a host with none to spare loads it: the tunables leave the
// surplus of static TLS at its least (144 bytes).
TEST(SharedLibrary, LoadsIntoAHostWithoutStaticTlsToSpare) {
  EXPECT_EQ(run("readelf -d '" VONDREL_LIBRARY "' | grep -c STATIC_TLS"), "0\n");
  vondrel::test::ShellRun r = vondrel::test::run_shell(
      "GLIBC_TUNABLES=glibc.rtld.optional_static_tls=0:glibc.rtld.nns=1 " VONDREL_EMULATOR
      " '" VONDREL_CLI "' IncVar 41 + ReverseStr abc 2>&1");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "42\ncba\n");
}

// The loader places the thread-locals of a library loaded later in the room it keeps for them
// (512 bytes unless tuned), and there every read of one costs a load; past that room each read
// takes the loader's slow lookup, which made every export call 15 % slower. Per-thread state of
// any size lives in a base::PerThread block, so the library takes a small share of that room.
TEST(SharedLibrary, ThreadLocalsTakeASmallShareOfTheLoadersRoom) {
  void* lib = dlopen(VONDREL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  std::size_t tls = 0;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        std::string name = info->dlpi_name ? info->dlpi_name : "";
        if (name != VONDREL_LIBRARY) return 0;
        for (int i = 0; i < info->dlpi_phnum; ++i)
          if (info->dlpi_phdr[i].p_type == PT_TLS)
            *static_cast<std::size_t*>(data) = info->dlpi_phdr[i].p_memsz;
        return 1;
      },
      &tls);
  dlclose(lib);
  EXPECT_GT(tls, 0u);
  EXPECT_LE(tls, 128u);
}

bool gui_library_loaded() {
  bool found = false;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        std::string name = info->dlpi_name ? info->dlpi_name : "";
        for (const char* gui : {"libgtk", "libgdk", "libX11", "libxcb.so", "libglib"})
          if (name.find(gui) != std::string::npos) *static_cast<bool*>(data) = true;
        return 0;
      },
      &found);
  return found;
}

TEST(SharedLibrary, LoadsWithoutAnyGuiLibraryAndCallsByName) {
  ASSERT_FALSE(gui_library_loaded());
  void* lib = dlopen(VONDREL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  EXPECT_FALSE(gui_library_loaded());
  auto inc = reinterpret_cast<int32_t (*)(int32_t)>(dlsym(lib, "IncVar"));
  ASSERT_NE(inc, nullptr);
  EXPECT_EQ(inc(2147483647), -2147483647 - 1);
  EXPECT_EQ(inc(-1), 0);
  EXPECT_EQ(dlclose(lib), 0);
}

int entries_of(const char* folder) {
  int n = 0;
  if (DIR* d = opendir(folder)) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

// Threads that called and ended, and threads that called and still run, leave nothing behind
// once the library is closed: it is really unloaded (no thread-exit handler keeps it), and the
// descriptors and threads are as before. The sanitizer build's leak check covers their areas.
TEST(SharedLibrary, UnloadsWhileThreadsThatCalledItStillRun) {
  // A thread started and ended first, so that a runtime that starts a helper thread with the
  // process's second thread (ThreadSanitizer's) has done so before the count.
  std::thread([] {}).join();
  const int fds_before = entries_of("/proc/self/fd");
  const int threads_before = entries_of("/proc/self/task");
  void* lib = dlopen(VONDREL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto reverse = reinterpret_cast<const char* (*)(const char*)>(dlsym(lib, "ReverseStr"));
  ASSERT_NE(reverse, nullptr);
  for (int i = 0; i < 4; ++i) std::thread([&] { reverse("ended"); }).join();
  constexpr int kRunning = 3;
  std::latch called(kRunning), closed(1);
  std::vector<std::thread> running;
  for (int i = 0; i < kRunning; ++i) {
    running.emplace_back([&] {
      EXPECT_STREQ(reverse("running"), "gninnur");
      called.count_down();
      closed.wait();
    });
  }
  called.wait();
  ASSERT_EQ(dlclose(lib), 0);
  EXPECT_EQ(dlopen(VONDREL_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr);
  closed.count_down();
  for (auto& t : running) t.join();
  EXPECT_EQ(entries_of("/proc/self/fd"), fds_before);
  EXPECT_EQ(entries_of("/proc/self/task"), threads_before);
}

}  // namespace
