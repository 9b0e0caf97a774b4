// Packed files: ZIP archives built from files on disk under numbers the caller chooses.
//
// Each addition is committed at once: the archive is written whole to disk and reopened, so
// after every AddPackedFile the file on disk is a complete archive and the source file has been
// read and closed. None of the operations reports anything; the result is on disk.
#pragma once

#include <cstdint>
#include <string_view>

namespace vondrel::archive {

// Starts a new archive at the path under the number, closing (writing) an archive the number
// held. An existing file at the path is removed first; nothing is written until an addition.
// -1 starts an archive that only closing all archives reaches; other negative numbers do nothing.
int32_t make_packed_file(std::string_view path, int32_t number);

// Adds a regular file's bytes under the entry name (stored as UTF-8) and writes the archive.
// Nothing happens for a number without an open archive, a source that cannot be opened or an
// entry name already in the archive.
int32_t add_packed_file(std::string_view source, std::string_view entry_name, int32_t number);

// Closes the archive under the number, or every open archive for -1.
int32_t close_packed_file(int32_t number);

}  // namespace vondrel::archive
