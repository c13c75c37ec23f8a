#pragma once

#include "feed/model/Entry.h"
#include "feed/model/Feed.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kw {

// What normalising an entry needs to know of the feed it belongs to.
struct FeedContext {
    // The feed's host text: microblog feeds are told by it.
    std::optional<std::string> host;
    // Relative image sources are resolved against this address: the href of the feed's first link
    // when the feed has links, else its host.
    std::optional<std::string> imageBase;

    // The context of a feed as it is at this moment. A parse takes it anew for every entry: the
    // first links it stores may give the feed its host.
    static FeedContext of(const Feed& feed);
};

// Makes entries look alike whatever the feed format: a thumbnail picked from the markup or the
// links, microblog entries recognised, clean one-line titles and descriptions, a guid for entries
// without one, dates in one display form, a caption. The parsers fill a raw entry with element
// texts and hand it here; the order of the steps matters, since later ones read what earlier ones
// wrote.
//
// Holds only its date patterns: one normaliser may serve any number of entries and feeds, on any
// thread.
class Normaliser {
public:
    // Tried in order; the first that reads an entry's date rewrites it.
    static std::vector<std::string> defaultDatePatterns() { return { "EEE, d MMM yyyy HH:mm:ss", "yyyy-MM-dd'T'HH:mm:ssz", "yyyy-MM-dd'T'HH:mm:SS" }; }

    Normaliser() = default;
    explicit Normaliser(std::vector<std::string> datePatterns);

    // Normalises the raw entry in place.
    void normalise(Entry& entry, const FeedContext& feed) const;

    // The date text rewritten in the display form "EEE, d MMM yyyy h:mm:ss a" when it reads with
    // `pattern` in the current locale and time zone; nothing otherwise.
    static std::optional<std::string> formatDate(const std::string& text, const std::string& pattern);

    const std::vector<std::string>& datePatterns() const { return m_dateFormatArray; }

private:
    std::vector<std::string> m_dateFormatArray = defaultDatePatterns();
};

// The first image source in markup: the first match of <img.*?src=["'](.*?)["'] (no match
// spanning a line break), its capture group; in time linear in the markup.
std::optional<std::string> firstImageSource(std::string_view markup);

// The microblogging service whose search and user-timeline feeds get special entries.
namespace microblog {
constexpr const char* searchHost = "search.twitter.com";
constexpr const char* host = "twitter.com";
} // namespace microblog

} // namespace kw
