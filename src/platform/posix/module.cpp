// SPDX-License-Identifier: MIT
#include "platform/module.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

// Defined by the shared libraries alone (shared_core.cpp). A core that a program or another
// library linked in from the static library has no folder of its own it could trust: the folder
// of the program that holds it is whatever folder the program was started from, and anyone who
// can write there could plant a module. Hidden, so the link settles it and no library loaded
// later can.
extern "C" __attribute__((weak, visibility("hidden"))) const char vondrel_core_is_shared;

namespace vondrel::platform {

namespace {

struct Loaded {
  void* handle;
  std::string missing;  // why handle is null: the folders looked in and the loader's complaint
};

// Freed by close_modules at unload, not by a destructor: at process exit the destructors of the
// library's statics run before the unload sequence, which still closes the modules. The lock is
// held while a module loads, so two threads asking at once load it once.
std::mutex g_lock;
std::map<std::string, Loaded>* g_modules = nullptr;

std::map<std::string, Loaded>& modules() {
  if (!g_modules) g_modules = new std::map<std::string, Loaded>;
  return *g_modules;
}

std::string own_folder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&load_sibling_module), &info) || !info.dli_fname) return {};
  std::string path = info.dli_fname;
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The shared library: beside itself in a build tree, in the private folder vondrel/ beside it
// when installed. The static library: the module folder of its installation only.
std::vector<std::string> module_folders() {
  if (!&vondrel_core_is_shared) {
    // Only an absolute folder: a bare file name would send dlopen down the loader's search path.
    std::string folder = vondrel_installed_module_folder;
    if (folder.empty() || folder.front() != '/') return {};
    if (folder.back() != '/') folder += '/';
    return {folder};
  }
  std::string folder = own_folder();
  if (folder.empty()) return {};
  return {folder, folder + "vondrel/"};
}

Loaded load(const char* file_name) {
  std::vector<std::string> folders = module_folders();
  if (folders.empty())
    return {nullptr, std::string(file_name) +
                         " was not looked for: the module folder is not known or not absolute"};
  std::string why = std::string(file_name) + " could not be loaded from ";
  // A file that is there but cannot be loaded tells more than the folders looked in.
  std::string complaint;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (void* handle = dlopen((folders[i] + file_name).c_str(), RTLD_NOW | RTLD_LOCAL))
      return {handle, {}};
    const char* e = dlerror();
    if (e && !std::string_view(e).ends_with("No such file or directory")) complaint = e;
    why += (i ? " or " : "") + folders[i];
  }
  if (!complaint.empty()) why += " (" + complaint + ")";
  return {nullptr, why};
}

}  // namespace

void* load_sibling_module(const char* file_name) {
  std::lock_guard lock(g_lock);
  auto& m = modules();
  auto it = m.find(file_name);
  if (it == m.end()) it = m.emplace(file_name, load(file_name)).first;
  return it->second.handle;
}

std::string module_missing_reason(const char* file_name) {
  std::lock_guard lock(g_lock);
  auto& m = modules();
  auto it = m.find(file_name);
  return it == m.end() ? std::string(file_name) + " was not looked for" : it->second.missing;
}

void close_modules() {
  std::map<std::string, Loaded>* modules = nullptr;
  {
    std::lock_guard lock(g_lock);
    std::swap(modules, g_modules);
  }
  if (!modules) return;
  for (auto& [name, loaded] : *modules)
    if (loaded.handle) dlclose(loaded.handle);
  delete modules;
}

void* module_symbol(void* module, const char* name) {
  return module ? dlsym(module, name) : nullptr;
}

const void* load_module_table(const char* file_name, const char* symbol, uint32_t version,
                              const char** why) {
  void* module = load_sibling_module(file_name);
  if (!module) {
    if (why) *why = "is missing or cannot be loaded";
    return nullptr;
  }
  using Lookup = const void* (*)(uint32_t);
  auto lookup = reinterpret_cast<Lookup>(module_symbol(module, symbol));
  const void* table = lookup ? lookup(version) : nullptr;
  if (!table && why) *why = lookup ? "is of another version" : "lacks its entry table";
  return table;
}

}  // namespace vondrel::platform
