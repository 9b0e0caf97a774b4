// SPDX-License-Identifier: MIT
// Sixteen threads calling exports of every pure family, files and the program runner at once,
// each with texts of its own whose results it knows, checking every result.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "vondrel.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kThreads = 16;
constexpr int kRounds = 250;
constexpr int kProgramEvery = 100;    // rounds between the program runner's turns
constexpr int kOwnArchiveEvery = 50;  // rounds between archives of the thread's own
// Rounds between writes of the thread's file; the archives add that file in such rounds.
constexpr int kFileEvery = 5;
constexpr int kSharedEvery = 10;  // rounds between additions to the archive all threads share
constexpr int kSharedSlot = 9000;

std::string reversed(const std::string& s) { return {s.rbegin(), s.rend()}; }

std::string hex_of(const unsigned char* bytes, std::size_t n, const char* digits) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

std::string digest_hex(const EVP_MD* md, const std::string& s) {
  unsigned char sum[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(s.data(), s.size(), sum, &n, md, nullptr);
  return hex_of(sum, n, "0123456789abcdef");
}

std::string base64_of(const std::string& s) {
  std::string out(4 * ((s.size() + 2) / 3) + 1, '\0');
  int n =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

int count_of(const std::string& s, char c) {
  int n = 0;
  for (char x : s) n += x == c;
  return n;
}

// What one thread saw go wrong: the number of wrong results and the first of them.
struct Faults {
  int count = 0;
  std::string first;
  void check(bool ok, const std::string& what) {
    if (ok) return;
    if (count++ == 0) first = what;
  }
};

// The entry's bytes as an independent reader sees them, or "<missing>".
std::string zip_entry(zip_t* archive, const std::string& name) {
  zip_file_t* entry = zip_fopen(archive, name.c_str(), 0);
  if (!entry) return "<missing>";
  std::string bytes;
  char block[4096];
  zip_int64_t n;
  while ((n = zip_fread(entry, block, sizeof block)) > 0) bytes.append(block, n);
  zip_fclose(entry);
  return bytes;
}

std::string shared_entry_name(int t, int round) {
  return "t" + std::to_string(t) + "/r" + std::to_string(round) + ".txt";
}

struct Fixture {
  fs::path folder;
  fs::path shared_archive;
  std::string sleep_program;
  std::string zone, language;  // the single-threaded answers
};

// A program the thread starts under a name of its own (a link to sleep), found with GetPID and
// ended with KillProcess, both through the one program runner all threads share.
void program_turn(const Fixture& f, int t, int round, Faults& faults) {
  // Of one length, so that no name contains another.
  char name_text[32];
  std::snprintf(name_text, sizeof name_text, "vst%05dt%02d", getpid() % 100000, t);
  const std::string name = name_text;
  fs::path link = f.folder / name;
  std::error_code ignored;
  fs::create_symlink(f.sleep_program, link, ignored);
  std::string program = link.string();
  char seconds[] = "30";
  char* argv[] = {program.data(), seconds, nullptr};
  pid_t child = -1;
  if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
    faults.check(false, "no program to find");
    return;
  }
  // The name shows in the process list once the program has replaced the spawning copy.
  std::string found;
  for (int i = 0; i < 200 && found.empty(); ++i) {
    found = GetPID(name.c_str());
    if (found.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  faults.check(found == std::to_string(child),
               "GetPID " + name + " round " + std::to_string(round) + ": " + found);
  KillProcess(name.c_str());
  int status = 0;
  waitpid(child, &status, 0);
  faults.check(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, "KillProcess " + name);
}

std::string round_text(int t, int round);

// An archive of the thread's own under a slot of its own, read back with libzip.
void own_archive_turn(const Fixture& f, int t, int round, const std::string& file,
                      const std::string& text, Faults& faults) {
  const std::string path =
      (f.folder / ("own-" + std::to_string(t) + "-" + std::to_string(round) + ".zip")).string();
  const int slot = 100 + t;
  faults.check(MakePackedFile(path.c_str(), slot) == 0, "MakePackedFile " + path);
  for (const char* name : {"a.txt", "b/c.txt"})
    faults.check(AddPackedFile(file.c_str(), name, slot) == 0, "AddPackedFile " + path);
  faults.check(ClosePackedFile(slot) == 0, "ClosePackedFile " + path);
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  faults.check(archive != nullptr, "zip_open " + path);
  if (!archive) return;
  faults.check(zip_get_num_entries(archive, 0) == 2, "entries of " + path);
  for (const char* name : {"a.txt", "b/c.txt"})
    faults.check(zip_entry(archive, name) == text, std::string("entry ") + name + " of " + path);
  zip_discard(archive);
}

void one_round(const Fixture& f, int t, int round, Faults& faults) {
  const std::string tag = "t" + std::to_string(t) + "-r" + std::to_string(round) + "-";
  const std::string text = round_text(t, round);
  const char* c = text.c_str();
  auto same = [&](const char* got, const std::string& want, const char* what) {
    faults.check(got && want == got, std::string(what) + " " + tag);
  };

  same(ReverseStr(c), reversed(text), "ReverseStr");
  faults.check(CountStr(c, "-") == count_of(text, '-'), "CountStr " + tag);
  same(MidStr(c, 1, "T"), "T" + text.substr(1), "MidStr");

  same(StringToHex(c),
       hex_of(reinterpret_cast<const unsigned char*>(c), text.size(), "0123456789ABCDEF"),
       "StringToHex");
  same(HexToString(StringToHex(c)), text, "HexToString");  // an argument from the own area
  faults.check(IncVar(round) == round + 1, "IncVar " + tag);
  faults.check(BitShiftLeft(t, 3) == t * 8, "BitShiftLeft " + tag);

  const int month = 1 + (t + round) % 12, day = 1 + round % 28, year = 1990 + t;
  same(MDY2Date(month, day, year),
       std::to_string(month) + "-" + std::to_string(day) + "-" + std::to_string(year), "MDY2Date");
  char date[40];
  std::snprintf(date, sizeof date, "%02d/%02d/%04d", month, day, year);
  char first_of_month[40];
  std::snprintf(first_of_month, sizeof first_of_month, "%02d/01/%04d", month, year);
  faults.check(DateDiff(date, first_of_month) == day - 1, "DateDiff " + tag);
  same(Julian2Date(Date2Julian(date)),
       std::to_string(month) + "-" + std::to_string(day) + "-" + std::to_string(year),
       "Julian2Date");
  same(TimeZoneInfo(), f.zone, "TimeZoneInfo");
  same(DefaultLanguage(), f.language, "DefaultLanguage");

  same(MD5(c), digest_hex(EVP_md5(), text), "MD5");
  same(SHA1Print(c), digest_hex(EVP_sha1(), text), "SHA1Print");
  same(EncodeBase64(c), base64_of(text), "EncodeBase64");
  same(DecodeBase64(EncodeBase64(c)), text, "DecodeBase64");
  const std::string key = "key-" + std::to_string(t);
  const std::string secret = text.substr(0, 500);  // the cipher takes up to 504 bytes
  same(BlowFishDeCrypt(BlowFishCrypt(secret.c_str(), key.c_str()), key.c_str()), secret,
       "BlowFish");

  // A folder per thread: the file system serialises the replacing renames within one folder.
  const std::string file =
      (f.folder / std::to_string(t) / ("file-" + std::to_string(t) + ".txt")).string();
  if (round % kFileEvery == 0) {
    faults.check(SaveFile(file.c_str(), c) == 0, "SaveFile " + tag);
    same(LoadFile(file.c_str()), text, "LoadFile");
    faults.check(GetFileSize(file.c_str()) == static_cast<double>(text.size()),
                 "GetFileSize " + tag);
  }
  // A failure's reason belongs to the thread whose call failed.
  const std::string nowhere = (f.folder / ("none-" + std::to_string(t)) / "file").string();
  faults.check(SaveFile(nowhere.c_str(), c) == -1, "SaveFile into no folder " + tag);
  faults.check(std::string_view(GetLastErrorText()).starts_with("SaveFile: "),
               "GetLastErrorText " + tag);
  same(ExtractFileName(file.c_str()), "file-" + std::to_string(t) + ".txt", "ExtractFileName");

  if (round % kSharedEvery == 0) {
    faults.check(AddPackedFile(file.c_str(), shared_entry_name(t, round).c_str(), kSharedSlot) == 0,
                 "AddPackedFile shared " + tag);
  }
  if (round % kOwnArchiveEvery == kOwnArchiveEvery / 2)
    own_archive_turn(f, t, round, file, text, faults);
  if (round % kProgramEvery == kProgramEvery / 2) program_turn(f, t, round, faults);
}

// The text a thread's file held in a round (what one_round writes).
std::string round_text(int t, int round) {
  const std::string tag = "t" + std::to_string(t) + "-r" + std::to_string(round) + "-";
  return tag + std::string(static_cast<std::size_t>((t * 37 + round * 13) % 3000), 'a' + t % 26) +
         "-end";
}

TEST(Threads, SixteenThreadsGetTheirOwnResults) {
  Fixture f;
  std::string pattern = (fs::temp_directory_path() / "vondrel-stress-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  f.folder = pattern;
  f.sleep_program = fs::exists("/usr/bin/sleep") ? "/usr/bin/sleep" : "/bin/sleep";
  f.zone = TimeZoneInfo();
  f.language = DefaultLanguage();
  f.shared_archive = f.folder / "shared.zip";
  ASSERT_EQ(MakePackedFile(f.shared_archive.c_str(), kSharedSlot), 0) << GetLastErrorText();

  for (int t = 0; t < kThreads; ++t) fs::create_directory(f.folder / std::to_string(t));
  std::vector<Faults> faults(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) one_round(f, t, round, faults[t]);
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(faults[t].count, 0) << "thread " << t << ", first: " << faults[t].first;

  // Every thread's additions to the shared archive are in it, each with its round's text.
  ASSERT_EQ(ClosePackedFile(kSharedSlot), 0) << GetLastErrorText();
  int error = 0;
  zip_t* archive = zip_open(f.shared_archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  ASSERT_NE(archive, nullptr) << "libzip error " << error;
  EXPECT_EQ(zip_get_num_entries(archive, 0),
            kThreads * ((kRounds + kSharedEvery - 1) / kSharedEvery));
  int wrong = 0;
  for (int t = 0; t < kThreads; ++t)
    for (int round = 0; round < kRounds; round += kSharedEvery)
      wrong += zip_entry(archive, shared_entry_name(t, round)) != round_text(t, round);
  EXPECT_EQ(wrong, 0);
  zip_discard(archive);
  fs::remove_all(f.folder);
}

}  // namespace
