#pragma once

#include "platform/foundation/Result.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace kw {

// Whole-file reads and crash-safe writes, shared by everything that reads or stores files.

// Larger than any file the app reads (feed archives and stored photos are far smaller), small
// enough that a damaged or hostile file cannot take the memory of the device.
inline constexpr std::uint64_t defaultMaximumFileBytes = 256 * 1024 * 1024;

// Reads a whole regular file of at most maximumBytes. Anything else fails with the reason and
// without reading: a FIFO or device in the file's place (opening does not wait for a writer), or
// a file larger than the limit (a sparse file of gigabytes is refused before its first byte).
Result<std::vector<std::uint8_t>> readFileBytes(const std::filesystem::path& path, std::uint64_t maximumBytes = defaultMaximumFileBytes);

// Writes the bytes to a temporary file in the same folder, flushes it to disk and renames it over
// `path`, so a reader sees either the old file or the new one, never a half-written one, and a
// crash mid-write leaves the previous file whole. A process killed mid-write leaves its temporary
// behind; each write removes the temporaries of its file that nobody has touched for
// abandonedTemporarySeconds, so they cannot pile up and fill the disk.
Status writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// A temporary still being written is touched at every write; one left alone this long belongs to
// a write that will never finish.
inline constexpr int abandonedTemporarySeconds = 10;

// Extra bytes a temporary file's name has over the file's own name (".NAME.XXXXXX"): a name
// that is to be written atomically must leave room for them below the system's limit.
inline constexpr size_t temporaryNameOverhead = 8;

// Creates the folder and its parents when missing.
Status ensureFolder(const std::filesystem::path& path);

} // namespace kw
