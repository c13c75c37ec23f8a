#pragma once

#include "platform/foundation/Result.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace kw {

// Whole-file reads and crash-safe writes, shared by everything that stores state on disk.
Result<std::vector<std::uint8_t>> readFileBytes(const std::filesystem::path& path);

// Writes the bytes to a temporary file in the same folder, flushes it to disk and renames it over
// `path`, so a reader sees either the old file or the new one, never a half-written one, and a
// crash mid-write leaves the previous file whole.
Status writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Creates the folder and its parents when missing.
Status ensureFolder(const std::filesystem::path& path);

} // namespace kw
