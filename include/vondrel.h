/* SPDX-License-Identifier: MIT */
/** @file vondrel.h
 * @brief Ready-made utility functions for any host that can call C functions.
 *
 * Conventions of every export:
 * - Text arguments are NUL-terminated byte strings; a null pointer is the empty text. The library
 *   never writes to them and keeps no pointer to them after the call.
 * - A text result points into the result area of the calling thread. It stays valid until that
 *   thread's next call of any export of the library; copy it if you need it longer. Never free it.
 *   vondrel_result_length() gives its length in bytes, zero bytes included, so binary data
 *   (LoadFile of any file, DecodeBase64, GetHttpString, GetClipText) comes over whole.
 * - Failures show as the empty text, 0, -1 or a value named in the export's description.
 *   GetLastErrorText then gives the reason in one line ("SaveFile: No space left on device") and
 *   vondrel_last_error_code() an errno value to branch on (ENOSPC); every other export call
 *   clears both first, so after a call that worked the reason is empty and the code 0. Both are
 *   kept per calling thread, and reading them leaves the last text result valid.
 * - Any thread may call any export at any time, several threads at once; only the dialogs keep to
 *   one thread and give their cancel result at once to a call from another (see `InputBox`).
 *
 * Every export has a second name with the prefix vondrel_ (vondrel_MD5 for MD5), the same
 * function. Define VONDREL_PREFIXED_ONLY before including this header to declare only the prefixed
 * names, so that it goes together with headers that declare functions of the same names
 * (<openssl/md5.h> declares MD5). Such a program links libvondrel-prefixed.so.1 (pkg-config
 * vondrel-prefixed, which defines VONDREL_PREFIXED_ONLY), the same code exporting only the
 * prefixed names: libvondrel.so.1 exports both, so with it the link order would decide whose MD5
 * the program calls.
 *
 * vondrel(3) is the overview; each family has a page of its own (vondrel-text(3),
 * vondrel-files(3), ...), and so has each export under its name (SaveFile(3)).
 */
#ifndef VONDREL_H
#define VONDREL_H

#include <stddef.h>
#include <stdint.h>

/* The version of this header; vondrel_version() gives the version of the library loaded. */
/** The major version of this header: a program built against 1.x runs with any library 1.y of y
 * at least x. A function new in 1.1 is in the symbol version VONDREL_1.1, so a program that uses
 * it refuses to start with a 1.0 library, naming what it lacks. */
#define VONDREL_VERSION_MAJOR 1
/** The minor version of this header. */
#define VONDREL_VERSION_MINOR 1
/** The patch version of this header. */
#define VONDREL_VERSION_PATCH 0
/** The version as one number, 0xMMmmpp, so that versions compare: 1.0.0 is 0x010000. */
#define VONDREL_VERSION_NUM \
  ((VONDREL_VERSION_MAJOR << 16) | (VONDREL_VERSION_MINOR << 8) | VONDREL_VERSION_PATCH)

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

/** @defgroup vondrel-library Library
 * @brief The library's own notice and the smallest call.
 * @{ */

/** @brief The version of the library loaded, such as "1.1.0".
 *
 * Compare it with VONDREL_VERSION_MAJOR and its neighbours to see whether the library a program
 * runs with is the one it was built against. Only the prefixed name exists.
 *
 * @return the version text; it stays valid while the library is loaded. Cannot fail.
 */
const char* vondrel_version(void);

/** @brief The length in bytes of the calling thread's last text result, zero bytes included.
 *
 * A text result ends with a NUL, but binary data (the bytes of a file from LoadFile, the decoded
 * bytes of DecodeBase64, the body GetHttpString fetched, the text on the clipboard) may hold zero
 * bytes before its end: read that many bytes from the result instead of stopping at the first
 * zero. Calls that return a number, GetLastErrorText and vondrel_last_error_code leave the
 * result and its length as they are. Only the prefixed name exists; since 1.1.
 *
 * @return the byte count of the result the calling thread's last text-returning export gave;
 *         0 before its first one. Cannot fail.
 */
size_t vondrel_result_length(void);

/** @brief An errno value that classifies why the calling thread's last export call failed.
 *
 * It is recorded with every reason GetLastErrorText gives: the system's own code where the
 * system refused (ENOENT, EACCES, ENOSPC, ...), EINVAL for an argument the export refuses,
 * ETIMEDOUT, ECONNREFUSED, EHOSTUNREACH and the like for a connection, EPROTO for a server or
 * peer that broke its protocol, EIO where no other code fits. The network clients add ENOENT for
 * a host name that has no address (EAGAIN when the name server did not answer) and for an HTTP
 * 404 or 410, EACCES for a login or an HTTP access (401, 403, 407) the server refused, EPERM for
 * a certificate that is not trusted or a redirect from https to http, ELOOP for too many
 * redirects and ECONNRESET for a connection that broke. Like the reason it is cleared by every
 * export call but the readers (GetLastErrorText, vondrel_result_length and this one) and kept
 * per thread. Only the prefixed name exists; since 1.1.
 *
 * @return the code, never 0 after a failure; 0 after a call that worked. Cannot fail.
 */
int vondrel_last_error_code(void);

/** The calling thread's progress function: told the bytes `done` of `total` (-1 when not known);
 * a non-zero return cancels the call. */
typedef int (*vondrel_progress_fn)(void* context, int64_t done, int64_t total);

/** @brief Sets the calling thread's progress function, which reports and cancels long calls.
 *
 * Downloads (DownloadHTTPFile, GetHttpString), FTP uploads, AddPackedFile (the bytes read of the
 * source), CRC32FileName, LoadFile, SaveFile, CountLines, and Movefile and NameFile when they
 * copy report the bytes of their main work to it: once at the start with done 0, then at most
 * about ten times a second while bytes move, and once at the end with done equal to total. It
 * is called on the calling thread only (threads that work for a call report through it), never
 * while the library holds a lock the function could need; exports called from inside it report
 * nothing, and a text result one of them gives is its own (valid until the thread's next call),
 * leaving the result of the call under way whole. A non-zero return cancels the call within one
 * block: it gives its failure result, GetLastErrorText says "<Export>: cancelled by the progress
 * function", vondrel_last_error_code gives ECANCELED, and every file is left as it was before the
 * call. The setting stays until it is set again; a call under way keeps the function it started
 * with. Other threads have their own setting. Setting it clears no reason: GetLastErrorText still
 * tells of the last call. Only the prefixed name exists; since 1.1.
 *
 * @code
 * #include <inttypes.h>
 * #include <stdio.h>
 * #include <vondrel.h>
 *
 * // A download that shows how far it got and gives up after 100 MiB.
 * static int shown(void* context, int64_t done, int64_t total) {
 *     (void)context;
 *     if (total > 0)
 *         fprintf(stderr, "\r%" PRId64 " of %" PRId64 " bytes", done, total);
 *     else
 *         fprintf(stderr, "\r%" PRId64 " bytes", done);
 *     return done > (INT64_C(100) << 20);  // non-zero: cancel
 * }
 *
 * int main(int argc, char** argv) {
 *     if (argc != 3) {
 *         fprintf(stderr, "usage: %s url file\n", argv[0]);
 *         return 2;
 *     }
 *     vondrel_set_progress(shown, NULL);
 *     int32_t result = vondrel_DownloadHTTPFile(argv[1], argv[2]);
 *     vondrel_set_progress(NULL, NULL);
 *     fputc('\n', stderr);
 *     if (result != 0) {
 *         fprintf(stderr, "%s\n", vondrel_GetLastErrorText());
 *         return 1;
 *     }
 *     return 0;
 * }
 * @endcode
 *
 * @param fn the function, or NULL for none.
 * @param context given to fn as its first argument, as it is.
 */
void vondrel_set_progress(vondrel_progress_fn fn, void* context);

#ifndef VONDREL_PREFIXED_ONLY

/** @brief Shows the library's notice box and waits until it is closed.
 *
 * A GTK message box with the library's name and web page, modal like every dialog. Without a
 * display or without the desktop module it returns at once.
 *
 * @return 0 once the box is closed (or at once without a display).
 */
int32_t About(void);

/** @brief x + 1, wrapping around at INT32_MAX.
 *
 * @param x any integer.
 * @return x + 1; 2147483647 gives -2147483648. Cannot fail.
 */
int32_t IncVar(int32_t x);

/** @brief Why the calling thread's last export call failed.
 *
 * Every export call other than this one and vondrel_last_error_code clears the reason first, so
 * after a call that worked it is empty; reading it does not clear it. Each thread has its own.
 * The text lives apart from the result area: reading it leaves the last text result valid.
 *
 * @return the text "<Export>: <reason>", such as "SaveFile: Permission denied"; the empty
 *         text after a call that worked. It stays valid until the thread's next call of another
 *         export.
 */
const char* GetLastErrorText(void);

/** @} */

/** @defgroup vondrel-text Text
 * @brief Searching, counting, editing and converting texts.
 *
 * Every text function works on bytes (any value 1 to 255), case-sensitively, in time linear in
 * the text whatever the pattern. Positions count bytes from 1.
 * @{ */

/** @brief Non-overlapping occurrences of pattern in text.
 *
 * Counting goes from the left; "aaaa" holds "aa" twice.
 *
 * @param text the text searched.
 * @param pattern the text counted.
 * @return the count; 0 for an empty pattern or text.
 */
int32_t CountStr(const char* text, const char* pattern);

/** @brief The same count as CountStr.
 *
 * @param text the text searched.
 * @param pattern the text counted.
 * @return the number of non-overlapping occurrences; 0 for an empty pattern.
 */
int32_t CountStrings(const char* text, const char* pattern);

/** @brief Position (from 1) of the first occurrence of pattern at or after start.
 *
 * @param text the text searched.
 * @param pattern the text looked for.
 * @param start the position (from 1) the search begins at; values below 1 count as 1.
 * @return the position of the occurrence, or 0 when there is none.
 */
int32_t FindStr(const char* text, const char* pattern, int32_t start);

/** @brief Position (from 1) of the last occurrence of pattern in text.
 *
 * @param text the text searched.
 * @param pattern the text looked for.
 * @return the position of the last occurrence, or 0 when there is none; the length of text plus
 *         1 for the empty pattern.
 */
int32_t FindStringReverse(const char* text, const char* pattern);

/** @brief The text with insertion placed before position.
 *
 * @param text the text.
 * @param insertion the text inserted.
 * @param position where insertion goes (from 1); beyond the end it is appended.
 * @return the new text.
 */
const char* InsertStr(const char* text, const char* insertion, int32_t position);

/** @brief The text cut or padded on the right to width bytes.
 *
 * @param text the text.
 * @param width the length of the result; 0 or less gives the empty text.
 * @param fill its first byte pads; an empty fill only cuts.
 * @return the text of exactly width bytes; with an empty fill, the text cut to at most width.
 */
const char* LsetStr(const char* text, int32_t width, const char* fill);

/** @brief The text with the byte at position set to the first byte of replacement.
 *
 * @param text the text.
 * @param position the byte replaced (from 1).
 * @param replacement its first byte is put in.
 * @return the new text; the text unchanged when position lies outside it.
 */
const char* MidStr(const char* text, int32_t position, const char* replacement);

/** @brief The text without the occurrences of pattern.
 *
 * Occurrences are removed left to right without overlapping, in one pass.
 *
 * @param text the text.
 * @param pattern the text removed; an empty pattern removes nothing.
 * @return the text left.
 */
const char* RemoveStr(const char* text, const char* pattern);

/** @brief The bytes of the text in reverse order.
 *
 * Reverses bytes, not characters: a UTF-8 character of several bytes comes out reversed too.
 *
 * @param text the text.
 * @return the reversed text.
 */
const char* ReverseStr(const char* text);

/** @brief The index-th field (from 1) of a text split at separator.
 *
 * @param text the text.
 * @param index which field, from 1.
 * @param separator the text between fields.
 * @return the field, or the empty text when there is no such field.
 */
const char* StrField(const char* text, int32_t index, const char* separator);

/** @brief The number with "," between groups of 3 bytes from the right.
 *
 * The text is grouped as it is, without being read as a number: "1234567" gives "1,234,567".
 *
 * @param number the digits.
 * @return the grouped text.
 */
const char* FormatNumber(const char* number);

/** @brief Whether the text begins like a number.
 *
 * @param text the text.
 * @return 1 when the first byte is "-" or a digit, else 0.
 */
int32_t IsNumeric(const char* text);

/** @brief The bytes written as pairs of hex digits.
 *
 * Reading stops at a "00" pair or at the end of the text.
 *
 * @param hex hex digit pairs, either case.
 * @return the bytes.
 */
const char* HexToString(const char* hex);

/** @brief Two capital hex digits per byte of the text.
 *
 * @param text the text.
 * @return the hex text, twice as long.
 */
const char* StringToHex(const char* text);

/** @brief The value in binary digits.
 *
 * @param value any integer.
 * @return the binary digits without leading zeros ("0" for 0); 64 digits for a negative value
 *         (its 64-bit two's complement).
 */
const char* Bin2BinStr(int32_t value);

/** @} */

/** @defgroup vondrel-numbers Numbers
 * @brief Arithmetic and bits.
 * @{ */

/** @brief The arc cosine of -1, 0 or 1 in radians.
 *
 * Computed in double precision and rounded once to float.
 *
 * @param n -1, 0 or 1.
 * @return acos(n); NaN for any other value.
 */
float ArcCosine(int32_t n);

/** @brief The cosine of x radians.
 *
 * Computed in double precision and rounded once to float.
 *
 * @param x an angle in radians.
 * @return cos(x); NaN for an infinite or NaN x.
 */
float Cosine(float x);

/** @brief value shifted left by count & 31 bits.
 *
 * @param value any integer.
 * @param count only its low five bits count.
 * @return the shifted value, bits shifted out are lost. Cannot fail.
 */
int32_t BitShiftLeft(int32_t value, int32_t count);

/** @brief value shifted right by count & 31 bits, the sign bit copied in.
 *
 * @param value any integer.
 * @param count only its low five bits count.
 * @return the shifted value. Cannot fail.
 */
int32_t BitShiftRight(int32_t value, int32_t count);

/** @brief value with bit i moved to bit 31 - i.
 *
 * @param value any integer.
 * @return the value with its 32 bits in reverse order. Cannot fail.
 */
int32_t ReverseBits(int32_t value);

/** @brief The float whose 32 bits are the binary digits given.
 *
 * @param bits exactly 32 characters "0" or "1", the sign bit first.
 * @return the float; NaN for any other text.
 */
float intBitsToFloat(const char* bits);

/** @} */

/** @defgroup vondrel-calendar Dates and the clock
 * @brief Month/day/year dates, Julian day numbers, date masks and the clock.
 *
 * Dates are texts "mm/dd/yyyy". Date values count seconds from 1970-01-01 in wall-clock time
 * (no zone), valid to 2038-01-18.
 * @{ */

/** @brief The day from characters 4-5 of "mm/dd/yyyy".
 *
 * @param date a date "mm/dd/yyyy".
 * @return the day; 0 when those characters are not digits.
 */
int32_t Date2Day(const char* date);

/** @brief The month from characters 1-2 of "mm/dd/yyyy".
 *
 * @param date a date "mm/dd/yyyy".
 * @return the month; 0 when those characters are not digits.
 */
int32_t Date2Month(const char* date);

/** @brief The year from characters 7-10 of "mm/dd/yyyy".
 *
 * @param date a date "mm/dd/yyyy".
 * @return the year; 0 when those characters are not digits.
 */
int32_t Date2Year(const char* date);

/** @brief The Julian day number of a date "mm/dd/yyyy".
 *
 * The Gregorian calendar is used throughout. For a year before 1583 the notice "Date is less
 * than 1583" is shown first (a dialog on a display; nothing without one).
 *
 * @param date a date "mm/dd/yyyy".
 * @return the day number (2451545 for "01/01/2000").
 */
int32_t Date2Julian(const char* date);

/** @brief The date of a Julian day number as "m-d-yyyy".
 *
 * @param julian a Julian day number.
 * @return the date without leading zeros, such as "1-1-2000".
 */
const char* Julian2Date(int32_t julian);

/** @brief The text "month-day-year" of the three numbers as given.
 *
 * The numbers are not checked: MDY2Date(13, 40, 1) gives "13-40-1".
 *
 * @param month the month.
 * @param day the day.
 * @param year the year.
 * @return the text.
 */
const char* MDY2Date(int32_t month, int32_t day, int32_t year);

/** @brief Whether a date text comes back unchanged from its Julian day number.
 *
 * The text is read as Date2Julian reads it and compared with what Julian2Date writes for that
 * day, which has "-" between the fields and no leading zeros: only a real day written
 * "mm-dd-yyyy" with a month of 10 to 12 and a day of 10 or more gives 1. "12-25-2010" gives 1;
 * "12/25/2010", "01-05-2010" and "02-30-2010" give 0.
 *
 * @param date a date text.
 * @return 1 when the text survives the round trip through its Julian day number, else 0.
 */
int32_t CheckDate(const char* date);

/** @brief The current local time written with a mask.
 *
 * The mask's placeholders `%yyyy`, `%yy`, `%mm`, `%dd`, `%hh` (24 hours), `%ii` (minutes) and
 * `%ss` are replaced, all other text is kept. The time zone is the process's (TZ).
 *
 * @param mask the text with placeholders.
 * @return the filled-in mask.
 */
const char* DateFormat(const char* mask);

/** @brief The current local time as "hh:ii:ss".
 *
 * @param ignored not read.
 * @return the time of day in 24 hours.
 */
const char* TimeFormat(const char* ignored);

/** @brief The days from date_b to date_a, both "mm/dd/yyyy".
 *
 * @param date_a the later date.
 * @param date_b the earlier date.
 * @return the days between them; negative when date_a is earlier.
 */
int32_t DateDiff(const char* date_a, const char* date_b);

/** @brief The name of the local time zone's standard time.
 *
 * The zone is the process's (TZ, else /etc/localtime).
 *
 * @return the standard-time name (tzname[0], such as "CET"); the empty text for a zone without
 *         summer time.
 */
const char* TimeZoneInfo(void);

/** @brief Milliseconds since the system started.
 *
 * Time in suspend counts (CLOCK_BOOTTIME).
 *
 * @return the milliseconds in 32 bits: the count wraps to negative values after 24.8 days.
 */
int32_t GetElapsedMilliSeconds(void);

/** @brief Waits for a number of milliseconds.
 *
 * The calling thread waits; a signal does not cut the wait short. The count is read as an
 * unsigned 32-bit number, so -1 waits about 49 days.
 *
 * @param milliseconds the wait.
 * @return 0 after the wait.
 */
int32_t Sleep(int32_t milliseconds);

/** @} */

/** @defgroup vondrel-crypto Digests, Base64 and the text cipher
 * @brief MD5, SHA-1, CRC-32, Base64 and a Blowfish text cipher.
 *
 * The Blowfish text cipher is an obfuscation format, not authenticated encryption.
 * @{ */

/** @brief The MD5 digest of the text.
 *
 * @param text the bytes digested.
 * @return 32 lower-case hex digits.
 */
const char* MD5(const char* text);

/** @brief The SHA-1 digest of the text.
 *
 * @param text the bytes digested.
 * @return 40 lower-case hex digits.
 */
const char* SHA1Print(const char* text);

/** @brief The CRC-32 of the text as a signed decimal number.
 *
 * @param text the bytes checked.
 * @return the CRC-32 read as a signed 32-bit number in decimal ("907060870" for "hello"); the empty
 *         text for an empty text.
 */
const char* CRC32String(const char* text);

/** @brief The CRC-32 of a file's content as a signed decimal number.
 *
 * The file is read in bounded blocks, so files of any size work. Only regular files are read:
 * a FIFO or a device gives the failure result at once.
 *
 * @param path the file.
 * @return the CRC-32 read as a signed 32-bit number in decimal; "0" when the file cannot be read
 *         (GetLastErrorText tells why).
 */
const char* CRC32FileName(const char* path);

/** @brief The text in Base64.
 *
 * @param text the bytes encoded.
 * @return Base64 without line breaks, padded with "=".
 */
const char* EncodeBase64(const char* text);

/** @brief The bytes of a Base64 text.
 *
 * @param base64 the Base64 text.
 * @return the bytes decoded; vondrel_result_length() counts them all, zero bytes included (read
 *         as a NUL-terminated text they end at the first).
 */
const char* DecodeBase64(const char* base64);

/** @brief The text enciphered under a key, as a Base64 envelope.
 *
 * @param text at most 504 bytes of text.
 * @param key the key.
 * @return the envelope (Base64); 1024 spaces for a text longer than 504 bytes.
 */
const char* BlowFishCrypt(const char* text, const char* key);

/** @brief The text of an envelope made by BlowFishCrypt under the same key.
 *
 * A wrong key gives other bytes, not a failure: the format carries no check.
 *
 * @param envelope the Base64 envelope.
 * @param key the key.
 * @return the text; the empty text when the envelope holds no whole block.
 */
const char* BlowFishDeCrypt(const char* envelope, const char* key);

/** @} */

/** @defgroup vondrel-files Files and folders
 * @brief Path queries, file content and file operations.
 *
 * Paths go to the system as given; relative ones are relative to the current directory. The
 * path-part functions treat both `\` and "/" as separators and skip a leading double quote.
 * Folder results end in "/". Opening a user's path never blocks: a FIFO without a writer or
 * reader fails at once.
 * @{ */

/** @brief Whether a file of at least one byte exists.
 *
 * @param path the file.
 * @return 1 for a file of at least one byte, else 0 (missing, empty, a folder).
 */
int32_t FileExists(const char* path);

/** @brief The size of a file in bytes.
 *
 * With `*` or `?` in the last part of the path, the first fitting entry of the folder decides.
 *
 * @param path the file, or a pattern in its last part.
 * @return the size in bytes; -1 when missing, -2 for a folder.
 */
double GetFileSize(const char* path);

/** @brief The attribute bits of an entry itself (a link is not followed).
 *
 * 0x10 folder (a link to one too), 0x01 read-only (the caller may not write it), 0x02 hidden
 * (the name begins with "."), 0x400 symbolic link, 0x80 a regular file with none of these.
 *
 * @param path the entry.
 * @return the bits; -1 when missing.
 */
int32_t GetFileAttribute(const char* path);

/** @brief The local date "yyyy:mm:dd" of one of a file's time stamps.
 *
 * @param path the file.
 * @param which 1 creation (the birth time where the file system records one, else the last
 *        status change), 2 last access, 3 last write.
 * @return the date; "1970:01:01" for another selector or a missing file.
 */
const char* GetFilesDate(const char* path, int32_t which);

/** @brief The extension of the file part of a path.
 *
 * @param path the path.
 * @return the text after the last "." of the file part, or the empty text.
 */
const char* GetFileExtension(const char* path);

/** @brief The file part of a path.
 *
 * @param path the path.
 * @return the text after the last `\` or "/".
 */
const char* ExtractFileName(const char* path);

/** @brief The same as ExtractFileName.
 *
 * @param path the path.
 * @return the text after the last `\` or "/".
 */
const char* GetAppsPath(const char* path);

/** @brief The current directory.
 *
 * @return the absolute path ending in "/"; the empty text when it no longer exists.
 */
const char* GetCurDir(void);

/** @brief The folder for temporary files.
 *
 * @return TMPDIR when it names a folder, else /tmp; canonical and ending in "/".
 */
const char* GetTempDir(void);

/** @brief The user's home folder.
 *
 * @return HOME when it is absolute, else the home of the user's account entry; ending in "/".
 */
const char* HomeDirectory(void);

/** @brief The free space of the file system that holds a path, in MiB.
 *
 * Counts the blocks free to root too (statvfs f_bfree).
 *
 * @param path any path on the file system.
 * @return the free MiB (0 on a full file system, which is no failure); 0 on failure too, after
 *         the notice "Drive not ready!" (a dialog on a display; GetLastErrorText tells why).
 */
double FreeSize(const char* path);

/** @brief The content of a file.
 *
 * Only regular files are read. The result holds every byte of the file: vondrel_result_length()
 * counts them, zero bytes included (read as a NUL-terminated text it ends at the first). No link
 * another user made in a sticky folder that others may write (such as /tmp) is followed, in the
 * last part of the path or in a folder part, as the kernel's fs.protected_symlinks would refuse
 * it: the same holds for every path an export reads, asks about, lists or removes.
 *
 * @param path the file.
 * @return the file's bytes; the empty text when it cannot be read (GetLastErrorText tells why).
 */
const char* LoadFile(const char* path);

/** @brief Writes a text as the whole content of a file, whole or not at all.
 *
 * The text goes to a new file in the same folder, readable by its owner only while it is
 * written, which then replaces the target in one step: a reader sees the old content or the new,
 * never a part, and a full disk leaves the old file as it was. A crash or kill -9 during the call
 * leaves the old file or the whole new one; the temporary file it leaves beside it (named
 * `.<name>.<pid>-<random>.tmp`) is removed by a later write into that folder. The old file's
 * mode (and owner, for root) is kept, and so are its extended attributes (its ACL, security
 * label and user attributes, not a file capability); one the file system or the caller's rights
 * do not allow on the new file is left out, and the file is replaced all the same; a symbolic link
 * is kept and the file it names is replaced, except a link another user made in a sticky folder
 * that others may write (such as /tmp), which is refused as the kernel's fs.protected_symlinks
 * would refuse it; a character device such as /dev/null is written directly, and so is the open
 * file a link of /proc stands for (/dev/stdout, /proc/self/fd/3: a pipe, or a regular file from
 * its start, as a shell's redirection writes it); a FIFO without a reader fails at once. In such a
 * sticky folder a file that belongs neither to the caller nor to the folder's owner is refused as
 * the kernel's fs.protected_regular refuses it: another user may have made it there to be handed
 * the text. A file whose permission bits deny the caller writing it is refused, as a shell's
 * redirection refuses it, though its folder would let it be replaced. A file the caller may write
 * but not replace (its folder is not writable, or it is the folder owner's file in a sticky folder)
 * is written in place: the new text goes after the old content first, so a full disk fails with the
 * old content whole, and is then moved to the start; a crash during that leaves a mix of old and
 * new.
 *
 * Durability: the new file's data is flushed to the disk (fdatasync) before it takes the
 * target's name, and the folder (fsync) after, so a power cut or a system crash too leaves the
 * old file or the whole new one, and a call that has returned 0 leaves the new one. A write in
 * place is flushed before the call returns. If only the folder's flush fails, the call fails
 * with the new content already in place.
 *
 * @param path the file.
 * @param text the new content.
 * @return 0 on success; -1 on failure (GetLastErrorText tells why).
 */
int32_t SaveFile(const char* path, const char* text);

/** @brief Non-overlapping occurrences of separator in a file.
 *
 * @param path the file (read up to its first zero byte).
 * @param separator the text counted, such as `\n` (a line break).
 * @return the count; 0 when the separator is empty or when the file cannot be read
 *         (GetLastErrorText tells why).
 */
int32_t CountLines(const char* path, const char* separator);

/** @brief Makes the last folder of a path.
 *
 * The folders above it must exist; the new folder gets mode 0777 less the umask. No link another
 * user made in a sticky folder that others may write is followed on the way.
 *
 * @param path the folder.
 * @return 1 when it was made; 0 when it exists already or cannot be made (GetLastErrorText
 *         tells why).
 */
int32_t MakeDirectory(const char* path);

/** @brief Removes a folder and its content, or the fitting files in a folder tree.
 *
 * Pattern "" or `*.*` removes the folder and everything in it, except that the root folder ("/",
 * however the path names it) is refused with nothing removed, as rm refuses it. Other patterns
 * (with `*` and `?`) remove the fitting files in it and in all its subfolders and keep every
 * folder. Symbolic links are removed, never followed out of the tree, and no link another user made
 * in a sticky folder that others may write is followed on the way to the folder. The removal stays
 * on the file system of the folder: a folder inside it where another file system (or a bind mount)
 * is mounted is left alone with all it holds, and named by GetLastErrorText. A crash or kill -9
 * during the call leaves what was not removed yet; nothing is flushed, so a power cut may bring
 * back what was removed.
 *
 * @param path the folder.
 * @param pattern the names removed.
 * @return 1 when the folder is gone (pattern "" or `*.*`) or, for other patterns, when the folder
 *         itself held a fitting entry; else 0. Whatever the result, GetLastErrorText names the
 *         first entry that could not be removed, and why.
 */
int32_t RemoveDirectory(const char* path, const char* pattern);

/** @brief Removes a file or a symbolic link.
 *
 * No link another user made in a sticky folder that others may write is followed on the way.
 *
 * @param path the file; a folder is not removed.
 * @return 1 when it was removed, else 0 (GetLastErrorText tells why).
 */
int32_t RemoveFile(const char* path);

/** @brief Copies a file over another, replacing the target whole.
 *
 * The copy is written as SaveFile writes: to a new file beside the target that only its owner
 * can read, which then replaces it in one step, so a failed copy, a crash or a kill -9 leaves the
 * old target as it was, and it is flushed as SaveFile flushes, so a power cut does too. The copy
 * gets the source's mode, and the old target's extended attributes but not its ACL; links,
 * another user's files and files that cannot be replaced are handled as by SaveFile. No link
 * another user made in a sticky folder that others may write is followed to the source either. The
 * source stays.
 *
 * @param source the file copied.
 * @param target the file made or replaced.
 * @return 1 on success, 0 on failure (GetLastErrorText tells why).
 */
int32_t Movefile(const char* source, const char* target);

/** @brief Renames a file, never replacing an existing target.
 *
 * Across file systems the file is copied to a temporary file beside the target (owner only,
 * as SaveFile writes), which takes the new name only once it is whole and only if the name is
 * still free; then the source is removed, if its name still stands for the file that was copied.
 * The copy is read from the source as it was found, never opened again by its name. It keeps its
 * mode and times (and owner, for root). A crash or kill -9 during the call leaves the source, and
 * either no target or the whole one; the copy is flushed as SaveFile flushes before the source
 * goes, so a power cut leaves the source, the whole copy, or both. The temporary file goes with
 * a later write into that folder. No link another user made in a sticky folder that others may
 * write is followed in either path. A rename within one file system is not flushed.
 *
 * @param source the file.
 * @param target the new name; it must not exist.
 * @return 1 on success, 0 on failure (the target exists, the source is missing, ...:
 *         GetLastErrorText tells why).
 */
int32_t NameFile(const char* source, const char* target);

/** @} */

/** @defgroup vondrel-archive ZIP archives
 * @brief Packed files: making a ZIP archive one file at a time.
 *
 * An archive is open under a slot number from MakePackedFile to ClosePackedFile. Each addition
 * is on disk when the call returns, so the archive is complete after every call, and an
 * addition that fails (a full disk) leaves the archive as it was. The archives open with every
 * ZIP reader.
 * @{ */

/** @brief Starts a new, empty ZIP archive under a slot number.
 *
 * Nothing is written yet: an existing file at the path stays as it was until the first
 * AddPackedFile that works replaces it whole (as SaveFile replaces a file), so closing the slot
 * without one, or a crash before it, leaves the old file. A path naming a folder, a FIFO, a
 * socket or a device, or one that could not be replaced, is refused here and left as it is.
 *
 * @param path the archive file.
 * @param slot a number (0 or more; a negative one is refused) the other calls name the archive by.
 * @return 0 on success; -1 on failure (GetLastErrorText tells why).
 */
int32_t MakePackedFile(const char* path, int32_t slot);

/** @brief Adds a file to the archive open under a slot.
 *
 * The first addition writes a new file that replaces the path whole; later ones grow the
 * archive in place, as `zip -g` does: the entry is written where the directory began and the
 * directory after it. A failed addition puts the archive back as it was, but a crash or kill -9
 * in the middle of a later addition can leave the archive without its directory, unreadable
 * until it is made again. Each addition is flushed to the disk before the call returns (the
 * first as SaveFile flushes, later ones with fdatasync), so an addition that has returned
 * survives a power cut. The source file is found and read as LoadFile finds and reads it (a file
 * of /proc, which reports the size 0, gives all of its bytes).
 *
 * The entry name is stored as UTF-8 (bytes that are not UTF-8 are read as Windows-1252); `\`
 * becomes "/" and a leading "/" or drive prefix is removed. Refused: a name with a Windows
 * device or long-path prefix (`\\?\`, `\\.\`), and a name that is then empty, ends in "/",
 * has an empty, "." or ".." part (a part of dots and spaces only, such as ".. " or "...", is one
 * of those where Windows drops the dots and spaces a part ends in) or a part beginning with a drive
 * letter and ":", or holds a control character (below 0x20, or 0x7F).
 *
 * @param file the file added.
 * @param entry_name its name in the archive.
 * @param slot the archive's slot.
 * @return 0 on success; -1 on failure (GetLastErrorText tells why); the archive keeps every
 *         earlier entry.
 */
int32_t AddPackedFile(const char* file, const char* entry_name, int32_t slot);

/** @brief Closes the archive open under a slot.
 *
 * @param slot the archive's slot; -1 closes every open archive.
 * @return 0 on success; -1 on failure (GetLastErrorText tells why).
 */
int32_t ClosePackedFile(int32_t slot);

/** @} */

/** @defgroup vondrel-system System queries
 * @brief The computer, the user, memory, the system's version and language.
 * @{ */

/** @brief The computer's host name.
 *
 * @return the host name in full (uname's nodename).
 */
const char* GetComputerName(void);

/** @brief The login name of the effective user.
 *
 * @return the name; the empty text for a user without an account entry.
 */
const char* GetUserName(void);

/** @brief The processors online.
 *
 * @return their number, at most 32.
 */
int32_t GetCpuCount(void);

/** @brief A memory figure in bytes, as decimal text.
 *
 * @param which 1 total RAM, 2 available RAM (MemAvailable), 3 the process's user address space
 *        (lowered to RLIMIT_AS when set), 4 that less what the process has mapped, 5 RAM plus
 *        swap, 6 available RAM plus free swap, 7 the page size.
 * @return the byte count; "0" for another selector or a failure (GetLastErrorText tells
 *         why).
 */
const char* GetMemory(int32_t which);

/** @brief The name of a Windows or Mac OS version.
 *
 * @return the empty text on Linux.
 */
const char* GetOsVersion(void);

/** @brief The kernel's version as "4.<major>.<minor>".
 *
 * The leading 4 is the platform number that stands for Linux.
 *
 * @return the version text, such as "4.6.1".
 */
const char* GetOSBuild(void);

/** @brief The primary language of the user's locale.
 *
 * Read from LC_ALL, LC_MESSAGES or LANG, the first one set.
 *
 * @return a name such as "LANG_ENGLISH" or "LANG_FRENCH"; the empty text for a language
 *         without a name here and for the C locale.
 */
const char* DefaultLanguage(void);

/** @brief The printers known to the system.
 *
 * @return always the empty text.
 */
const char* ListPrinters(void);

/** @} */

/** @defgroup vondrel-process Processes
 * @brief Starting programs, finding and ending processes.
 *
 * Programs start with an argument vector, never through a shell, so a name holding ";", "$(...)"
 * or quotes cannot run anything else.
 * @{ */

/** @brief Opens a program or document with xdg-open without waiting for it.
 *
 * A path in double quotes ends at its closing quote; folders behind a "|" are dropped. A local
 * path (anything but a URL such as "https://..." or "mailto:...") that does not exist is refused
 * before anything is started. What xdg-open and the program it opens print goes to /dev/null,
 * never to the host's standard output or error. The program started is reaped by the library.
 *
 * @param path the program, document or URL.
 * @return 0 when xdg-open was started; -1 when the path is not there or xdg-open could not be
 *         started (GetLastErrorText tells why).
 */
int32_t RunApplication(const char* path);

/** @brief The process id of the first process whose command contains a name.
 *
 * Reads the command column of `ps -A` (its header skipped).
 *
 * @param name any part of the command.
 * @return the process id as text; the empty text when no process fits.
 */
const char* GetPID(const char* name);

/** @brief Ends the first process whose command contains a name, with SIGKILL.
 *
 * Reads the command column of `ps -A` like GetPID. Process 1 and the calling process are never
 * signalled.
 *
 * @param name any part of the command.
 * @return 0 when a process was signalled; -1 when none fits or the signal failed
 *         (GetLastErrorText tells why).
 */
int32_t KillProcess(const char* name);

/** @brief The serial number of the last removable USB device.
 *
 * On Linux it is read from sysfs (/sys/bus/usb/devices): a USB storage device counts when its
 * disk is flagged removable (sticks, card readers) or it is plugged into a port the kernel calls
 * removable (a USB hard disk at an outer port); keyboards and other devices that are no storage
 * never do. Of those with a serial, the last in bus and port order wins ("2-1" comes after
 * "1-10"). No permission is needed. Where a system_profiler program is found on PATH, its USB
 * report is read instead.
 *
 * @return the text "Serial Number: ", the serial and a CR; the empty text when no removable device
 *         has a serial, and also when sysfs cannot be read (GetLastErrorText tells why).
 */
const char* GetUSBSerial(void);

/** @} */

/** @defgroup vondrel-net Network clients
 * @brief HTTP, SMTP and FTP clients.
 *
 * Host names are looked up for IPv4 and IPv6; each address is tried with a connect limit of
 * 10 s. https URLs use TLS with the system's trust store (SSL_CERT_FILE and SSL_CERT_DIR are
 * honoured); a certificate that does not verify for the host fails the call, never falling back
 * to clear text. A CR or LF in a URL, address, subject, login or file name sends nothing; in a
 * URL, so does any other control byte (below 0x20, or 0x7F), and any byte a URL cannot hold as it
 * is (a space, '"', '<', '>', a backslash, '^', '`', '{', '|', '}', bytes from 0x80), which must
 * be percent-encoded; a redirect's Location with such bytes is followed with them
 * percent-encoded.
 * Only http and https URLs are fetched. An IPv6 literal may name its zone ("%25" and the
 * interface, http://[fe80::1%25eth0]/).
 *
 * The two HTTP clients go through the proxy the environment names, as curl reads it: http_proxy
 * for http URLs, https_proxy (or HTTPS_PROXY) for https URLs, else all_proxy (or ALL_PROXY).
 * HTTP_PROXY is not read: CGI programs get it from a request's header. no_proxy (or NO_PROXY)
 * lists the hosts reached directly, separated by commas: a name (with every name below it; a
 * leading "." makes no difference), an IP address, a range of addresses ("10.0.0.0/8",
 * "::1/128", for URLs whose host is an address), or "*" for every host. A proxy is
 * "[http://][user:password@]host[:port]", port 1080 when none is given; its user and password go
 * to the proxy alone, as Basic authorization. An https URL goes through a CONNECT tunnel, with the
 * server's certificate checked as without a proxy. Any other kind of proxy (https://, socks5://)
 * fails the call rather than being passed by.
 * @{ */

/** @brief The body of an HTTP GET, within 5 seconds in all.
 *
 * HTTP/1.0 to the URL's port (80 for http, 443 for https), or to the proxy. The answer is read as
 * DownloadHTTPFile reads it: interim 1xx answers skipped, the body framed by chunked coding, by
 * Content-Length or by the server's close, and given as soon as it is whole. Connecting, the TLS
 * handshake and the answer all share the 5 s: a body that only the close ends is read until then
 * when the server keeps the connection open. At most 64 MiB may arrive, every byte counted; the
 * body comes whole, vondrel_result_length() counting its zero bytes.
 *
 * A status other than 2xx still gives its body (servers put their error text there), with a
 * reason that quotes the status line, so "vondrel --fail" ends with status 1 as "curl
 * --fail-with-body" does. An empty body (204, 304, Content-Length 0) gives the empty text with a
 * reason, once the 5 s are over.
 *
 * @param url an http or https URL.
 * @return the body; the empty text on failure (no answer, an answer that is not HTTP, a body cut
 *         short of its length or last chunk, unclear framing, more than 64 MiB, a connection
 *         that failed or was reset; GetLastErrorText tells why).
 */
const char* GetHttpString(const char* url);

/** @brief Saves the body of an HTTP GET as a file, whole or not at all.
 *
 * HTTP/1.1, directly or through the proxy; redirects are followed (at most 10, a relative one
 * resolved against the URL that answered, never from https to http). A 2xx body is saved like
 * SaveFile saves: the old file stays until the whole body has arrived, also after a crash or
 * kill -9 during the download, and the new file is flushed as SaveFile flushes it. The body must be
 * framed without doubt: chunked, by one Content-Length, or by the server's orderly close (over
 * https a TLS close). An invalid or conflicting Content-Length, any other transfer coding, a
 * malformed chunk or a connection reset fails the call. The limits: 10 s for the TLS handshake (and
 * for a proxy's tunnel answer), 10 s for the whole answer head (64 KiB at most), and a body ends
 * after 10 s without data or when any 30 s bring less than 1 KiB.
 *
 * @param url an http or https URL.
 * @param path the file written.
 * @return 0 on success; -1 on failure (GetLastErrorText tells why).
 */
int32_t DownloadHTTPFile(const char* url, const char* path);

/** @brief Sends one plain-text message over SMTP.
 *
 * STARTTLS is used whenever the server offers it; port 465 speaks TLS from the start. Addresses
 * may be given as "Name <addr>"; recipients as a comma-separated list. Display names and subjects
 * that are not plain ASCII go out as MIME encoded words in the message's charset (UTF-8 when all
 * texts are valid UTF-8, else windows-1252), long headers are folded, and every message gets a
 * Message-ID.
 *
 * Authentication: when the server offers AUTH, the login for the server's name is read from the
 * netrc file ($NETRC, else ~/.netrc: "machine <host> login <user> password <pw>", or a "default"
 * entry) and sent with PLAIN or LOGIN, only ever under TLS; without TLS it is not sent, and a
 * server that then refuses the mail gets that said in the reason. A netrc file that its group
 * or others may read, or that belongs to another user, is not used.
 *
 * The client greets with the host's fully qualified name (the host name, with the resolver's
 * local domain when it has none), which also ends the Message-ID; "localhost" only when the
 * system names no host. A server that refuses EHLO with a 5xx is greeted with HELO and the mail
 * goes on without extensions (no STARTTLS, no AUTH; a later refusal says so). A recipient
 * answered 251 (not local, forwarded) counts as accepted.
 *
 * Limits: 10 s to connect to each address of the server; on port 465 the connection and its TLS
 * handshake take 20 s at most, a STARTTLS handshake 10 s; each reply 10 s; the message's sending
 * ends when the server takes no byte for 10 s (a slow server that keeps reading is waited for).
 * Nothing is sent without a recipient, or when an envelope address holds "<", ">", white space
 * outside quotes or a control byte, or anything after the ">" that closes it.
 *
 * @param sender the From address.
 * @param subject the subject line.
 * @param body the text of the message.
 * @param server the SMTP server's host name or address.
 * @param port the server's port, usually 25, 587 or 465.
 * @param recipient the To addresses (at least one).
 * @return 0 when the server accepted the message; -1 on failure (GetLastErrorText tells why).
 */
int32_t eMail(const char* sender, const char* subject, const char* body, const char* server,
              int32_t port, const char* recipient);

/** @brief Uploads a file to an FTP server under its file part.
 *
 * Logs in on the port the server text names ("host:2121", "[::1]:2121"), else on port 21; the
 * login stays open until the next FTP call or the unloading of the library, which end it with
 * QUIT. A login that fails, a greeting other than 220 included, shows the notice box "Can't
 * connect to FTP server". Passive mode (EPSV, then PASV) first; active mode (EPRT or PORT) only
 * when the server refuses both, and then the server must connect back within 10 s. A failure
 * names the reply to each mode tried.
 *
 * FTPS: when the server offers AUTH TLS in its FEAT reply, or accepts AUTH TLS all the same, the
 * control connection turns to TLS before the user name and password are sent, and the file goes
 * over TLS too (PBSZ 0, PROT P; each data connection resumes the control connection's TLS
 * session). The certificate is checked as for https. A server that offers TLS and then fails it
 * fails the call: nothing is sent in clear text instead.
 *
 * Limits: 10 s to connect to each address; 30 s for each command, reply and TLS handshake of
 * the login; the upload fails when the server takes no byte of the file for 5 s. A server that
 * ends the transfer (a full disk) is quoted in the reason.
 *
 * @param server the FTP server's host name or address, with ":port" when not 21.
 * @param user the login name.
 * @param password the password.
 * @param path the file uploaded.
 * @return 0 on success; -1 on failure (GetLastErrorText tells why).
 */
int32_t FTP(const char* server, const char* user, const char* password, const char* path);

/** @} */

/** @defgroup vondrel-desktop Desktop
 * @brief Dialogs, the clipboard and the screen.
 *
 * Every dialog is modal, kept above the caller's focused GTK window, and returns once it is
 * closed; the caller's other windows are insensitive meanwhile. Texts shown are UTF-8, or
 * Windows-1252 when not valid UTF-8; results are UTF-8. Without a display (DISPLAY or
 * WAYLAND_DISPLAY), without the desktop modules, when GTK cannot start, or for a call from
 * another thread than the one GTK runs on (the first dialog's, or the main thread when the host
 * runs GTK itself), each dialog gives its cancel result at once.
 *
 * The clipboard is the Wayland compositor's where it offers the data-control protocol (KDE Plasma,
 * sway and the other wlroots compositors), else the X11 CLIPBOARD selection (through Xwayland on
 * GNOME); without a display nothing is done and the empty text is read, with a reason. The
 * screen is captured through KWin's own screenshot interface on KDE Plasma (through the helper
 * vondrel-kde-screenshot, which KWin allows by its desktop entry), through the screenshot portal
 * where the session bus has one (GNOME, once the user has allowed screenshots), through the
 * compositor's capture protocol (wlroots), or from the X server, tried in that order.
 *
 * The modules are loaded on the first call that needs one. The shared library takes them from
 * its own folder and the folder vondrel/ beside it (where the packages install them); a program
 * linked with the static library takes them only from the module folder of the installation it
 * was built for (such as /usr/lib/x86_64-linux-gnu/vondrel/), never from beside the program.
 * A module that cannot be loaded fails the call with a reason naming the folders looked in.
 * @{ */

/** @brief Asks for one line of text.
 *
 * @param title the window title.
 * @param prompt the text above the entry.
 * @param text the entry's starting text.
 * @param mode 0 plain, 1 masked (a password); other modes show nothing.
 * @return the text entered; the empty text on Escape or close.
 */
const char* InputBox(const char* title, const char* prompt, const char* text, int32_t mode);

/** @brief Asks for a file to open.
 *
 * @param title the window title.
 * @param default_file the folder to start in (before its last "/") and the file name (when
 *        valid).
 * @param pattern filters as `Text|*.txt|Sources|*.c;*.h`, the first selected.
 * @return the picked full path, or the empty text when cancelled.
 */
const char* OpenDialog(const char* title, const char* default_file, const char* pattern);

/** @brief Asks for a file to save to.
 *
 * The dialog does not ask before replacing a file.
 *
 * @param title the window title.
 * @param default_file the folder to start in (before its last "/") and the file name.
 * @param pattern filters as `Text|*.txt|Sources|*.c;*.h`, the first selected.
 * @return the picked full path, or the empty text when cancelled.
 */
const char* SaveDialog(const char* title, const char* default_file, const char* pattern);

/** @brief Asks for a folder.
 *
 * @param title the window title.
 * @param folder the folder to start in.
 * @return the folder ending in "/", or the empty text when cancelled.
 */
const char* SelectPath(const char* title, const char* folder);

/** @brief Asks for a colour.
 *
 * @return the colour as 0x00BBGGRR, starting at black; -1 when cancelled.
 */
int32_t ColorDialog(void);

/** @brief Asks for a font.
 *
 * @param face the font family shown first.
 * @param points the size shown first.
 * @return the text "Family N" with N the size in whole points; the face passed in and " 0" when
 *         cancelled.
 */
const char* FontDialog(const char* face, int32_t points);

/** @brief Leaves the clipboard without an owner.
 *
 * On a Wayland session the compositor's clipboard is emptied where it offers the data-control
 * protocol (sway and the other wlroots compositors, KDE Plasma); elsewhere (GNOME) the X11
 * clipboard is, through Xwayland, when DISPLAY is set. On X11 the CLIPBOARD selection is.
 *
 * @return 0, also without a display.
 */
int32_t ClearClip(void);

/** @brief The clipboard's text.
 *
 * Read from the Wayland compositor where it offers the data-control protocol, else from X11
 * (Xwayland on GNOME), preferring UTF-8 over ISO 8859-1 (STRING). An owner that stops sending
 * for 3 s gives the empty text, and so does a text larger than 256 MiB (GetLastErrorText tells
 * why).
 *
 * @return the text as UTF-8, every byte of it (vondrel_result_length() counts zero bytes too);
 *         the empty text when the clipboard holds no text or there is no display.
 */
const char* GetClipText(void);

/** @brief Puts a text on the clipboard.
 *
 * Bytes that are not UTF-8 are read as Windows-1252. The text is held by a small program
 * (vondrel-wayland-clipboard-owner on a Wayland compositor with the data-control protocol,
 * vondrel-clipboard-owner on X11, Xwayland included), so it stays after the calling process ends,
 * until another program takes the clipboard. It is offered as UTF-8 (text/plain;charset=utf-8,
 * UTF8_STRING), as ISO 8859-1 (STRING) and as TEXT.
 *
 * @param text the text.
 * @return 0 on success; -1 without a display or when the clipboard could not be taken, on
 *         GNOME's Wayland session also without DISPLAY (GetLastErrorText tells why).
 */
int32_t SendClipText(const char* text);

/** @brief Saves the screen as a 24-bit BMP file, whole or not at all.
 *
 * The whole desktop is captured at its logical size: on KDE Plasma through KWin's screenshot
 * interface (the helper vondrel-kde-screenshot, allowed by its desktop entry, which KWin finds
 * through XDG_DATA_DIRS); else through the screenshot portal where the session bus has one (GNOME;
 * its PNG file is removed once read); else, on a Wayland session, through the compositor's capture
 * protocol (sway and the other wlroots compositors), all outputs composed at their logical places
 * and sizes, black where no output is. These serve X11 programs in such a session too. Without
 * any of them, on X11, the rectangle from (0, 0) the size of the last monitor is captured from the
 * X server (under Xwayland only windows of X11 programs show).
 *
 * GNOME asks the user once whether programs may take screenshots: the call waits up to 60 s for
 * the answer and never asks again while the question is open; a refusal or no answer fails the
 * call with a reason that says how to allow screenshots for good (Settings > Privacy >
 * Screenshots, or the permission store's entry screenshot/screenshot set to yes). The file is
 * written like SaveFile writes: a crash, kill -9 or power cut leaves the old file or the whole
 * new one, flushed as SaveFile flushes.
 *
 * @param path the BMP file.
 * @return 0 on success; -1 without a display or when every way failed (GetLastErrorText names
 *         each one tried and why it failed).
 */
int32_t ScreenShot(const char* path);

/** @brief The size and depth of the primary monitor.
 *
 * On a Wayland session: the bounding box of all outputs' logical areas, and the depth of the
 * compositor's capture format (24 without alpha, and 24 where it has no capture protocol).
 *
 * Without a display, or when neither the compositor nor the X server can be reached, the result
 * is "0x0x0" and GetLastErrorText names each one tried.
 *
 * @return `<width>x<height>x<depth>`, such as "1920x1080x24"; "0x0x0" without a display.
 */
const char* GetDeskTopDepth(void);

/** @} */

#endif /* VONDREL_PREFIXED_ONLY */

/* Every export under its prefixed name, the same function as the name without the prefix.
 * Written from the declarations above by scripts/check-header --fix. */
/** @cond */
int32_t vondrel_About(void);
int32_t vondrel_IncVar(int32_t x);
const char* vondrel_GetLastErrorText(void);
int32_t vondrel_CountStr(const char* text, const char* pattern);
int32_t vondrel_CountStrings(const char* text, const char* pattern);
int32_t vondrel_FindStr(const char* text, const char* pattern, int32_t start);
int32_t vondrel_FindStringReverse(const char* text, const char* pattern);
const char* vondrel_InsertStr(const char* text, const char* insertion, int32_t position);
const char* vondrel_LsetStr(const char* text, int32_t width, const char* fill);
const char* vondrel_MidStr(const char* text, int32_t position, const char* replacement);
const char* vondrel_RemoveStr(const char* text, const char* pattern);
const char* vondrel_ReverseStr(const char* text);
const char* vondrel_StrField(const char* text, int32_t index, const char* separator);
const char* vondrel_FormatNumber(const char* number);
int32_t vondrel_IsNumeric(const char* text);
const char* vondrel_HexToString(const char* hex);
const char* vondrel_StringToHex(const char* text);
const char* vondrel_Bin2BinStr(int32_t value);
float vondrel_ArcCosine(int32_t n);
float vondrel_Cosine(float x);
int32_t vondrel_BitShiftLeft(int32_t value, int32_t count);
int32_t vondrel_BitShiftRight(int32_t value, int32_t count);
int32_t vondrel_ReverseBits(int32_t value);
float vondrel_intBitsToFloat(const char* bits);
int32_t vondrel_Date2Day(const char* date);
int32_t vondrel_Date2Month(const char* date);
int32_t vondrel_Date2Year(const char* date);
int32_t vondrel_Date2Julian(const char* date);
const char* vondrel_Julian2Date(int32_t julian);
const char* vondrel_MDY2Date(int32_t month, int32_t day, int32_t year);
int32_t vondrel_CheckDate(const char* date);
const char* vondrel_DateFormat(const char* mask);
const char* vondrel_TimeFormat(const char* ignored);
int32_t vondrel_DateDiff(const char* date_a, const char* date_b);
const char* vondrel_TimeZoneInfo(void);
int32_t vondrel_GetElapsedMilliSeconds(void);
int32_t vondrel_Sleep(int32_t milliseconds);
const char* vondrel_MD5(const char* text);
const char* vondrel_SHA1Print(const char* text);
const char* vondrel_CRC32String(const char* text);
const char* vondrel_CRC32FileName(const char* path);
const char* vondrel_EncodeBase64(const char* text);
const char* vondrel_DecodeBase64(const char* base64);
const char* vondrel_BlowFishCrypt(const char* text, const char* key);
const char* vondrel_BlowFishDeCrypt(const char* envelope, const char* key);
int32_t vondrel_FileExists(const char* path);
double vondrel_GetFileSize(const char* path);
int32_t vondrel_GetFileAttribute(const char* path);
const char* vondrel_GetFilesDate(const char* path, int32_t which);
const char* vondrel_GetFileExtension(const char* path);
const char* vondrel_ExtractFileName(const char* path);
const char* vondrel_GetAppsPath(const char* path);
const char* vondrel_GetCurDir(void);
const char* vondrel_GetTempDir(void);
const char* vondrel_HomeDirectory(void);
double vondrel_FreeSize(const char* path);
const char* vondrel_LoadFile(const char* path);
int32_t vondrel_SaveFile(const char* path, const char* text);
int32_t vondrel_CountLines(const char* path, const char* separator);
int32_t vondrel_MakeDirectory(const char* path);
int32_t vondrel_RemoveDirectory(const char* path, const char* pattern);
int32_t vondrel_RemoveFile(const char* path);
int32_t vondrel_Movefile(const char* source, const char* target);
int32_t vondrel_NameFile(const char* source, const char* target);
int32_t vondrel_MakePackedFile(const char* path, int32_t slot);
int32_t vondrel_AddPackedFile(const char* file, const char* entry_name, int32_t slot);
int32_t vondrel_ClosePackedFile(int32_t slot);
const char* vondrel_GetComputerName(void);
const char* vondrel_GetUserName(void);
int32_t vondrel_GetCpuCount(void);
const char* vondrel_GetMemory(int32_t which);
const char* vondrel_GetOsVersion(void);
const char* vondrel_GetOSBuild(void);
const char* vondrel_DefaultLanguage(void);
const char* vondrel_ListPrinters(void);
int32_t vondrel_RunApplication(const char* path);
const char* vondrel_GetPID(const char* name);
int32_t vondrel_KillProcess(const char* name);
const char* vondrel_GetUSBSerial(void);
const char* vondrel_GetHttpString(const char* url);
int32_t vondrel_DownloadHTTPFile(const char* url, const char* path);
int32_t vondrel_eMail(const char* sender, const char* subject, const char* body, const char* server,
                      int32_t port, const char* recipient);
int32_t vondrel_FTP(const char* server, const char* user, const char* password, const char* path);
const char* vondrel_InputBox(const char* title, const char* prompt, const char* text, int32_t mode);
const char* vondrel_OpenDialog(const char* title, const char* default_file, const char* pattern);
const char* vondrel_SaveDialog(const char* title, const char* default_file, const char* pattern);
const char* vondrel_SelectPath(const char* title, const char* folder);
int32_t vondrel_ColorDialog(void);
const char* vondrel_FontDialog(const char* face, int32_t points);
int32_t vondrel_ClearClip(void);
const char* vondrel_GetClipText(void);
int32_t vondrel_SendClipText(const char* text);
int32_t vondrel_ScreenShot(const char* path);
const char* vondrel_GetDeskTopDepth(void);
/** @endcond */

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif

#ifdef __cplusplus
}
#endif

#endif /* VONDREL_H */
