/*
 * Converts between a saved tab-order dictionary and module positions, and is strict about the
 * saved form. positions checks the size first, then checks each name's integer position for range
 * and repeats. dictionaryForTitles writes each titled tab's index.
 */
#include "shell/TabOrder.h"

namespace kw {

std::optional<std::vector<std::size_t>> TabOrder::positions(const Value& saved, const std::vector<std::string>& moduleNames)
{
    const Dictionary* order = saved.asDictionary();
    // Equal sizes plus no repeated position make the result a permutation: for names A, B with
    // {A:1, B:0} it returns 1, 0.
    if (!order || order->size() != moduleNames.size())
        return std::nullopt;
    std::vector<bool> taken(moduleNames.size(), false);
    std::vector<std::size_t> result;
    result.reserve(moduleNames.size());
    for (const auto& name : moduleNames) {
        const Value* entry = order->find(name);
        if (!entry)
            return std::nullopt;
        auto position = entry->asInteger();
        if (!position || *position < 0 || static_cast<std::size_t>(*position) >= moduleNames.size())
            return std::nullopt;
        auto place = static_cast<std::size_t>(*position);
        if (taken[place])
            return std::nullopt;
        taken[place] = true;
        result.push_back(place);
    }
    return result;
}

Dictionary TabOrder::dictionaryForTitles(const std::vector<std::optional<std::string>>& titles)
{
    Dictionary order;
    for (std::size_t position = 0; position < titles.size(); ++position) {
        // Untitled or empty-titled tabs are skipped, but the tabs after them keep their own index.
        if (titles[position] && !titles[position]->empty())
            order.set(*titles[position], Value(static_cast<std::int64_t>(position)));
    }
    return order;
}

} // namespace kw
