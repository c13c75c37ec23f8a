#include "feed/parse/Normaliser.h"

#include "feed/text/DateText.h"
#include "feed/text/FeedText.h"
#include "feed/text/HTMLEntitiesConverter.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UTF8.h"
#include "platform/net/URL.h"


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

// Where the line that `from` is in ends: the index of its line terminator (what ICU's "." does
// not match: LF, VT, FF, CR, NEL, LS, PS), or the text's size; `length` gets the terminator's.
size_t lineEnd(std::string_view text, size_t from, size_t& length)
{
    for (size_t at = from; at < text.size(); ++at) {
        auto byte = static_cast<unsigned char>(text[at]);
        if (byte >= 0x0A && byte <= 0x0D) {
            length = 1;
            return at;
        }
        if (byte == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x85) {
            length = 2;
            return at;
        }
        if (byte == 0xE2 && at + 2 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x80
            && (static_cast<unsigned char>(text[at + 2]) == 0xA8 || static_cast<unsigned char>(text[at + 2]) == 0xA9)) {
            length = 3;
            return at;
        }
    }
    length = 0;
    return text.size();
}

// The first match of <img.*?src=["'](.*?)["'] within one line. Only the line's first "<img" can
// match: any "src=" with a quote that a later one could use, the first could use too, and if the
// first candidate after it has no closing quote, no later one has.
std::optional<std::string_view> imageSourceInLine(std::string_view line)
{
    size_t image = line.find("<img");
    if (image == std::string_view::npos)
        return std::nullopt;
    for (size_t at = line.find("src=", image + 4); at != std::string_view::npos; at = line.find("src=", at + 1)) {
        if (at + 4 >= line.size() || (line[at + 4] != '"' && line[at + 4] != '\''))
            continue;
        size_t close = line.find_first_of("\"'", at + 5);
        if (close == std::string_view::npos)
            return std::nullopt;
        return line.substr(at + 5, close - (at + 5));
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> firstImageSource(std::string_view markup)
{
    // One pass over the text, line by line: a regular expression engine's backtracking would take
    // time quadratic (or worse) in markup a stranger wrote, e.g. thousands of "<img " without a src.
    for (size_t from = 0; from <= markup.size();) {
        size_t terminator = 0;
        size_t end = lineEnd(markup, from, terminator);
        if (auto source = imageSourceInLine(markup.substr(from, end - from)))
            return std::string(*source);
        if (end == markup.size())
            break;
        from = end + terminator;
    }
    return std::nullopt;
}

namespace {

// A relative image source resolved as the page would resolve it, against the first feed link's
// address (its port and path kept) or the feed's host. A base that is not a web address (a
// feed:// link) stands for the web site of its host.
std::optional<std::string> resolveImageSource(const std::optional<std::string>& base, const std::string& source)
{
    if (!base)
        return std::nullopt;
    std::string_view address = trimASCIIWhitespace(*base);
    if (auto resolved = resolveWebURL(address, source))
        return resolved;
    if (auto name = hostOfURL(address))
        return resolveWebURL("http://" + *name, source);
    return std::nullopt;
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
                if (auto resolved = resolveImageSource(feed.imageBase, source))
                    source = std::move(*resolved);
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
