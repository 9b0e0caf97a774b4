/* Vondrel: ready-made utility functions for any host that can call C functions.
 *
 * Conventions of every export:
 * - Text arguments are NUL-terminated byte strings; a null pointer is the empty text. The library
 *   never writes to them and keeps no pointer to them after the call.
 * - A text result points into the library's result area. It stays valid until the next call of
 *   any export of the library; copy it if you need it longer. Never free it.
 * - Failures show as the empty text, 0, -1 or a value named below. GetLastErrorText then gives
 *   the reason in one line ("SaveFile: No space left on device"); every other export call clears
 *   it first, so it is empty after a call that worked. The reason is kept per calling thread.
 * - One calling thread at a time: serialise calls made from several threads.
 */
#ifndef VONDREL_H
#define VONDREL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

/* ---- Frame ------------------------------------------------------------------------------- */
int32_t About(void);       /* shows the library's notice box; 0 once it is closed */
int32_t IncVar(int32_t x); /* x + 1, wrapping around at INT32_MAX */
/* "<Export>: <reason>" for the last export call of this thread that failed, or "" after one that
 * worked; reading it does not clear it */
const char* GetLastErrorText(void);

/* ---- Searching and counting -------------------------------------------------------------- */
/* non-overlapping occurrences; 0 for an empty pattern */
int32_t CountStr(const char* text, const char* pattern);
/* the same count as CountStr */
int32_t CountStrings(const char* text, const char* pattern);
/* position (from 1) of the first occurrence at or after start, or 0 */
int32_t FindStr(const char* text, const char* pattern, int32_t start);
/* position of the last occurrence, or 0; length + 1 for "" */
int32_t FindStringReverse(const char* text, const char* pattern);

/* ---- Editing, padding and fields --------------------------------------------------------- */
/* insertion placed before position */
const char* InsertStr(const char* text, const char* insertion, int32_t position);
/* text cut or padded to width with fill[0] */
const char* LsetStr(const char* text, int32_t width, const char* fill);
/* byte at position set to replacement[0] */
const char* MidStr(const char* text, int32_t position, const char* replacement);
/* text without the occurrences of pattern */
const char* RemoveStr(const char* text, const char* pattern);
/* the bytes in reverse order */
const char* ReverseStr(const char* text);
/* the index-th field (from 1), or "" */
const char* StrField(const char* text, int32_t index, const char* separator);
/* "," between groups of 3 bytes from the right */
const char* FormatNumber(const char* number);

/* ---- Number and hex text ----------------------------------------------------------------- */
int32_t IsNumeric(const char* text);       /* 1 when the first byte is "-" or a digit, else 0 */
const char* HexToString(const char* hex);  /* bytes of the hex digit pairs, up to a "00" pair */
const char* StringToHex(const char* text); /* two capital hex digits per byte */
const char* Bin2BinStr(int32_t value);     /* binary digits; 64 of them for a negative value */

/* ---- Arithmetic and bits ----------------------------------------------------------------- */
float ArcCosine(int32_t n);                          /* acos of -1, 0 or 1 in radians, else NaN */
float Cosine(float x);                               /* cosine of x radians */
int32_t BitShiftLeft(int32_t value, int32_t count);  /* value << (count & 31) */
int32_t BitShiftRight(int32_t value, int32_t count); /* value >> (count & 31), sign copied in */
int32_t ReverseBits(int32_t value);                  /* bit i moved to bit 31 - i */
float intBitsToFloat(const char* bits);              /* float of 32 binary digits, else NaN */

/* ---- Month/day/year dates and Julian day numbers ----------------------------------------- */
int32_t Date2Day(const char* date);      /* day from characters 4-5 of "mm/dd/yyyy" */
int32_t Date2Month(const char* date);    /* month from characters 1-2 */
int32_t Date2Year(const char* date);     /* year from characters 7-10 */
int32_t Date2Julian(const char* date);   /* Julian day number; a notice for years before 1583 */
const char* Julian2Date(int32_t julian); /* "m-d-yyyy" without leading zeros */
const char* MDY2Date(int32_t month, int32_t day, int32_t year); /* "month-day-year" as given */
int32_t CheckDate(const char* date); /* 1 when the text survives the day-number round trip */

/* ---- Date values, date masks and the clock ----------------------------------------------- */
const char* DateFormat(const char* mask);    /* now, with %yyyy %yy %mm %dd %hh %ii %ss */
const char* TimeFormat(const char* ignored); /* now as "hh:ii:ss" */
int32_t DateDiff(const char* date_a, const char* date_b); /* days from b to a, both "mm/dd/yyyy" */
const char* TimeZoneInfo(void);       /* standard-time name; empty without summer time */
int32_t GetElapsedMilliSeconds(void); /* ms since boot, wrapping at 32 bits */
int32_t Sleep(int32_t milliseconds);  /* 0 after the wait */

/* ---- Digests and checksums --------------------------------------------------------------- */
const char* MD5(const char* text);           /* 32 lower-case hex digits */
const char* SHA1Print(const char* text);     /* 40 lower-case hex digits */
const char* CRC32String(const char* text);   /* signed decimal CRC-32; empty for an empty text */
const char* CRC32FileName(const char* path); /* signed decimal CRC-32; "0" when unreadable */

/* ---- Base64 ------------------------------------------------------------------------------ */
const char* EncodeBase64(const char* text);   /* no line breaks, "=" padding */
const char* DecodeBase64(const char* base64); /* the bytes up to the first zero byte */

/* ---- Blowfish text cipher ---------------------------------------------------------------- */
/* The envelope (Base64 text) of at most 504 bytes of text under a key; 1024 spaces beyond. */
const char* BlowFishCrypt(const char* text, const char* key);
/* The text of an envelope; the empty text when it holds no whole block. */
const char* BlowFishDeCrypt(const char* envelope, const char* key);

/* ---- Path and file queries --------------------------------------------------------------- */
/* Paths go to the system as given; relative ones are relative to the current directory. The
 * path-part functions treat both "\" and "/" as separators and skip a leading double quote. */
int32_t FileExists(const char* path); /* 1 for a file of at least one byte, else 0 */
double GetFileSize(const char* path); /* bytes; -1 missing, -2 a folder; "*" "?" in the
                                         last part: the first fitting entry decides */
/* Attribute bits of the entry itself: 0x10 folder (a link to one too), 0x01 read-only (the
 * caller may not write it), 0x02 hidden (name begins with "."), 0x400 symbolic link, 0x80 a
 * regular file with none of these; -1 when missing. */
int32_t GetFileAttribute(const char* path);
/* "yyyy:mm:dd" local date of a time stamp: 1 creation (birth time where recorded, else last
 * status change), 2 last access, 3 last write; "1970:01:01" for other selectors or no file. */
const char* GetFilesDate(const char* path, int32_t which);
const char* GetFileExtension(const char* path); /* after the last "." of the file part, or "" */
const char* ExtractFileName(const char* path);  /* after the last "\" or "/" */
const char* GetAppsPath(const char* path);      /* the same as ExtractFileName */
const char* GetCurDir(void);                    /* current directory, ending in "/"; "" if gone */
const char* GetTempDir(void);                   /* TMPDIR if a folder, else /tmp; canonical, "/" */
const char* HomeDirectory(void);                /* HOME if absolute, else the user's entry; "/" */
double FreeSize(const char* path);              /* free MiB of its file system (root's reserve
                                                   included); 0 and "Drive not ready!" on failure */

/* ---- File content and file operations ---------------------------------------------------- */
const char* LoadFile(const char* path); /* the file's bytes up to its first zero byte */
int32_t SaveFile(const char* path, const char* text); /* creates or empties, writes; always 0 */
/* Non-overlapping occurrences of the separator in the file (up to its first zero byte). */
int32_t CountLines(const char* path, const char* separator);
int32_t MakeDirectory(const char* path); /* 1 when the last folder of the path was made */
/* Pattern "" or "*.*": removes the folder and everything in it (1 when it is gone). Other
 * patterns ("*", "?"): removes fitting files in it and all subfolders, keeps every folder, 1
 * when the folder itself held a fitting entry. Symbolic links are removed, never followed. */
int32_t RemoveDirectory(const char* path, const char* pattern);
int32_t RemoveFile(const char* path); /* 1 when the file (or link) was removed */
int32_t Movefile(const char* source, const char* target); /* copies, replacing the target; 1 ok */
int32_t NameFile(const char* source, const char* target); /* renames, never replacing; 1 ok */

/* ---- Packed files (ZIP archives) --------------------------------------------------------- */
/* Each addition writes the whole archive to disk at once. All three always return 0. */
int32_t MakePackedFile(const char* path, int32_t slot); /* new archive under slot (>= 0) */
/* Adds a file under the entry name (stored as UTF-8; other bytes read as Windows-1252). */
int32_t AddPackedFile(const char* file, const char* entry_name, int32_t slot);
int32_t ClosePackedFile(int32_t slot); /* -1 closes every open archive */

/* ---- System queries ---------------------------------------------------------------------- */
const char* GetComputerName(void); /* the host name in full */
const char* GetUserName(void);     /* login name of the effective user; empty if it has none */
int32_t GetCpuCount(void);         /* processors online, at most 32 */
/* Decimal byte count: 1 total RAM, 2 available RAM (MemAvailable), 3 the process's user address
 * space (lowered to RLIMIT_AS when set), 4 that less what the process has mapped, 5 RAM plus
 * swap, 6 available RAM plus free swap, 7 page size; "0" for any other selector or a failure. */
const char* GetMemory(int32_t which);
const char* GetOsVersion(void); /* a Windows or Mac OS name; empty on Linux */
const char* GetOSBuild(void);   /* "4.<major>.<minor>" of the kernel (4 stands for Linux) */
/* The primary language of LC_ALL, LC_MESSAGES or LANG (the first one set) as "LANG_ENGLISH",
 * "LANG_FRENCH", ...; empty for a language without a name here and for the C locale. */
const char* DefaultLanguage(void);
const char* ListPrinters(void); /* always the empty text */

/* ---- Process commands -------------------------------------------------------------------- */
/* Opens the program or document with xdg-open without waiting for it; always 0. A path in double
 * quotes ends at its closing quote; folders behind a "|" are dropped. */
int32_t RunApplication(const char* path);
/* The first field (the process id) of the first line of "ps -A" that contains the name; empty
 * when none does. */
const char* GetPID(const char* name);
/* Runs "kill -9" with the first field of the first line of "ps -A" that contains the name;
 * always 0. */
int32_t KillProcess(const char* name);
/* "Serial Number: ..." of the last removable USB device in the system_profiler report; empty
 * where that tool is missing. */
const char* GetUSBSerial(void);

/* ---- Network clients --------------------------------------------------------------------- */
const char* GetHttpString(const char* url); /* HTTP/1.0 GET on port 80; the body, "" after 5 s */
int32_t DownloadHTTPFile(const char* url, const char* path); /* body of a 200/302 to path; 0 */
/* Sends one plain-text message over SMTP (no authentication); an empty recipient sends no To. */
int32_t eMail(const char* sender, const char* subject, const char* body, const char* server,
              int32_t port, const char* recipient);
/* Logs in on port 21 and uploads the file (active mode) under its file part; login kept open. */
int32_t FTP(const char* server, const char* user, const char* password, const char* path);

/* ---- Input box and pickers --------------------------------------------------------------- */
/* Every dialog is modal, kept above the caller's focused GTK window, and returns once it is
 * closed; the caller's other windows are insensitive meanwhile. Texts shown are UTF-8, or
 * Windows-1252 when not valid UTF-8; results are UTF-8. Without a display (DISPLAY or
 * WAYLAND_DISPLAY), without libvondrel-gtk.so beside the library, when GTK cannot start, or for a
 * call from another thread than the one GTK runs on (the first dialog's, or the main thread when
 * the host runs GTK itself), each gives its cancel result at once. */
/* One line of text: mode 0 plain, 1 masked, other modes show nothing; "" on Escape or close. */
const char* InputBox(const char* title, const char* prompt, const char* text, int32_t mode);
/* The picked full path, or "". The default file gives the folder to start in (before its last
 * "/") and the file name (when valid); the pattern "Text|*.txt|Sources|*.c;*.h" gives the
 * filters, the first selected. The save dialog does not ask before replacing a file. */
const char* OpenDialog(const char* title, const char* default_file, const char* pattern);
const char* SaveDialog(const char* title, const char* default_file, const char* pattern);
const char* SelectPath(const char* title, const char* folder); /* the folder ending in "/", or "" */
int32_t ColorDialog(void); /* 0x00BBGGRR, starting at black; -1 when cancelled */
/* "Family N" in whole points; the face passed in and " 0" when cancelled. */
const char* FontDialog(const char* face, int32_t points);

/* ---- Clipboard and screen ---------------------------------------------------------------- */
/* The X11 CLIPBOARD selection; without a display nothing is done and "" is read. */
int32_t ClearClip(void);       /* leaves the clipboard without an owner; always 0 */
const char* GetClipText(void); /* the clipboard's text as UTF-8, up to its first NUL, or "" */
/* puts text on the clipboard (bytes that are not UTF-8 read as Windows-1252); it stays after
 * this process ends, until another program takes the clipboard; always 0 */
int32_t SendClipText(const char* text);
/* writes the rectangle from (0, 0) the size of the last monitor as a 24-bit BMP file; always 0 */
int32_t ScreenShot(const char* path);
const char* GetDeskTopDepth(
    void); /* "<width>x<height>x<depth>" of the primary monitor, or "0x0x0" */

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif

#ifdef __cplusplus
}
#endif

#endif /* VONDREL_H */
