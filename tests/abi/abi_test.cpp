// Tests of the built shared library as a host sees it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstdio>
#include <set>
#include <string>

#include "support/shell.h"

namespace {

std::set<std::string> export_list() {
  std::set<std::string> names;
#define VONDREL_EXPORT(family, name, ret, args) names.insert(#name);
#include "abi/export_list.inc"
#undef VONDREL_EXPORT
  return names;
}

std::string run(const std::string& command) { return vondrel::test::run_shell(command).out; }

TEST(SharedLibrary, ExportsOnlyTheListedNames) {
  std::set<std::string> allowed = export_list();
  ASSERT_EQ(allowed.size(), 94u);
  std::string table = run("nm -D --defined-only '" VONDREL_LIBRARY "'");
  ASSERT_FALSE(table.empty());
  std::size_t found = 0;
  for (std::size_t at = 0; at < table.size();) {
    std::size_t end = table.find('\n', at);
    std::string line = table.substr(at, end - at);
    at = end == std::string::npos ? table.size() : end + 1;
    std::size_t space = line.rfind(' ');
    if (space == std::string::npos) continue;
    std::string name = line.substr(space + 1);
    EXPECT_TRUE(allowed.count(name)) << "unexpected dynamic symbol: " << line;
    ++found;
  }
  EXPECT_GE(found, 2u);
}

TEST(SharedLibrary, SonameIsVersioned) {
  std::string dynamic = run("readelf -d '" VONDREL_LIBRARY "'");
  EXPECT_NE(dynamic.find("[libvondrel.so.1]"), std::string::npos) << dynamic;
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

}  // namespace
