#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <vector>

namespace kw {

// The user's arrangement of the tabs, kept in the user defaults under "tabBarItemOrder" as a
// dictionary from tab title (the module's name) to its 0-based position.
//
// A saved order is used only when it still describes the configuration exactly: one entry per
// module name, each an integer position, the positions 0 to n-1 each once. Anything else (a module
// added or removed since, two names at one place, a position past the end, a damaged value) is
// discarded and the configuration's order used, as placing tabs by a half-fitting order would
// leave gaps or put two tabs in one place.
class TabOrder {
public:
    static constexpr const char* userDefaultsKey = "tabBarItemOrder";

    // The position of each module (in configuration order) the saved order gives, or nothing when
    // it must be discarded (or none was saved).
    static std::optional<std::vector<std::size_t>> positions(const Value& saved, const std::vector<std::string>& moduleNames);

    // The dictionary to save for tabs shown in this order. Tabs without a title have no name to be
    // kept under and are left out (the next start then finds the order incomplete and discards it).
    static Dictionary dictionaryForTitles(const std::vector<std::optional<std::string>>& titles);
};

} // namespace kw
