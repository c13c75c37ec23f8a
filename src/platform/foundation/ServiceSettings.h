#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kw {

// Where the app's outside services live and the keys it presents to them (the analytics endpoint
// and key, later the push and install-ping bases): the bundle's services.plist, a dictionary of
// texts, and for keys it does not have the generic app's own copy. Every key can be overridden by the
// environment variable KITEWING_SERVICE_<KEY in upper case> ("analytics_url" ->
// KITEWING_SERVICE_ANALYTICS_URL), so a test or a staging run points the app elsewhere without
// touching the bundle. Read afresh on every call: the file is tiny and asked for a few times a run.
class ServiceSettings {
public:
    static constexpr const char* fileName = "services.plist";
    // Far above any real settings file; a bigger one is refused unread.
    static constexpr std::uintmax_t maximumFileBytes = 1024 * 1024;

    // The setting's text: the environment's when set (even empty, which then means "none"), else
    // the bundle's file's, else the generic app's (a number gives its decimal text). Nothing when
    // none has it; a file that cannot be read is logged and passed over.
    static std::optional<std::string> value(std::string_view key);
    // The same, with an empty text read as no value: for addresses, where "" switches a service off.
    static std::optional<std::string> nonEmptyValue(std::string_view key);
    // A service's base address: nonEmptyValue without the slashes it may end with, so paths are
    // added as "/path".
    static std::optional<std::string> baseURL(std::string_view key);

    // The settings file in `folder` (a bundle), read the way the app reads it: nothing when the
    // folder has none, else its root value or why it cannot be read.
    static std::optional<Result<Value>> readIn(const std::filesystem::path& folder);

    // KITEWING_SERVICE_ followed by the key in upper case, anything but letters and digits as "_".
    static std::string environmentName(std::string_view key);
};

} // namespace kw
