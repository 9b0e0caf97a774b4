// SPDX-License-Identifier: MIT
#include "platform/module.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>

namespace vondrel::platform {

namespace {

// Freed by close_modules at unload, not by a destructor: at process exit the destructors of the
// library's statics run before the unload sequence, which still closes the modules. The lock is
// held while a module loads, so two threads asking at once load it once.
std::mutex g_lock;
std::map<std::string, void*>* g_modules = nullptr;

std::map<std::string, void*>& modules() {
  if (!g_modules) g_modules = new std::map<std::string, void*>;
  return *g_modules;
}

std::string own_folder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&load_sibling_module), &info) || !info.dli_fname) return {};
  std::string path = info.dli_fname;
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

void* load_sibling_module(const char* file_name) {
  std::lock_guard lock(g_lock);
  auto& m = modules();
  if (auto it = m.find(file_name); it != m.end()) return it->second;
  // Beside the core in a build tree, in the private folder vondrel/ beside it when installed.
  std::string folder = own_folder();
  void* handle = nullptr;
  for (const char* sub : {"", "vondrel/"})
    if (!handle && !folder.empty())
      handle = dlopen((folder + sub + file_name).c_str(), RTLD_NOW | RTLD_LOCAL);
  m.emplace(file_name, handle);
  return handle;
}

void close_modules() {
  std::map<std::string, void*>* modules = nullptr;
  {
    std::lock_guard lock(g_lock);
    std::swap(modules, g_modules);
  }
  if (!modules) return;
  for (auto& [name, handle] : *modules)
    if (handle) dlclose(handle);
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
