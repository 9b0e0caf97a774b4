// SPDX-License-Identifier: MIT
#include "platform/posix/target.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/file_errors.h"
#include "platform/random.h"

namespace vondrel::platform::posix {

namespace {

constexpr int kMaxHops = 40;  // the kernel's own limit for links in one walk
constexpr std::size_t kRandomLength = 10;
constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";

// Opens a folder for *at calls only, never through a link.
Descriptor open_folder(int base, const std::string& name) {
  return Descriptor(::openat(base, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// A path's parts, the first one last (so the next part is the back of the vector). Empty parts
// and "." change nothing and are left out.
void push_parts(std::string_view path, std::vector<std::string>& parts) {
  std::size_t end = path.size();
  while (end > 0) {
    std::size_t slash = path.rfind('/', end - 1);
    std::size_t begin = slash == std::string_view::npos ? 0 : slash + 1;
    std::string_view part = path.substr(begin, end - begin);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    end = slash;
  }
}

bool is_proc(const Descriptor& folder) {
  struct statfs fs {};
  return fstatfs(folder.get(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// Opens a path with no symbolic link in it at all in one call (openat2 with
// RESOLVE_NO_SYMLINKS): with no link to follow there is no rule to apply, and the part by part
// walk, which costs two calls a part, is only needed where the path has a link (or the system
// lacks openat2). -1 (errno set) when the path cannot be opened so, for whatever reason.
int open_without_links(const std::string& path, int flags) {
  open_how how{};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
  how.resolve = RESOLVE_NO_SYMLINKS;
  return static_cast<int>(syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how));
}

// find_target's quick way for a path without links: its folder opened at once and the last
// part looked at. False where the walk must decide: a link anywhere (the last part's included,
// when it is to be followed), a last part that is not a plain name, an error of any kind.
bool find_without_links(std::string_view path, bool follow_links, Target& found) {
  std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return false;
  std::string folder = slash == std::string_view::npos ? std::string(".")
                       : slash == 0                    ? std::string("/")
                                                       : std::string(path.substr(0, slash));
  Descriptor opened(open_without_links(folder, O_PATH | O_DIRECTORY));
  if (!opened.is_open()) return false;
  std::string last(name);
  struct stat entry {};
  if (fstatat(opened.get(), last.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return false;
  } else if (S_ISLNK(entry.st_mode) && follow_links) {
    return false;
  }
  found.folder = std::move(opened);
  found.name = std::move(last);
  return true;
}

// fs.protected_symlinks: in a folder that is sticky and writable by others, a link is followed
// only when the caller or the folder's owner made it. Another user could have planted it there
// to point a privileged writer at a file of the writer's choosing.
bool may_follow(const struct stat& folder, const struct stat& link) {
  if ((folder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
  return link.st_uid == geteuid() || link.st_uid == folder.st_uid;
}

// A name of temporary_name's form: the process id it holds, or 0.
pid_t writer_of(std::string_view name) {
  constexpr std::string_view kTail = ".tmp";
  if (name.size() < 1 + 1 + 1 + 1 + kRandomLength + kTail.size() || name[0] != '.' ||
      name.substr(name.size() - kTail.size()) != kTail)
    return 0;
  std::string_view rest = name.substr(0, name.size() - kTail.size());
  std::string_view random = rest.substr(rest.size() - kRandomLength);
  if (random.find_first_not_of(kDigits) != std::string_view::npos) return 0;
  rest.remove_suffix(kRandomLength);
  if (rest.empty() || rest.back() != '-') return 0;
  rest.remove_suffix(1);
  std::size_t dot = rest.rfind('.');
  if (dot == 0 || dot == std::string_view::npos) return 0;
  std::string_view digits = rest.substr(dot + 1);
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != digits.npos)
    return 0;
  return static_cast<pid_t>(std::strtol(std::string(digits).c_str(), nullptr, 10));
}

// Whether a left-over temporary file may go: ours, plain, and without a writer.
bool is_stale(int folder, const char* name, pid_t writer) {
  struct stat st {};
  if (fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
      st.st_uid != geteuid() || st.st_nlink != 1)
    return false;
  // A process of that number (its writer, or one that took the number over) still runs.
  if (kill(writer, 0) == 0 || errno != ESRCH) return false;
  // A writer in another pid namespace, or on another machine sharing the folder, still holds
  // its lock.
  Descriptor file(
      ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!file.is_open()) return false;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(file.get(), F_OFD_GETLK, &lock) != 0) return false;
  return lock.l_type == F_UNLCK;
}

// The folders this process swept lately, so that a loop writing into one folder lists it once
// in a while rather than once per file. A folder is known by its device, inode and birth time,
// since a new folder may get the inode of one removed meanwhile.
struct SweptFolder {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t born = 0;  // seconds and nanoseconds in one; 0 where the file system keeps no birth
  std::chrono::steady_clock::time_point when{};
};
constexpr std::size_t kSweptFolders = 64;
constexpr auto kSweepInterval = std::chrono::seconds(30);
constinit std::mutex g_swept_lock;
constinit SweptFolder g_swept[kSweptFolders] = {};
constinit std::size_t g_swept_next = 0;
constinit std::once_flag g_fork_handlers;

// A child made by fork starts with no folder swept (it is a writer of its own), and never with
// the lock held by a thread that did not come along.
void forget_swept_folders() {
  for (SweptFolder& swept : g_swept) swept = SweptFolder{};
  g_swept_next = 0;
}

// True when the folder is due for a sweep, and then notes it as swept now.
bool due_for_sweep(int fd) {
  struct statx sx {};
  if (statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &sx) != 0) return false;
  SweptFolder seen{makedev(sx.stx_dev_major, sx.stx_dev_minor), sx.stx_ino, 0,
                   std::chrono::steady_clock::now()};
  if (sx.stx_mask & STATX_BTIME)
    seen.born = sx.stx_btime.tv_sec * 1000000000 + sx.stx_btime.tv_nsec;
  std::call_once(g_fork_handlers, [] {
    pthread_atfork([] { g_swept_lock.lock(); }, [] { g_swept_lock.unlock(); },
                   [] {
                     forget_swept_folders();
                     g_swept_lock.unlock();
                   });
  });
  std::lock_guard<std::mutex> hold(g_swept_lock);
  for (SweptFolder& swept : g_swept) {
    if (swept.device != seen.device || swept.inode != seen.inode || swept.born != seen.born)
      continue;
    if (seen.when - swept.when < kSweepInterval) return false;
    swept.when = seen.when;
    return true;
  }
  g_swept[g_swept_next] = seen;
  g_swept_next = (g_swept_next + 1) % kSweptFolders;
  return true;
}

}  // namespace

int find_target(std::string_view path, bool follow_links, Target& found, bool proc_links) {
  if (path.empty()) return ENOENT;
  if (find_without_links(path, follow_links, found)) return 0;
  // The walk goes one part at a time and opens each folder without following a link, so that
  // every link met (in a folder part or at the end) passes the rule before it is followed.
  // A path ending in "/" or "." names a folder (or nothing), never a file to write.
  const bool names_a_folder = path.back() == '/' || path == "." || path.ends_with("/.");
  Descriptor here = open_folder(AT_FDCWD, path[0] == '/' ? "/" : ".");
  if (!here.is_open()) return errno;
  std::vector<std::string> parts;
  push_parts(path, parts);
  for (int hops = 0; !parts.empty();) {
    std::string part = std::move(parts.back());
    parts.pop_back();
    // A ".." at the end names a folder; it is walked as a folder part.
    const bool last = parts.empty() && !names_a_folder && part != "..";
    struct stat entry {};
    if (last) {
      // A missing name leaves `entry` as it was: not a link, a new file to make.
      if (fstatat(here.get(), part.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 && errno != ENOENT)
        return errno;
      if (!S_ISLNK(entry.st_mode) || !follow_links) {
        found.folder = std::move(here);
        found.name = std::move(part);
        return 0;
      }
    } else {
      Descriptor next = open_folder(here.get(), part);
      if (next.is_open()) {
        here = std::move(next);
        continue;
      }
      if (errno != ENOTDIR && errno != ELOOP) return errno;
      if (fstatat(here.get(), part.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) return errno;
      if (!S_ISLNK(entry.st_mode)) return ENOTDIR;
    }
    if (++hops > kMaxHops) return ELOOP;
    if (proc_links && is_proc(here)) {
      // A link of /proc (a process's fd/, cwd, root) names an open file, not a path: its text
      // ("pipe:[7]", "/gone (deleted)") cannot be walked, and only the kernel follows it. No
      // user plants links there.
      if (last) {
        found.folder = std::move(here);
        found.name = std::move(part);
        found.kernel_link = true;
        return 0;
      }
      here = Descriptor(::openat(here.get(), part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!here.is_open()) return errno;
      continue;
    }
    struct stat folder {};
    if (fstat(here.get(), &folder) != 0) return errno;
    if (!may_follow(folder, entry)) return kUntrustedLink;
    std::string link(PATH_MAX, '\0');
    ssize_t n = readlinkat(here.get(), part.c_str(), link.data(), link.size());
    if (n < 0) return errno;
    if (static_cast<std::size_t>(n) >= link.size()) return ENAMETOOLONG;
    if (n == 0) return ENOENT;
    link.resize(static_cast<std::size_t>(n));
    if (link[0] == '/') {
      here = open_folder(AT_FDCWD, "/");
      if (!here.is_open()) return errno;
    }
    // The link's own last part stands where the link stood: still the last, or a folder.
    if (link.back() == '/' && last) return EISDIR;
    push_parts(link, parts);
  }
  // Every part was a folder: the path names a folder, not a file to write. The folder is handed
  // over all the same, with no name, for those that want one.
  found.folder = std::move(here);
  found.name.clear();
  return EISDIR;
}

int open_walked(std::string_view path, bool follow_links, int flags, Descriptor& opened) {
  if (path.empty()) return ENOENT;
  // Without a link in the path, one call does it. A last part that is a link fails it and is
  // left to the walk, unless it is not to be followed: then it is opened as itself (O_PATH).
  opened =
      Descriptor(open_without_links(std::string(path), flags | (follow_links ? 0 : O_NOFOLLOW)));
  if (opened.is_open()) return 0;
  Target found;
  int error = find_target(path, follow_links, found, true);
  if (error == EISDIR && found.name.empty() && found.folder.is_open()) {
    if ((flags & O_PATH) != 0) {
      opened = std::move(found.folder);
      return 0;
    }
    opened = Descriptor(::openat(found.folder.get(), ".", flags | O_CLOEXEC));
    return opened.is_open() ? 0 : errno;
  }
  if (error != 0) return error;
  // O_NOFOLLOW: a link swapped in after the walk looked is refused, never followed (with O_PATH
  // it is opened as itself). Only a link of /proc is left to the kernel.
  const int follow = found.kernel_link ? 0 : O_NOFOLLOW;
  opened = Descriptor(::openat(found.folder.get(), found.name.c_str(), flags | follow | O_CLOEXEC));
  return opened.is_open() ? 0 : errno;
}

int may_write(const Descriptor& folder, const struct stat& file) {
  struct stat st {};
  if (fstat(folder.get(), &st) != 0) return errno;
  if ((st.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH) || !S_ISREG(file.st_mode)) return 0;
  return file.st_uid == geteuid() || file.st_uid == st.st_uid ? 0 : kForeignFile;
}

bool sticky_lets_replace(const Descriptor& folder, const struct stat& file) {
  struct stat st {};
  if (fstat(folder.get(), &st) != 0 || (st.st_mode & S_ISVTX) == 0) return true;
  const uid_t me = geteuid();
  return me == 0 || file.st_uid == me || st.st_uid == me;
}

int open_regular_for_writing(std::string_view path, int flags, Descriptor& opened) {
  Target found;
  if (int error = find_target(path, true, found)) return error;
  Descriptor fd(::openat(found.folder.get(), found.name.c_str(),
                         flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.is_open()) return errno;
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile;
  if (int error = may_write(found.folder, st)) return error;
  fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  opened = std::move(fd);
  return 0;
}

std::string temporary_name(std::string_view name) {
  // Without the kernel's randomness the exclusive create still keeps names apart.
  unsigned char noise[kRandomLength] = {};
  random_bytes(noise, sizeof noise);
  std::string out = ".";
  out += name.substr(0, 200);
  out += "." + std::to_string(getpid()) + "-";
  for (unsigned char b : noise) out += kDigits[b % kDigits.size()];
  return out + ".tmp";
}

void sweep_stale_temporaries(const Descriptor& folder) {
  if (!due_for_sweep(folder.get())) return;
  // The folder was opened for *at calls only; listing it needs a descriptor that can be read.
  int listing = ::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* dir = fdopendir(listing);
  if (!dir) {
    ::close(listing);
    return;
  }
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') continue;
    pid_t writer = writer_of(entry->d_name);
    if (writer > 0 && is_stale(folder.get(), entry->d_name, writer))
      unlinkat(folder.get(), entry->d_name, 0);
  }
  closedir(dir);
}

void mark_as_being_written(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // Where the file system has no locks, the process id in the name still keeps the sweep away.
  (void)fcntl(fd, F_OFD_SETLK, &lock);
}

unsigned new_file_mode() {
  // The umask is read where Linux shows it, since setting it to learn it would race with other
  // threads' creations. Without /proc the usual 022 is assumed.
  unsigned mask = 022;
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
      if (std::strncmp(line, "Umask:", 6) == 0) {
        mask = static_cast<unsigned>(std::strtoul(line + 6, nullptr, 8)) & 0777;
        break;
      }
    }
    std::fclose(status);
  }
  return 0666 & ~mask;
}

}  // namespace vondrel::platform::posix
