#include "feed/parse/AbstractParser.h"

#include "feed/text/DateText.h"

#include "feed/text/HTMLEntitiesConverter.h"
#include "feed/text/FeedText.h"
#include "feed/parse/XMLNode.h"

#include <map>
#include <memory>
#include <unicode/regex.h>
#include <unicode/utext.h>

namespace kw {

namespace {

bool startsWith(const std::string& text, std::string_view prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The host name of an address ("www.example.org" of "http://user@www.example.org:8080/a?b");
// nothing when the text has no scheme and host.
std::optional<std::string> hostName(const std::optional<std::string>& url)
{
    if (!url)
        return std::nullopt;
    size_t scheme = url->find("://");
    if (scheme == std::string::npos || scheme == 0)
        return std::nullopt;
    size_t start = scheme + 3;
    size_t end = url->find_first_of("/?#", start);
    std::string authority = url->substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (size_t at = authority.rfind('@'); at != std::string::npos)
        authority.erase(0, at + 1);
    if (!authority.empty() && authority.front() == '[') {
        size_t close = authority.find(']');
        authority = close == std::string::npos ? std::string() : authority.substr(0, close + 1);
    } else if (size_t colon = authority.find(':'); colon != std::string::npos) {
        authority.erase(colon);
    }
    if (authority.empty())
        return std::nullopt;
    return authority;
}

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

AbstractParser::AbstractParser(xmlDocPtr document, ParseProgress* object)
    : m_doc(document)
    , m_object(object)
{
}

std::shared_ptr<Link> AbstractParser::storeLinks(const xmlNode* element, LinkList& list)
{
    auto type = xml::attribute(element, "type");
    auto title = xml::attribute(element, "title");
    auto rel = xml::attribute(element, "rel");
    auto href = xml::attribute(element, "href");
    auto url = xml::attribute(element, "url");

    std::optional<std::string> target = href ? href : url ? url : xml::text(element);
    // An element that names no target at all makes no link.
    if (!target)
        return nullptr;
    if (!startsWith(*target, "http")) {
        // Relative: completed with the feed's host when there is one, else kept as written.
        if (auto host = m_feed->host())
            target = *host + *target;
    }
    auto link = Link::create(target, rel, type, title);
    if (rel == "alternate")
        list.insert(list.begin(), link);
    else
        list.push_back(link);
    if (!m_feed->host()) {
        if (auto name = hostName(link->href()))
            m_feed->setHost("http://" + *name);
    }
    return link;
}

std::optional<std::string> AbstractParser::formatDate(const std::string& text, const std::string& pattern)
{
    return displayDate(text, pattern);
}

void AbstractParser::addObjectWithEntry(std::shared_ptr<Entry> entry)
{
    // 1. The markup to look for a thumbnail in.
    auto content = entry->content();
    std::optional<std::string> markup = content && !content->empty() ? content : entry->summary();

    // 2. Thumbnail from the first image in the markup; tracking pixels are not thumbnails.
    if (markup && markup->find("tracking") == std::string::npos) {
        if (auto found = firstImageSource(removing(*markup, "\r\n"))) {
            std::string source = trimWhitespaceAndNewlines(*found);
            if (!startsWith(source, "http")) {
                entry->setUseHost(true);
                auto feedLinks = m_feed->links();
                auto name = feedLinks.empty() ? hostName(m_feed->host()) : hostName(feedLinks.front()->href());
                if (name)
                    source = "http://" + *name + source;
            } else {
                entry->setUseHost(false);
            }
            source = replacingPercentEscapes(source);
            if (!entry->thumbnail())
                entry->setThumbnail(source);
        }
    }

    // 3. Thumbnail from image links: the last one wins.
    if (!entry->thumbnail() && entry->links()) {
        for (auto& link : *entry->links()) {
            auto type = link->type();
            if (type && type->find("image") != std::string::npos)
                entry->setThumbnail(link->href());
        }
    }

    // 4. Microblog entries, told by the feed's host.
    std::string host = m_feed->host().value_or("");
    if (host.find(microblog::searchHost) != std::string::npos) {
        // The author reads "screen name (Full Name)": the screen name is the title.
        if (auto author = entry->author()) {
            size_t open = author->find(" (");
            if (open == std::string::npos) {
                entry->setTitle(*author);
            } else {
                entry->setTitle(author->substr(0, open));
                std::string rest = author->substr(open + 2);
                entry->setAuthor(rest.substr(0, rest.find(')')));
            }
        } else {
            entry->setTitle(std::nullopt);
        }
        entry->setType("twitterSearch");
    } else if (host.find(microblog::host) != std::string::npos) {
        entry->setTitle(clean(entry->title()));
        entry->setType("twitterUserTimeline");
    } else if (entry->title()) {
        entry->setTitle(clean(entry->title()));
    }

    // 5. Hrefs without surrounding white space.
    if (entry->links()) {
        for (auto& link : *entry->links()) {
            if (auto href = link->href())
                link->setHref(trimWhitespaceAndNewlines(*href));
        }
    }

    // 6. A guid for entries without one: the first link and the title.
    if (!entry->guid()) {
        if (entry->links() && !entry->links()->empty()) {
            if (auto href = entry->links()->front()->href())
                entry->setGuid(*href + entry->title().value_or(""));
        } else {
            entry->setGuid(entry->title());
        }
    }

    // 7. One line of plain text for lists and share texts.
    if (entry->summary() || entry->content())
        entry->setFormattedDescription(clean(entry->summary() ? entry->summary() : entry->content()));
    auto missing = [](const std::optional<std::string>& text) { return !text || text->empty() || *text == "(null)"; };
    if (missing(entry->formattedDescription()))
        entry->setFormattedDescription(entry->title());
    if (missing(entry->formattedDescription()))
        entry->setFormattedDescription(entry->author());

    // 8. Dates in one display form when they can be read.
    if (auto updated = entry->updated()) {
        for (auto& pattern : m_dateFormatArray) {
            if (auto formatted = formatDate(*updated, pattern)) {
                entry->setUpdated(formatted);
                break;
            }
        }
    }

    // 9. The caption.
    if (auto caption = entry->mediaSummary())
        entry->setMediaSummary(trimWhitespaceAndNewlines(*caption));
    else
        entry->setMediaSummary(entry->summary());

    // 10. Into the feed, and tell the screen.
    m_feed->addEntry(std::move(entry));
    if (m_object)
        m_object->feedParserIncrementProcessingProgress();
}

} // namespace kw
