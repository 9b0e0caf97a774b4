// SPDX-License-Identifier: MIT
// vondrel: calls exports of libvondrel from the shell.
//
//   vondrel <Export> [args...] [+ <Export> [args...]]...
//
// The library is loaded the way a host loads it (dlopen) and each export is called by name with
// its arguments converted by the export's signature. Several calls separated by a lone "+" run in
// one process, so state the library keeps between calls (open archives, say) is usable.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "progress_bar.h"

namespace {

// Signature tags: the export list spells each signature as a function type of these.
struct R {};  // text result
using I = int32_t;
using F = float;
using D = double;
using T = const char*;

template <class X>
struct Returned {
  using type = X;
};
template <>
struct Returned<R> {
  using type = const char*;
};

template <class X>
constexpr const char* type_name() {
  if constexpr (std::is_same_v<X, R>)
    return "text";
  else if constexpr (std::is_same_v<X, T>)
    return "text";
  else if constexpr (std::is_same_v<X, I>)
    return "integer";
  else if constexpr (std::is_same_v<X, F>)
    return "float";
  else
    return "double";
}

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "vondrel: %s\n", message.c_str());
  std::exit(2);
}

struct Call;
using Invoker = void (*)(void* fn, const Call& call);
using Describer = std::string (*)(const char* name);

struct Export {
  const char* family;
  const char* name;
  Invoker invoke;
  void (*check)(const Call& call);
  Describer describe;
  int arity;
};

struct Call {
  const Export* exp;
  std::vector<std::string> args;
};

std::string signature(const Export& e) { return e.describe(e.name); }

template <class X>
X convert(const Call& call, std::size_t i) {
  const std::string& s = call.args[i];
  auto bad = [&](const char* what) {
    fail(std::string(call.exp->name) + ": '" + s + "' is not " + what + "; expected " +
         signature(*call.exp));
  };
  if constexpr (std::is_same_v<X, T>) {
    return s.c_str();
  } else if constexpr (std::is_same_v<X, I>) {
    std::string_view v = s;
    bool negative = !v.empty() && v[0] == '-';
    if (negative || (!v.empty() && v[0] == '+')) v.remove_prefix(1);
    int base = 10;
    if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
      base = 16;
      v.remove_prefix(2);
    }
    uint64_t u = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), u, base);
    if (v.empty() || ec != std::errc() || end != v.data() + v.size()) bad("an integer");
    // Decimal values must fit int32; hex values may be given as their 32-bit pattern. A negative
    // value of either base reaches down to INT32_MIN and no further.
    const uint64_t most = negative ? 0x80000000ull : base == 16 ? 0xFFFFFFFFull : INT32_MAX;
    if (u > most) bad("an integer in 32 bits");
    const uint32_t bits = static_cast<uint32_t>(u);
    return static_cast<int32_t>(negative ? 0u - bits : bits);
  } else {
    char* end = nullptr;
    errno = 0;
    float f = std::strtof(s.c_str(), &end);
    if (s.empty() || *end != '\0') bad("a number");
    return f;
  }
}

// The library's vondrel_result_length, so a text result with zero bytes in it (LoadFile of a
// binary file) prints whole.
std::size_t (*g_result_length)() = nullptr;

// The progress bar, cleared before a result prints where it was drawn.
vondrel::cli::ProgressBar* g_bar = nullptr;

template <class X>
void print(X value, const Call& call) {
  if (g_bar) g_bar->clear();
  if constexpr (std::is_same_v<X, const char*>) {
    // The reason lies apart from the result area that the length describes.
    bool measured = g_result_length && std::strcmp(call.exp->name, "GetLastErrorText") != 0;
    std::fwrite(value, 1, measured ? g_result_length() : std::strlen(value), stdout);
    std::fputc('\n', stdout);
  } else if constexpr (std::is_same_v<X, int32_t>) {
    std::printf("%d\n", value);
  } else {
    // The shortest text that reads back as the same value.
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    (void)ec;
    std::fwrite(buf, 1, static_cast<std::size_t>(end - buf), stdout);
    std::fputc('\n', stdout);
  }
}

template <class S>
struct Sig;
template <class Ret, class... A>
struct Sig<Ret(A...)> {
  static constexpr int arity = sizeof...(A);
  static void invoke(void* fn, const Call& call) {
    using Fn = typename Returned<Ret>::type (*)(A...);
    auto f = reinterpret_cast<Fn>(fn);
    call_with(f, call, std::index_sequence_for<A...>{});
  }
  template <class Fn, std::size_t... N>
  static void call_with(Fn f, const Call& call, std::index_sequence<N...>) {
    std::tuple<A...> values{convert<A>(call, N)...};
    print(std::apply(f, values), call);
  }
  static void check(const Call& call) { check_with(call, std::index_sequence_for<A...>{}); }
  template <std::size_t... N>
  static void check_with(const Call& call, std::index_sequence<N...>) {
    (void)call;
    ((void)convert<A>(call, N), ...);
  }
  static std::string describe(const char* name) {
    std::string s = std::string(name) + "(";
    const char* names[] = {type_name<A>()..., ""};
    for (int i = 0; i < arity; ++i) s += (i ? ", " : "") + std::string(names[i]);
    return s + ") -> " + type_name<Ret>();
  }
};

#define VONDREL_EXPORT(family, name, ret, args) \
  {#family,                                     \
   #name,                                       \
   &Sig<ret args>::invoke,                      \
   &Sig<ret args>::check,                       \
   &Sig<ret args>::describe,                    \
   Sig<ret args>::arity},
const Export kExports[] = {
#include "abi/export_list.inc"
};
#undef VONDREL_EXPORT

// The reference text of each export, read from the public header at build time.
struct ExportDoc {
  const char* name;
  const char* declaration;
  const char* brief;
  const char* details;
};
#define VONDREL_DOC(name, declaration, brief, details) {name, declaration, brief, details},
const ExportDoc kDocs[] = {
#include "export_docs.inc"
};
#undef VONDREL_DOC

const ExportDoc* find_doc(std::string_view name) {
  for (const ExportDoc& d : kDocs)
    if (name == d.name) return &d;
  return nullptr;
}

const Export* find_export(std::string_view name) {
  for (const Export& e : kExports)
    if (name == e.name) return &e;
  return nullptr;
}

// The library named by VONDREL_LIBRARY, or else the first found of: beside the command (a build
// tree), the library folder of the command's installation, the loader's search path. A library
// the variable names is the only one tried: falling back to another would run a different
// library than the caller asked for.
void* open_library() {
  if (const char* env = std::getenv("VONDREL_LIBRARY"); env && *env) {
    if (void* h = dlopen(env, RTLD_NOW | RTLD_LOCAL)) return h;
    const char* e = dlerror();
    fail(std::string("cannot load VONDREL_LIBRARY (") + (e ? e : env) + ")");
  }
  std::vector<std::string> candidates;
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    std::string dir(exe, static_cast<std::size_t>(n));
    dir.erase(dir.find_last_of('/') + 1);
    candidates.push_back(dir + VONDREL_SONAME);
    candidates.push_back(dir + VONDREL_BIN_TO_LIB "/" VONDREL_SONAME);
  }
  candidates.push_back(VONDREL_SONAME);
  for (std::string& c : candidates) {
    // The library is opened where its file lies, not through a link to it (the build tree's
    // bin/ holds one): it looks for its desktop modules in its own folder.
    if (c.find('/') != std::string::npos) {
      char real[PATH_MAX];
      if (realpath(c.c_str(), real)) c = real;
    }
    if (void* h = dlopen(c.c_str(), RTLD_NOW | RTLD_LOCAL)) return h;
  }
  const char* e = dlerror();
  fail(std::string("cannot load the library (") + (e ? e : VONDREL_SONAME) + ")");
}

void* symbol(void* lib, const char* name) {
  void* fn = dlsym(lib, name);
  if (!fn) fail(std::string("export ") + name + " is not built into this library");
  return fn;
}

// The exports that report their bytes to a progress function, the only ones Ctrl-C cancels
// rather than ends.
bool reports_progress(std::string_view name) {
  for (const char* n :
       {"DownloadHTTPFile", "GetHttpString", "FTP", "AddPackedFile", "CRC32FileName", "LoadFile",
        "SaveFile", "Movefile", "NameFile", "CountLines"})
    if (name == n) return true;
  return false;
}

void usage(FILE* to) {
  std::fputs(
      "usage: vondrel <Export> [args...] [+ <Export> [args...]]...\n"
      "       vondrel [--fail] [--quiet] <Export> [args...] [+ <Export> [args...]]...\n"
      "       vondrel --list | --help [<Export>] | --version\n"
      "\n"
      "Calls exports of libvondrel by name. Integers are decimal or 0x-hex, floats are decimal,\n"
      "texts are passed as given. A text result prints as its bytes and a newline, an integer in\n"
      "decimal, a float or double with round-trip precision. Calls separated by a lone \"+\" run\n"
      "in one process, one after the other, so state kept between calls carries over.\n"
      "Bad input, or a library that cannot be loaded, gives a one-line message and exit status 2.\n"
      "With --fail, a call that fails (it leaves a reason for GetLastErrorText) ends the run:\n"
      "the reason goes to stderr and the exit status is 1.\n"
      "Exports that move many bytes (downloads, uploads, checksums and copies of files, reading,\n"
      "writing and packing files) show a progress bar on stderr when it is a terminal, unless\n"
      "--quiet is given. Ctrl-C cancels such a call cleanly (the old file is kept): its reason\n"
      "goes to stderr and the exit status is 130; a second Ctrl-C ends the command at once.\n"
      "--version prints the version of the library loaded.\n",
      to);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    usage(stderr);
    return 2;
  }
  std::string_view first = argv[1];
  if (first == "--help" || first == "-h") {
    if (argc == 2) {
      usage(stdout);
      return 0;
    }
    const Export* e = find_export(argv[2]);
    if (!e) fail("no export named " + std::string(argv[2]));
    const ExportDoc* doc = find_doc(e->name);
    std::printf("%s\n  vondrel %s\n\n", doc ? doc->declaration : e->name, signature(*e).c_str());
    if (doc) std::printf("%s\n\n%s", doc->brief, doc->details);
    return 0;
  }
  if (first == "--version") {
    void* lib = open_library();
    auto version = reinterpret_cast<const char* (*)()>(symbol(lib, "vondrel_version"));
    std::printf("vondrel %s\n", version());
    dlclose(lib);
    return 0;
  }
  if (first == "--list") {
    for (const Export& e : kExports) {
      const ExportDoc* doc = find_doc(e.name);
      std::printf("%-52s %s\n", signature(e).c_str(), doc ? doc->brief : "");
    }
    return 0;
  }
  bool fail_on_error = false, quiet = false;
  int first_call = 1;
  for (; first_call < argc; ++first_call) {
    std::string_view option = argv[first_call];
    if (option.size() < 2 || option[0] != '-' || option[1] != '-') break;
    if (option == "--fail")
      fail_on_error = true;
    else if (option == "--quiet")
      quiet = true;
    else
      fail("unknown option " + std::string(option));
  }
  if (first_call == argc) fail("expected an export name after " + std::string(argv[argc - 1]));

  // Check every call before making any, so bad input has no effect.
  std::vector<Call> calls;
  for (int i = first_call; i < argc;) {
    std::string_view name = argv[i++];
    if (name == "+") fail("expected an export name before \"+\"");
    const Export* e = find_export(name);
    if (!e) fail("no export named " + std::string(name));
    Call call{e, {}};
    while (i < argc && std::string_view(argv[i]) != "+") call.args.emplace_back(argv[i++]);
    if (i < argc) {
      ++i;  // the "+"
      if (i == argc) fail("expected an export name after \"+\"");
    }
    if (static_cast<int>(call.args.size()) != e->arity)
      fail(std::string(e->name) + " takes " + std::to_string(e->arity) +
           (e->arity == 1 ? " argument" : " arguments") + ": " + signature(*e));
    e->check(call);
    calls.push_back(std::move(call));
  }

  void* lib = open_library();
  auto last_error = reinterpret_cast<const char* (*)()>(symbol(lib, "GetLastErrorText"));
  // A library older than the length prints its texts up to their first zero byte.
  g_result_length = reinterpret_cast<std::size_t (*)()>(dlsym(lib, "vondrel_result_length"));
  // The bar goes to a terminal only, so what a script captures from stderr stays the reasons.
  vondrel::cli::ProgressBar bar(isatty(STDERR_FILENO) && !quiet);
  g_bar = &bar;
  using SetProgress = void (*)(int (*)(void*, int64_t, int64_t), void*);
  auto set_progress = reinterpret_cast<SetProgress>(dlsym(lib, "vondrel_set_progress"));
  if (set_progress) set_progress(&vondrel::cli::ProgressBar::report, &bar);
  for (const Call& call : calls) {
    const bool reports = set_progress && reports_progress(call.exp->name);
    if (reports) bar.begin_call();
    call.exp->invoke(symbol(lib, call.exp->name), call);
    std::fflush(stdout);
    if (reports && bar.end_call()) {
      // Ctrl-C: the call was cancelled (or had ended by then); nothing after it runs.
      std::fprintf(stderr, "%s\n", *last_error() ? last_error() : "vondrel: interrupted");
      dlclose(lib);
      return 130;
    }
    // Every export clears the reason before it runs and leaves one only when it fails, so the
    // reason tells a failure from a result that merely looks like one (FindStr's 0).
    if (fail_on_error && *last_error()) {
      std::fprintf(stderr, "%s\n", last_error());
      dlclose(lib);
      return 1;
    }
  }
  dlclose(lib);
  return 0;
}
