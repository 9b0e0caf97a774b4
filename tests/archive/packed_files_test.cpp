// SPDX-License-Identifier: MIT
// Packed files through the exports, read back by unzip, bsdtar, 7-Zip and Python's zipfile.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "archive/zip_readers.h"
#include "base/call/last_error.h"
#include "base/lifecycle/lifecycle.h"
#include "support/progress_recorder.h"
#include "support/temp_folder.h"
#include "vondrel.h"

namespace {

using vondrel::test::entries;
using vondrel::test::Entry;
using vondrel::test::exists;
using vondrel::test::names;
using vondrel::test::names_in;
using vondrel::test::noise;
using vondrel::test::read_file;
using vondrel::test::reader_failures;
using vondrel::test::run_shell;
using vondrel::test::shell_quoted;
using vondrel::test::ShellRun;
using vondrel::test::TempFolder;
using vondrel::test::varied_text;
using vondrel::test::write_file;

// The text of the last failure, copied into a string of its own. The exports put their name in
// front, as in "AddPackedFile: the source path is empty", and the tests compare the whole text.
std::string reason() { return std::string(vondrel::base::last_error()); }

// Gives each test a fresh folder with two sources: five bytes that are stored and 10000 equal
// bytes that deflate shrinks. The member zip is just a path at first; no file is there until a
// test adds something. Open archives are known by number and outlive the fixture object, so they
// have to be closed between tests.
class PackedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir / "a.txt", "alpha");
    write_file(dir / "b.txt", std::string(10000, 'b'));
    zip = dir / "out.zip";
  }
  // Closes what a test left open, under whatever number, while the folder still exists: the
  // members are destroyed after TearDown. Without it a number could still be in use when the next
  // test starts.
  void TearDown() override { ClosePackedFile(-1); }
  TempFolder dir;
  std::string zip;
};

TEST_F(PackedFiles, EachAdditionIsOnDiskAtOnce) {
  // Making the archive reserves the number but creates no file; the first addition does that.
  EXPECT_EQ(MakePackedFile(zip.c_str(), 0), 0);
  EXPECT_FALSE(exists(zip));
  EXPECT_EQ(AddPackedFile((dir / "a.txt").c_str(), "a.txt", 0), 0);
  // Read while number 0 is still open, so the addition must have left a complete archive, with its
  // directory, on disk.
  EXPECT_EQ(names(zip), std::vector<std::string>{"a.txt"});
  // The source was read during the call: changing it now changes nothing.
  write_file(dir / "a.txt", "changed");
  // Backslashes in an entry name become slashes: this one is stored as docs/b.txt.
  EXPECT_EQ(AddPackedFile((dir / "b.txt").c_str(), "docs\\b.txt", 0), 0);
  EXPECT_EQ(ClosePackedFile(0), 0);
  // Deflate where it pays; five bytes are stored as they are.
  std::vector<Entry> expected = {{"a.txt", false, 0, "alpha"},
                                 {"docs/b.txt", false, 8, std::string(10000, 'b')}};
  // The numbers 0 and 8 are ZIP's method codes for stored and deflated.
  EXPECT_EQ(entries(zip), expected);
  // The number is free again.
  EXPECT_EQ(AddPackedFile((dir / "a.txt").c_str(), "again.txt", 0), -1);
  EXPECT_EQ(reason(), "AddPackedFile: no packed file is open under number 0");
  // Closing a number that holds no archive is an error too, and the finished file stays as it is.
  EXPECT_EQ(ClosePackedFile(0), -1);
  EXPECT_EQ(entries(zip), expected);
}

// A file that reports the size 0 but holds bytes (those of /proc) is stored with them, as LoadFile
// reads it; an empty file stays empty.
TEST_F(PackedFiles, FilesThatReportNoSizeAreStoredWhole) {
  // The expected text is read straight from /proc, whose version line stays the same while the
  // kernel runs, so it can be compared with the entry later.
  const std::string version = read_file("/proc/version");
  ASSERT_FALSE(version.empty());
  write_file(dir / "empty", "");
  ASSERT_EQ(MakePackedFile(zip.c_str(), 0), 0);
  EXPECT_EQ(AddPackedFile("/proc/version", "version", 0), 0) << reason();
  EXPECT_EQ(AddPackedFile((dir / "empty").c_str(), "empty", 0), 0) << reason();
  EXPECT_EQ(ClosePackedFile(0), 0);
  std::vector<Entry> got = entries(zip);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].name, "version");
  EXPECT_EQ(got[0].bytes, version);
  EXPECT_EQ(got[1].bytes, "");
  // An empty string means that none of the readers complained.
  EXPECT_EQ(reader_failures(zip), "");
}

// An existing file stays exactly as it was until an addition has replaced it whole: closing
// without one, or a first addition that fails, leaves it.
TEST_F(PackedFiles, AnOldFileStaysUntilAnAdditionReplacesIt) {
  const std::string old_archive = dir / "old.zip";
  ASSERT_EQ(MakePackedFile(old_archive.c_str(), 3), 0);
  ASSERT_EQ(AddPackedFile((dir / "b.txt").c_str(), "old.txt", 3), 0);
  ASSERT_EQ(ClosePackedFile(3), 0);
  const std::string old_bytes = read_file(old_archive);
  // A mode set by hand, to be found again after the file's content has been replaced.
  chmod(old_archive.c_str(), 0640);

  // Making and closing without an addition in between must not even empty the old file.
  EXPECT_EQ(MakePackedFile(old_archive.c_str(), 3), 0);
  EXPECT_EQ(ClosePackedFile(3), 0);
  EXPECT_EQ(read_file(old_archive), old_bytes);

  EXPECT_EQ(MakePackedFile(old_archive.c_str(), 3), 0);
  // The source is missing, so this first addition fails before the old content is given up. Number
  // 3 stays open and takes the next addition without another MakePackedFile.
  EXPECT_EQ(AddPackedFile((dir / "missing").c_str(), "m.txt", 3), -1);
  EXPECT_EQ(read_file(old_archive), old_bytes);
  EXPECT_EQ(AddPackedFile((dir / "a.txt").c_str(), "a.txt", 3), 0);
  // The old entry old.txt is gone: the first addition replaces the content and does not add to it.
  // Later additions, such as b.txt below, extend the new archive.
  EXPECT_EQ(names(old_archive), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(AddPackedFile((dir / "b.txt").c_str(), "b.txt", 3), 0);
  EXPECT_EQ(ClosePackedFile(3), 0);
  EXPECT_EQ(names(old_archive), (std::vector<std::string>{"a.txt", "b.txt"}));
  struct stat st {};
  ASSERT_EQ(stat(old_archive.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions with the setuid, setgid and
  // sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // Nothing was ever written beside it.
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.txt", "b.txt", "old.zip"}));

  // A new path stays free until the first addition.
  EXPECT_EQ(MakePackedFile(zip.c_str(), 4), 0);
  EXPECT_EQ(ClosePackedFile(4), 0);
  EXPECT_FALSE(exists(zip));
}

// What cannot take an archive is refused at once, and nothing at the path is removed.
TEST_F(PackedFiles, PathsThatCannotHoldAnArchiveAreRefusedAndKept) {
  mkdir((dir / "folder").c_str(), 0755);
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  // Binding a Unix socket to a path creates the socket node that the test needs; nobody listens on
  // it.
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = dir / "socket";
  // The comparison is strict because the path needs a zero byte after it. The address was zeroed
  // above, so copying the characters alone leaves that byte in place.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  struct Case {
    std::string path;
    std::string why;
  };
  std::vector<Case> cases = {
      {dir / "folder", "Is a directory"},
      {dir / "fifo", "not a regular file"},
      {socket_path, "not a regular file"},
      {dir / "no/such/folder.zip", "No such file or directory"},
  };
  // As root, a device of its own (the null device's numbers) stands for /dev/null.
  if (geteuid() == 0 && mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
    cases.push_back({dir / "null", "not a regular file"});
  for (const Case& c : cases) {
    // lstat looks at the node itself and does not follow a link, so what is compared is what
    // stands at the path.
    struct stat before {};
    bool existed = lstat(c.path.c_str(), &before) == 0;
    EXPECT_EQ(MakePackedFile(c.path.c_str(), 4), -1) << c.path;
    EXPECT_EQ(reason(), "MakePackedFile: cannot create " + c.path + ": " + c.why);
    // A refused MakePackedFile must not leave number 4 open, so an addition under it fails as
    // well.
    EXPECT_EQ(AddPackedFile((dir / "a.txt").c_str(), "a.txt", 4), -1) << c.path;
    struct stat after {};
    // Neither created nor removed: the path that did not exist before must still be missing.
    EXPECT_EQ(lstat(c.path.c_str(), &after) == 0, existed) << c.path;
    if (existed) {
      // An unchanged inode and mode, which includes the type, show that the node was not swapped
      // for a regular file.
      EXPECT_EQ(after.st_ino, before.st_ino) << c.path;
      EXPECT_EQ(after.st_mode, before.st_mode) << c.path;
    }
  }
  close(sock);
  // As root, a link another user planted in a sticky folder that everyone may write.
  if (geteuid() == 0) {
    const std::string shared = dir / "shared";
    mkdir(shared.c_str(), 01777);
    // mkdir applies the umask, which with 022 would turn 01777 into 01755; chmod sets the mode in
    // full, so that the other user can write here.
    chmod(shared.c_str(), 01777);
    write_file(dir / "precious", "kept");
    // The link must belong to someone other than the root user who runs the test, hence the change
    // of user. Its target is relative to the shared folder and so names the precious file one
    // level up.
    ASSERT_TRUE(vondrel::test::as_unprivileged_user(
        [&] { return symlink("../precious", (shared + "/out.zip").c_str()) == 0; }));
    EXPECT_EQ(MakePackedFile((shared + "/out.zip").c_str(), 4), -1);
    EXPECT_EQ(reason(), "MakePackedFile: cannot create " + shared +
                            "/out.zip: a symbolic link another user made in a shared sticky "
                            "folder is not followed");
    // Had the link been followed, an archive could have taken the place of these bytes.
    EXPECT_EQ(read_file(dir / "precious"), "kept");
  }
  // Negative numbers name nothing and touch nothing (an archive under -1 could only be closed).
  write_file(zip, "kept");
  for (int32_t number : {-1, -2}) {
    EXPECT_EQ(MakePackedFile(zip.c_str(), number), -1);
    EXPECT_EQ(reason(), "MakePackedFile: packed-file numbers below 0 name nothing");
  }
  EXPECT_EQ(read_file(zip), "kept");
  // An empty path is refused like the others.
  EXPECT_EQ(MakePackedFile("", 4), -1);
}

// One archive with a single entry faces a row of additions that must all fail, each with its own
// reason, and must then be the same byte for byte and still usable.
TEST_F(PackedFiles, RefusedAdditionsLeaveTheArchiveAsItWas) {
  MakePackedFile(zip.c_str(), 1);
  AddPackedFile((dir / "a.txt").c_str(), "a.txt", 1);
  std::string before = read_file(zip);
  mkdir((dir / "sub").c_str(), 0755);
  mkfifo((dir / "pipe").c_str(), 0644);
  struct Case {
    std::string source;
    const char* name;
    int32_t number;
    std::string reason;
  };
  const std::string b = dir / "b.txt";
  // The second case shows that names are compared in their stored form: "\a.txt" loses its leading
  // separator and meets the a.txt already there. The cases with numbers 2 and -1 fail on the
  // number, though source and name are good.
  const Case cases[] = {
      {b, "a.txt", 1, "an entry named a.txt is already in the archive"},
      {b.c_str(), "\\a.txt", 1, "an entry named a.txt is already in the archive"},
      {dir / "missing", "m.txt", 1,
       "cannot read " + dir / "missing" + ": No such file or directory"},
      {dir / "sub", "sub", 1, "cannot read " + dir / "sub" + ": Is a directory"},
      // Must not wait for a writer.
      {dir / "pipe", "pipe", 1, "cannot read " + dir / "pipe" + ": not a regular file"},
      {b, "b.txt", 2, "no packed file is open under number 2"},
      {b, "b.txt", -1, "packed-file numbers below 0 take no additions"},
      {"", "n.txt", 1, "the source path is empty"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AddPackedFile(c.source.c_str(), c.name, c.number), -1) << c.name;
    EXPECT_EQ(reason(), "AddPackedFile: " + c.reason);
  }
  // Compared once after all the cases, so a single byte left by any of them would show.
  EXPECT_EQ(read_file(zip), before);
  // The archive still takes further additions.
  EXPECT_EQ(AddPackedFile(b.c_str(), "b.txt", 1), 0);
  EXPECT_EQ(names(zip), (std::vector<std::string>{"a.txt", "b.txt"}));
}

// The source's bytes are reported as they are read (the deflate threads report through the
// calling thread); a cancelled addition leaves the archive as it was, a first one leaves the old
// file at the path. From inside the function, the archive being added to is busy.
TEST_F(PackedFiles, AdditionsReportTheSourceAndACancelLeavesTheArchive) {
  // 12 MiB, which is 12582912 bytes, leaves plenty still to read when the progress function
  // cancels.
  const std::string big = dir / "big.bin";
  write_file(big, varied_text(12 << 20));
  const int64_t size = 12 << 20;
  // The old file is three bytes of text and no archive at all; it is kept all the same until an
  // addition succeeds.
  write_file(zip, "old");
  ASSERT_EQ(MakePackedFile(zip.c_str(), 9), 0);
  {
    // This recorder cancels the addition. Each recorder lives in a block of its own, so the next
    // addition starts with a new one.
    vondrel::test::ProgressRecorder recorder(1, true);
    EXPECT_EQ(AddPackedFile(big.c_str(), "big.bin", 9), -1);
    EXPECT_EQ(reason(), "AddPackedFile: cancelled by the progress function");
    recorder.expect_well_formed(size, false);
    // The cancel took effect before the whole source had been reported.
    EXPECT_LT(recorder.last_done(), size);
  }
  EXPECT_EQ(read_file(zip), "old");
  {
    vondrel::test::ProgressRecorder recorder;
    // The cancelled first addition left number 9 open, so the archive is begun here without a new
    // MakePackedFile.
    ASSERT_EQ(AddPackedFile((dir / "a.txt").c_str(), "a.txt", 9), 0);
    // Five is the length of "alpha": progress counts the bytes of the source, not those written to
    // the archive.
    recorder.expect_well_formed(5);
  }
  const std::string one_entry = read_file(zip);
  {
    vondrel::test::ProgressRecorder recorder(1, true);
    EXPECT_EQ(AddPackedFile(big.c_str(), "big.bin", 9), -1);
  }
  // This time entries were already there, and the cancelled addition must leave them and the
  // directory behind them unchanged.
  EXPECT_EQ(read_file(zip), one_entry);
  {
    vondrel::test::ProgressRecorder recorder;
    ASSERT_EQ(AddPackedFile(big.c_str(), "big.bin", 9), 0);
    recorder.expect_well_formed(size);
  }
  EXPECT_EQ(names(zip), (std::vector<std::string>{"a.txt", "big.bin"}));

  // The progress function is a plain function pointer and can capture nothing, so what it needs
  // travels through the context pointer.
  struct Nested {
    std::string source;
    std::vector<std::string> reasons;
  } nested{dir / "b.txt", {}};
  vondrel_set_progress(
      [](void* context, int64_t, int64_t) {
        auto* n = static_cast<Nested*>(context);
        // The function can be called more than once in an addition. Reasons already noted mean the
        // nested calls were made, and returning 0 lets the outer addition go on.
        if (!n->reasons.empty()) return 0;
        // The export runs as the argument, before the body of note, so the text read here belongs
        // to that call. A call that succeeded is noted as "worked" and fails the comparison below.
        auto note = [n](int32_t result) {
          n->reasons.push_back(result == -1 ? GetLastErrorText() : "worked");
        };
        note(AddPackedFile(n->source.c_str(), "b.txt", 9));
        note(ClosePackedFile(9));
        // Closing all archives includes the busy one, so it is refused as a whole.
        note(ClosePackedFile(-1));
        // Reusing number 9 would close the archive in the middle of its addition, so this has to
        // be refused as well.
        note(MakePackedFile("/tmp/x.zip", 9));
        return 0;
      },
      &nested);
  // Four refused calls inside the progress function must not make the outer addition fail.
  EXPECT_EQ(AddPackedFile((dir / "a.txt").c_str(), "again.txt", 9), 0) << reason();
  // The context points at a local variable, so the function is taken away before that variable
  // goes out of scope.
  vondrel_set_progress(nullptr, nullptr);
  const std::string busy =
      ": the archive is busy with an addition on this thread (called from its progress function)";
  EXPECT_EQ(nested.reasons,
            (std::vector<std::string>{"AddPackedFile" + busy, "ClosePackedFile" + busy,
                                      "ClosePackedFile" + busy, "MakePackedFile" + busy}));
}

TEST_F(PackedFiles, AnArchiveRemovedOrReplacedMeanwhileTakesNoMoreEntries) {
  // The first round deletes the file under the open archive, the second puts another archive in
  // its place. Both must be noticed at the next addition, by the same error.
  for (bool replace : {false, true}) {
    MakePackedFile(zip.c_str(), 6);
    ASSERT_EQ(AddPackedFile((dir / "a.txt").c_str(), "a.txt", 6), 0);
    if (replace) {
      // The same path started again under another number: its first addition replaces the
      // first archive's file.
      ASSERT_EQ(MakePackedFile(zip.c_str(), 8), 0);
      ASSERT_EQ(AddPackedFile((dir / "b.txt").c_str(), "b.txt", 8), 0);
    } else {
      std::remove(zip.c_str());
    }
    EXPECT_EQ(AddPackedFile((dir / "b.txt").c_str(), "b.txt", 6), -1);
    EXPECT_EQ(reason(),
              "AddPackedFile: " + zip + " was removed or replaced since the archive was started");
    if (replace) {
      // The refused addition must not have touched the newer archive that now stands at the path.
      EXPECT_EQ(names(zip), std::vector<std::string>{"b.txt"});
    }
    // Frees numbers 6 and 8, so that the next round or test starts without open archives.
    ClosePackedFile(-1);
  }
}

// Number 7 is used for two archives in a row without a close between them. Each file must end up
// with just the entry added while the number stood for it.
TEST_F(PackedFiles, ANewArchiveUnderTheSameNumberClosesTheOld) {
  std::string second = dir / "second.zip";
  MakePackedFile(zip.c_str(), 7);
  AddPackedFile((dir / "a.txt").c_str(), "first.txt", 7);
  MakePackedFile(second.c_str(), 7);
  AddPackedFile((dir / "b.txt").c_str(), "second.txt", 7);
  ClosePackedFile(7);
  EXPECT_EQ(names(zip), std::vector<std::string>{"first.txt"});
  EXPECT_EQ(names(second), std::vector<std::string>{"second.txt"});
}

TEST_F(PackedFiles, EntryNamesAreStoredAsUtf8) {
  // The largest int32_t, to show that numbers up to the upper limit work and are not bound to a
  // small table.
  MakePackedFile(zip.c_str(), 2147483647);
  // The bytes are not valid UTF-8 and are read as Windows-1252: E9 is U+00E9, stored as C3 A9, and
  // 80 is the euro sign U+20AC, stored as E2 82 AC.
  AddPackedFile((dir / "a.txt").c_str(), "caf\xE9 \x80.txt", 2147483647);  // Windows-1252
  // C3 AF is already a valid UTF-8 sequence and must be kept; converting it once more would give
  // four bytes for one letter.
  AddPackedFile((dir / "a.txt").c_str(), "na\xC3\xAFve.txt", 2147483647);  // UTF-8 already
  // Windows-1252 gives 81 no character, so it becomes the control code U+0081, stored as C2 81. 9F
  // is U+0178, stored as C5 B8.
  AddPackedFile((dir / "a.txt").c_str(), "\x81\x9F", 2147483647);
  ClosePackedFile(2147483647);
  std::vector<Entry> list = entries(zip);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "caf\xC3\xA9 \xE2\x82\xAC.txt");
  EXPECT_EQ(list[1].name, "na\xC3\xAFve.txt");
  EXPECT_EQ(list[2].name, "\xC2\x81\xC5\xB8");
  // Without this flag a reader may take the bytes of the name for an older code page.
  for (const Entry& e : list) EXPECT_TRUE(e.utf8_flag) << e.name;
}

// Every name either lands inside the folder a reader extracts into, holding its own bytes, or
// is refused with nothing added.
TEST_F(PackedFiles, NoEntryNameLeadsOutsideTheExtractionFolder) {
  // Each case sets one of the last two fields: the stored form of a name that is accepted, or the
  // reason for one that is refused.
  struct Case {
    const char* given;
    const char* stored;  // null: refused
    const char* reason;
  };
  // Backslashes count as slashes, and one leading drive or slash is dropped: "C:\dir\drive.txt"
  // becomes dir/drive.txt, while "C:" leaves nothing and is refused. A drive found after that is
  // an error, as in "/C:/x.txt". A colon makes a drive after a single letter, so "colon:late.txt"
  // is kept. Trailing dots and spaces matter just where they turn a part into "." or "..".
  const Case cases[] = {
      {"", nullptr, "entry name is empty"},
      {"/", nullptr, "entry name is empty"},
      {"C:", nullptr, "entry name is empty"},
      {"folder/", nullptr, "entry name ends in '/'"},
      {"folder\\", nullptr, "entry name ends in '/'"},
      {"../up.txt", nullptr, "entry name has a '..' part"},
      {"in/../../up.txt", nullptr, "entry name has a '..' part"},
      {"..\\win.txt", nullptr, "entry name has a '..' part"},
      {"a//b.txt", nullptr, "entry name has an empty part"},
      {".", nullptr, "entry name has a '.' part"},
      {"./a.txt", nullptr, "entry name has a '.' part"},
      {"in\\.\\dot.txt", nullptr, "entry name has a '.' part"},
      // Windows drops the dots and spaces a part ends in.
      {".. /x", nullptr, "entry name has a '..' part"},
      {"a/.. /z", nullptr, "entry name has a '..' part"},
      {"... /y", nullptr, "entry name has a '..' part"},
      {"a\\...\\y", nullptr, "entry name has a '..' part"},
      {"a/. /b", nullptr, "entry name has a '.' part"},
      {"a/ ./b", nullptr, "entry name has a '.' part"},
      {"a/ /b.txt", "a/ /b.txt", nullptr},
      {"a/b. .c/d", "a/b. .c/d", nullptr},
      {"a\r\nb", nullptr, "entry name has a control character"},
      {"tab\there", nullptr, "entry name has a control character"},
      {"del\x7F.txt", nullptr, "entry name has a control character"},
      {"\\\\?\\C:\\x", nullptr, "entry name has a Windows device or long-path prefix"},
      {"\\\\.\\COM1", nullptr, "entry name has a Windows device or long-path prefix"},
      {"//?/C:/x", nullptr, "entry name has a Windows device or long-path prefix"},
      {"/C:/x.txt", nullptr, "entry name has a drive part"},
      {"dir/D:stream.txt", nullptr, "entry name has a drive part"},
      {"/abs.txt", "abs.txt", nullptr},
      {"//server/share.txt", "server/share.txt", nullptr},
      {"C:\\dir\\drive.txt", "dir/drive.txt", nullptr},
      {"d:rel.txt", "rel.txt", nullptr},
      {"dir\\sub\\deep.txt", "dir/sub/deep.txt", nullptr},
      {"..dots..txt", "..dots..txt", nullptr},
      {".hidden/.x", ".hidden/.x", nullptr},
      {"colon:late.txt", "colon:late.txt", nullptr},
  };
  // The archive and the extraction folders share a folder of their own. An entry "../up.txt"
  // unpacked in case/unzip would land in case, where the listing at the end would show it.
  std::string root = dir / "case";
  mkdir(root.c_str(), 0755);
  std::string archive = root + "/names.zip";
  MakePackedFile(archive.c_str(), 5);
  std::vector<std::pair<std::string, std::string>> stored;
  int n = 0;
  for (const Case& c : cases) {
    // The sources are numbered, because many of the given names could not be file names
    // themselves.
    std::string source = dir / ("source" + std::to_string(n++));
    // The content repeats the given name, so an entry that ended up with another's bytes is found
    // after extraction.
    write_file(source, "bytes of " + std::string(c.given));
    int32_t result = AddPackedFile(source.c_str(), c.given, 5);
    if (c.stored) {
      EXPECT_EQ(result, 0) << c.given << ": " << reason();
      stored.emplace_back(c.stored, "bytes of " + std::string(c.given));
    } else {
      EXPECT_EQ(result, -1) << c.given;
      EXPECT_EQ(reason(), std::string("AddPackedFile: ") + c.reason) << c.given;
    }
  }
  ClosePackedFile(5);
  ASSERT_EQ(reader_failures(archive), "");

  // Each command stops right before the target folder, which the loop appends in quotes. 7-Zip
  // wants the folder joined to -o, so that command ends without a space.
  const std::vector<std::pair<std::string, std::string>> extractors = {
      {"unzip", "unzip -qq " + shell_quoted(archive) + " -d "},
      {"bsdtar", "LC_ALL=C.UTF-8 bsdtar -xf " + shell_quoted(archive) + " -C "},
      {"7z", "7zz x -bso0 -bsp0 " + shell_quoted(archive) + " -o"},
      {"zipfile",
       std::string(VONDREL_PYTHON) +
           " -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' " +
           shell_quoted(archive) + " "},
  };
  // Sets, because a directory is walked in no particular order.
  std::set<std::string> expected_files;
  for (const auto& [name, bytes] : stored) expected_files.insert(name);
  for (const auto& [reader, command] : extractors) {
    // One folder for each reader, so that files left by one cannot hide what another failed to
    // extract. It is made beforehand since bsdtar's -C changes into a folder that must exist.
    std::string into = root + "/" + reader;
    mkdir(into.c_str(), 0755);
    ShellRun run = run_shell(command + shell_quoted(into) + " 2>&1");
    EXPECT_EQ(run.status, 0) << reader << ": " << run.out;
    std::set<std::string> found;
    for (const auto& f : std::filesystem::recursive_directory_iterator(into))
      if (!f.is_directory()) found.insert(std::filesystem::relative(f.path(), into).string());
    // Equality finds both an entry that was lost and a file that should not be there.
    EXPECT_EQ(found, expected_files) << reader;
    for (const auto& [name, bytes] : stored)
      EXPECT_EQ(read_file(into + "/" + name), bytes) << reader;
  }
  // Nothing was written beside the extraction folders.
  std::set<std::string> beside;
  for (const auto& f : std::filesystem::directory_iterator(root))
    beside.insert(f.path().filename().string());
  EXPECT_EQ(beside, (std::set<std::string>{"names.zip", "unzip", "bsdtar", "7z", "zipfile"}));
  // The same check one level further up, beside the sources.
  for (const char* outside : {"up.txt", "win.txt"}) EXPECT_FALSE(exists(dir / outside));
}

// Each addition has to leave the earlier entries and the directory intact, a thousand times over.
// Number 0 is still open when the archive is read at the end, so no close is needed to complete
// it.
TEST_F(PackedFiles, AThousandAdditionsOneByOne) {
  MakePackedFile(zip.c_str(), 0);
  std::vector<Entry> expected;
  for (int i = 0; i < 1000; ++i) {
    std::string source = dir / ("f" + std::to_string(i));
    // Mostly stored (too short for deflate to help), every tenth deflated.
    std::string bytes = i % 10 == 0 ? varied_text(2000 + i, i) : "file " + std::to_string(i);
    write_file(source, bytes);
    // The number in the name keeps it unique, and i % 7 spreads the entries over seven folders.
    // For i = 10 the entry is d3/f10.txt with 2010 bytes, deflated; for i = 11 it is d4/f11.txt
    // holding "file 11", stored.
    std::string name = "d" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".txt";
    ASSERT_EQ(AddPackedFile(source.c_str(), name.c_str(), 0), 0) << reason();
    expected.push_back({name, false, i % 10 == 0 ? 8 : 0, bytes});
  }
  // The list is compared in order, so entries must come back in the order they were added.
  EXPECT_EQ(entries(zip), expected);
}

TEST_F(PackedFiles, LargeEntriesAreDeflatedOnSeveralThreadsOrStored) {
  // Above the size read in one piece, so both go through the block compressor.
  std::string text = varied_text(3 * (1 << 20) + 12345);
  // Noise does not shrink under deflate, so this entry must end up stored although it is as large
  // as those that are compressed in blocks.
  std::string random = noise(2 * (1 << 20) + 7);
  write_file(dir / "text", text);
  write_file(dir / "random", random);
  MakePackedFile(zip.c_str(), 0);
  ASSERT_EQ(AddPackedFile((dir / "text").c_str(), "text.txt", 0), 0) << reason();
  ASSERT_EQ(AddPackedFile((dir / "random").c_str(), "random.bin", 0), 0) << reason();
  // A small entry after the two large ones shows that the archive's end is where it should be
  // after them.
  ASSERT_EQ(AddPackedFile((dir / "a.txt").c_str(), "a.txt", 0), 0) << reason();
  std::vector<Entry> expected = {
      {"text.txt", false, 8, text}, {"random.bin", false, 0, random}, {"a.txt", false, 0, "alpha"}};
  EXPECT_EQ(entries(zip), expected);
  // Stored means the bytes themselves: the archive is barely larger than what it holds.
  EXPECT_LT(read_file(zip).size(), text.size() / 2 + random.size());
}

// Eight threads add the same sources to one shared archive and each to one of its own, at the same
// time. No addition may fail, get lost or receive another's bytes.
TEST_F(PackedFiles, ThreadsShareOneArchiveAndKeepTheirOwn) {
  constexpr int kThreads = 8, kEach = 30;
  std::string shared = dir / "shared.zip";
  ASSERT_EQ(MakePackedFile(shared.c_str(), 99), 0);
  std::vector<std::thread> threads;
  // Sized before the threads start, so each thread writes its own element without a lock, and the
  // counts are read after the join.
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    // t is copied because the loop goes on changing it; the rest is captured by reference and
    // lives until the threads are joined.
    threads.emplace_back([&, t] {
      std::string own = dir / ("own" + std::to_string(t) + ".zip");
      if (MakePackedFile(own.c_str(), t) != 0) ++failures[t];
      for (int i = 0; i < kEach; ++i) {
        std::string source = dir / ("t" + std::to_string(t) + "_" + std::to_string(i));
        // Length and seed follow from t and i, so the check below can make the bytes again: t = 2
        // and i = 3 give 611 bytes from seed 203. With i below 30, no two sources share a seed.
        write_file(source, varied_text(500 + 37 * i, 100 * t + i));
        std::string name = "t" + std::to_string(t) + "/" + std::to_string(i);
        // Number 99 lies outside 0 to 7, the numbers the threads take for their own archives.
        if (AddPackedFile(source.c_str(), name.c_str(), 99) != 0) ++failures[t];
        if (AddPackedFile(source.c_str(), name.c_str(), t) != 0) ++failures[t];
      }
      if (ClosePackedFile(t) != 0) ++failures[t];
    });
  }
  for (std::thread& t : threads) t.join();
  ClosePackedFile(99);
  EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
  std::vector<Entry> all = entries(shared);
  ASSERT_EQ(all.size(), std::size_t{kThreads * kEach});
  std::set<std::string> seen;
  // The threads' entries arrive in no fixed order, so each is checked by what its name says and
  // not against a list.
  for (const Entry& e : all) {
    // stoi stops at the first character that is no digit: from "t2/3" it reads 2 out of "2/3",
    // then 3 after the slash.
    int t = std::stoi(e.name.substr(1)), i = std::stoi(e.name.substr(e.name.find('/') + 1));
    EXPECT_EQ(e.bytes, varied_text(500 + 37 * i, 100 * t + i)) << e.name;
    seen.insert(e.name);
  }
  // As many different names as entries: with the count checked above, all 240 additions are there
  // once.
  EXPECT_EQ(seen.size(), all.size());
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(names(dir / ("own" + std::to_string(t) + ".zip")).size(), std::size_t{kEach});
}

// One call closes an archive with an entry and one without. The second has no file to show for it,
// since nothing was added to it.
TEST_F(PackedFiles, MinusOneClosesEveryArchive) {
  std::string other = dir / "other.zip";
  MakePackedFile(other.c_str(), 7);
  MakePackedFile(zip.c_str(), 0);
  AddPackedFile((dir / "a.txt").c_str(), "a.txt", 0);
  EXPECT_EQ(ClosePackedFile(-1), 0);
  // Both numbers must be free afterwards, 0 with its finished archive and 7 that was not used.
  EXPECT_EQ(AddPackedFile((dir / "b.txt").c_str(), "b.txt", 0), -1);
  EXPECT_EQ(AddPackedFile((dir / "b.txt").c_str(), "b.txt", 7), -1);
  EXPECT_EQ(names(zip), std::vector<std::string>{"a.txt"});
  EXPECT_FALSE(exists(other));
}

TEST_F(PackedFiles, UnloadClosesTheArchivesAndALaterCallStartsAfresh) {
  MakePackedFile(zip.c_str(), 0);
  AddPackedFile((dir / "a.txt").c_str(), "a.txt", 0);
  vondrel::base::unload();
  // Number 0 no longer stands for an archive after the unload, so this adds nothing, as the names
  // below show.
  AddPackedFile((dir / "b.txt").c_str(), "b.txt", 0);
  EXPECT_EQ(names(zip), std::vector<std::string>{"a.txt"});
  std::string other = dir / "other.zip";
  // No call is needed to start the library again: the same number can be used for a new archive at
  // once.
  MakePackedFile(other.c_str(), 0);
  AddPackedFile((dir / "b.txt").c_str(), "b.txt", 0);
  EXPECT_EQ(names(other), std::vector<std::string>{"b.txt"});
}

// A file system of 512 KiB of its own, so that writes really run out of space.
class FullDisk : public PackedFiles {
 protected:
  // The base comes first because the mount point lies in the folder it prepares. GTEST_SKIP
  // returns from here, so mounted stays false and the test body does not run, but TearDown still
  // does.
  void SetUp() override {
    PackedFiles::SetUp();
    disk = dir / "disk";
    mkdir(disk.c_str(), 0755);
    if (geteuid() != 0 || mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=512k") != 0)
      GTEST_SKIP() << "mounting a small tmpfs needs root (and the mount privilege)";
    mounted = true;
  }
  // The archives are closed before their file system goes. MNT_DETACH takes the mount out of the
  // tree at once, even if something still holds a file on it.
  void TearDown() override {
    PackedFiles::TearDown();
    if (mounted) umount2(disk.c_str(), MNT_DETACH);
  }
  std::string disk;
  // Set after a successful mount, so that TearDown does not try to unmount a plain folder.
  bool mounted = false;
};

TEST_F(FullDisk, AFailedAdditionLeavesTheArchiveAsItWas) {
  // Only the archive lies on the small disk. The sources stay in the outer folder, so that they
  // take none of its space.
  std::string archive = disk + "/full.zip";
  write_file(dir / "text", varied_text(100000));
  write_file(dir / "random", noise(20000));
  MakePackedFile(archive.c_str(), 0);
  ASSERT_EQ(AddPackedFile((dir / "a.txt").c_str(), "a.txt", 0), 0);
  ASSERT_EQ(AddPackedFile((dir / "text").c_str(), "text.txt", 0), 0);
  ASSERT_EQ(AddPackedFile((dir / "random").c_str(), "random.bin", 0), 0);
  // Both the raw bytes and the entries as read are kept: the first shows that nothing changed, the
  // second that readers still accept it.
  const std::string before = read_file(archive);
  const std::vector<Entry> kept = entries(archive);

  // Too large for what is left: one read and written in one piece, one through the block
  // compressor (which has written part of its entry when the space runs out).
  for (std::size_t size : {std::size_t{500} << 10, std::size_t{3} << 20}) {
    // Noise is stored at full size. 500 KiB is 512000 bytes; of the disk's 524288, the 20000 bytes
    // of noise already there leave at most 504288, so even the smaller one cannot fit.
    write_file(dir / "big", noise(size));
    EXPECT_EQ(AddPackedFile((dir / "big").c_str(), "big.bin", 0), -1) << size;
    EXPECT_EQ(reason(), "AddPackedFile: cannot write " + archive + ": No space left on device");
    // Whatever part of the entry was written before the space ran out must be gone, and the old
    // directory back in its place.
    EXPECT_EQ(read_file(archive), before) << size;
    EXPECT_EQ(entries(archive), kept) << size;
  }
  // The archive goes on growing.
  ASSERT_EQ(AddPackedFile((dir / "b.txt").c_str(), "b.txt", 0), 0) << reason();
  // The failed additions gave their space back and left number 0 open, so a small entry still
  // fits.
  EXPECT_EQ(names(archive), (std::vector<std::string>{"a.txt", "text.txt", "random.bin", "b.txt"}));

  // A first addition that fails leaves no file behind.
  std::string empty = disk + "/never.zip";
  // The source big now holds the 3 MiB from the last round, more than the whole disk, so this
  // first addition has to fail.
  MakePackedFile(empty.c_str(), 1);
  EXPECT_EQ(AddPackedFile((dir / "big").c_str(), "big.bin", 1), -1);
  EXPECT_FALSE(exists(empty));
}

}  // namespace
