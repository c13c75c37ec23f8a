#include "feed/parse/Normaliser.h"

#include "feed/text/DateText.h"
#include "feed/text/FeedText.h"
#include "feed/text/HTMLEntitiesConverter.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UTF8.h"
#include "platform/net/URL.h"

#include <memory>
#include <unicode/regex.h>
#include <unicode/utext.h>

namespace kw {

namespace {

// Percent escapes replaced by the bytes they stand for, read as UTF-8; the text as it was when
// the result would not be UTF-8.
std::string replacingPercentEscapes(const std::string& text)
{
    std::string decoded = removingPercentEscapes(text);
    return isValidUTF8(decoded) ? decoded : text;
}

// "<[^>]*>" replaced by one space: a tag runs from "<" to the next ">", and a "<" without one after
// it is no tag.
std::string replacingTags(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        size_t open = text.find('<', at);
        size_t close = open == std::string::npos ? std::string::npos : text.find('>', open);
        if (close == std::string::npos) {
            out.append(text, at, std::string::npos);
            break;
        }
        out.append(text, at, open - at);
        out += ' ';
        at = close + 1;
    }
    return out;
}

// The text without any of `characters` (a few ASCII ones: line breaks, tabs). Descriptions can be
// long, so the bytes are looked up in a table rather than searched for one by one.
std::string removing(const std::string& text, std::string_view characters)
{
    bool drop[256] = {};
    for (char c : characters)
        drop[static_cast<unsigned char>(c)] = true;
    std::string out;
    size_t from = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        if (!drop[static_cast<unsigned char>(text[at])])
            continue;
        if (out.empty())
            out.reserve(text.size());
        out.append(text, from, at - from);
        from = at + 1;
    }
    if (from == 0)
        return text;
    out.append(text, from, std::string::npos);
    return out;
}

// Titles and descriptions as plain one-line text: entities replaced, tags turned into spaces,
// line breaks and tabs removed, ends trimmed.
std::string clean(const std::string& text)
{
    std::string converted = HTMLEntitiesConverter().convertEntiesInString(text);
    return trimWhitespaceAndNewlines(removing(replacingTags(converted), "\n\r\t"));
}

std::optional<std::string> clean(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    return clean(*text);
}

// The first image source in markup. Compiled once per thread: two feeds parse at once.
std::optional<std::string> firstImageSource(const std::string& markup)
{
    thread_local std::unique_ptr<icu::RegexMatcher> matcher = []() -> std::unique_ptr<icu::RegexMatcher> {
        UErrorCode status = U_ZERO_ERROR;
        auto created = std::make_unique<icu::RegexMatcher>(icu::UnicodeString(R"(<img.*?src=["'](.*?)["'])", -1, US_INV), 0, status);
        return U_SUCCESS(status) ? std::move(created) : nullptr;
    }();
    // The pattern starts with a literal "<img": most descriptions have none, and need no search.
    if (!matcher || markup.find("<img") == std::string::npos)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    UText input = UTEXT_INITIALIZER;
    utext_openUTF8(&input, markup.data(), static_cast<int64_t>(markup.size()), &status);
    std::optional<std::string> source;
    if (U_SUCCESS(status)) {
        matcher->reset(&input);
        if (matcher->find(status) && U_SUCCESS(status)) {
            int64_t start = matcher->start64(1, status);
            int64_t end = matcher->end64(1, status);
            if (U_SUCCESS(status) && start >= 0 && end >= start)
                source = markup.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
        }
        // Leave no pointer into the markup behind.
        static const icu::UnicodeString nothing;
        matcher->reset(nothing);
    }
    utext_close(&input);
    return source;
}

} // namespace

FeedContext FeedContext::of(const Feed& feed)
{
    const auto& links = feed.links();
    return { feed.host(), links.empty() ? feed.host() : links.front()->href() };
}

Normaliser::Normaliser(std::vector<std::string> datePatterns)
    : m_dateFormatArray(std::move(datePatterns))
{
}

std::optional<std::string> Normaliser::formatDate(const std::string& text, const std::string& pattern)
{
    return displayDate(text, pattern);
}

void Normaliser::normalise(Entry& entry, const FeedContext& feed) const
{
    // 1. The markup to look for a thumbnail in.
    const std::optional<std::string>& markup = entry.content() && !entry.content()->empty() ? entry.content() : entry.summary();

    // 2. Thumbnail from the first image in the markup; tracking pixels are not thumbnails.
    if (markup && markup->find("tracking") == std::string::npos) {
        if (auto found = firstImageSource(removing(*markup, "\r\n"))) {
            std::string source = trimWhitespaceAndNewlines(*found);
            if (!source.starts_with("http")) {
                entry.setUseHost(true);
                if (auto name = feed.imageBase ? hostOfURL(trimASCIIWhitespace(*feed.imageBase)) : std::nullopt)
                    source = "http://" + *name + source;
            } else {
                entry.setUseHost(false);
            }
            source = replacingPercentEscapes(source);
            if (!entry.thumbnail())
                entry.setThumbnail(source);
        }
    }

    // 3. Thumbnail from image links: the last one wins.
    if (!entry.thumbnail() && entry.links()) {
        for (auto& link : *entry.links()) {
            auto& type = link->type();
            if (type && type->find("image") != std::string::npos)
                entry.setThumbnail(link->href());
        }
    }

    // 4. Microblog entries, told by the feed's host.
    std::string_view host = feed.host ? std::string_view(*feed.host) : std::string_view();
    if (host.find(microblog::searchHost) != std::string::npos) {
        // The author reads "screen name (Full Name)": the screen name is the title.
        if (auto author = entry.author()) {
            size_t open = author->find(" (");
            if (open == std::string::npos) {
                entry.setTitle(*author);
            } else {
                entry.setTitle(author->substr(0, open));
                std::string rest = author->substr(open + 2);
                entry.setAuthor(rest.substr(0, rest.find(')')));
            }
        } else {
            entry.setTitle(std::nullopt);
        }
        entry.setType("twitterSearch");
    } else if (host.find(microblog::host) != std::string::npos) {
        entry.setTitle(clean(entry.title()));
        entry.setType("twitterUserTimeline");
    } else if (entry.title()) {
        entry.setTitle(clean(entry.title()));
    }

    // 5. Hrefs without surrounding white space.
    if (entry.links()) {
        for (auto& link : *entry.links()) {
            if (auto href = link->href())
                link->setHref(trimWhitespaceAndNewlines(*href));
        }
    }

    // 6. A guid for entries without one: the first link and the title.
    if (!entry.guid()) {
        if (entry.links() && !entry.links()->empty()) {
            if (auto href = entry.links()->front()->href())
                entry.setGuid(*href + entry.title().value_or(""));
        } else {
            entry.setGuid(entry.title());
        }
    }

    // 7. One line of plain text for lists and share texts.
    if (entry.summary() || entry.content())
        entry.setFormattedDescription(clean(entry.summary() ? entry.summary() : entry.content()));
    auto missing = [](const std::optional<std::string>& text) { return !text || text->empty() || *text == "(null)"; };
    if (missing(entry.formattedDescription()))
        entry.setFormattedDescription(entry.title());
    if (missing(entry.formattedDescription()))
        entry.setFormattedDescription(entry.author());

    // 8. Dates in one display form when they can be read.
    if (auto updated = entry.updated()) {
        for (auto& pattern : m_dateFormatArray) {
            if (auto formatted = formatDate(*updated, pattern)) {
                entry.setUpdated(formatted);
                break;
            }
        }
    }

    // 9. The caption.
    if (auto caption = entry.mediaSummary())
        entry.setMediaSummary(trimWhitespaceAndNewlines(*caption));
    else
        entry.setMediaSummary(entry.summary());
}

} // namespace kw
