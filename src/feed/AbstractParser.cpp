#include "feed/AbstractParser.h"

#include "feed/HTMLEntitiesConverter.h"
#include "feed/FeedText.h"
#include "feed/XMLNode.h"

#include <map>
#include <memory>
#include <unicode/regex.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>
#include <unicode/numfmt.h>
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

std::string removing(const std::string& text, std::string_view characters)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (characters.find(c) == std::string_view::npos)
            out += c;
    }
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
    if (!matcher)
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

// A time-zone designator written after a date: RFC 822 zone names, GMT, UTC, Z or a numeric offset.
std::unique_ptr<icu::TimeZone> designatedZone(const std::string& text)
{
    static const std::map<std::string, const char*> named {
        { "GMT", "GMT" }, { "UTC", "GMT" }, { "UT", "GMT" }, { "Z", "GMT" },
        { "EST", "GMT-05:00" }, { "EDT", "GMT-04:00" }, { "CST", "GMT-06:00" }, { "CDT", "GMT-05:00" },
        { "MST", "GMT-07:00" }, { "MDT", "GMT-06:00" }, { "PST", "GMT-08:00" }, { "PDT", "GMT-07:00" },
    };
    if (auto found = named.find(text); found != named.end())
        return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(found->second));
    // +hhmm, -hh:mm, +hh
    if (text.size() < 3 || (text[0] != '+' && text[0] != '-'))
        return nullptr;
    std::string digits;
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] == ':' && i == 3)
            continue;
        if (text[i] < '0' || text[i] > '9')
            return nullptr;
        digits += text[i];
    }
    if (digits.size() != 2 && digits.size() != 4)
        return nullptr;
    std::string id = std::string("GMT") + text[0] + digits.substr(0, 2) + ":" + (digits.size() == 4 ? digits.substr(2, 2) : "00");
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
}

// Reads the numbers inside a date: a run of decimal digits, nothing else (date formats use no
// grouping, fractions or signs). ICU's SimpleDateFormat clones its DecimalFormat for every
// unsigned field it parses, and building that clone's parser cost more than the rest of a feed's
// parse together; with a number format that is not a DecimalFormat it parses in place.
class DateDigitsFormat final : public icu::NumberFormat {
public:
    DateDigitsFormat* clone() const override { return new DateDigitsFormat(*this); }

    using icu::NumberFormat::format;
    icu::UnicodeString& format(double number, icu::UnicodeString& appendTo, icu::FieldPosition&) const override
    {
        return appendTo.append(icu::UnicodeString::fromUTF8(std::to_string(static_cast<long long>(number))));
    }
    icu::UnicodeString& format(int32_t number, icu::UnicodeString& appendTo, icu::FieldPosition& position) const override
    {
        return format(static_cast<double>(number), appendTo, position);
    }

    using icu::NumberFormat::parse;
    void parse(const icu::UnicodeString& text, icu::Formattable& result, icu::ParsePosition& position) const override
    {
        int32_t start = position.getIndex();
        int32_t at = start;
        double value = 0;
        while (at < text.length()) {
            UChar32 c = text.char32At(at);
            int32_t digit = u_charDigitValue(c);
            if (digit < 0 || !u_isdigit(c))
                break;
            value = value * 10 + digit;
            at = text.moveIndex32(at, 1);
        }
        if (at == start) {
            position.setErrorIndex(start);
            return;
        }
        if (value <= INT32_MAX)
            result.setLong(static_cast<int32_t>(value));
        else
            result.setDouble(value);
        position.setIndex(at);
    }

    UClassID getDynamicClassID() const override { return getStaticClassID(); }
    static UClassID getStaticClassID()
    {
        static char id = 0;
        return &id;
    }
};

// Time zones named after a date ("+0000", "GMT"); building one from its id is costly, and a feed
// names the same one on every entry.
const icu::TimeZone* cachedZone(const std::string& text)
{
    // Only real zones are kept (a bounded set); any other trailing text is turned down without
    // building anything.
    thread_local std::map<std::string, std::unique_ptr<icu::TimeZone>> zones;
    if (auto found = zones.find(text); found != zones.end())
        return found->second.get();
    auto zone = designatedZone(text);
    return zone ? zones.emplace(text, std::move(zone)).first->second.get() : nullptr;
}

// Date formatters are costly to build and not thread-safe: each thread keeps its own, one per
// pattern, in the locale and time zone current when it was built.
struct DateFormatters {
    std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>> parsers;
    std::unique_ptr<icu::SimpleDateFormat> display;

    icu::SimpleDateFormat* parser(const std::string& pattern)
    {
        auto& slot = parsers[pattern];
        if (!slot) {
            UErrorCode status = U_ZERO_ERROR;
            auto created = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(pattern), icu::Locale::getDefault(), status);
            if (U_FAILURE(status))
                return nullptr;
            created->adoptNumberFormat(new DateDigitsFormat);
            slot = std::move(created);
        }
        return slot.get();
    }

    icu::SimpleDateFormat* displayFormat()
    {
        if (!display) {
            UErrorCode status = U_ZERO_ERROR;
            auto created = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(AbstractParser::displayDatePattern, -1, US_INV),
                                                                   icu::Locale::getDefault(), status);
            if (U_FAILURE(status))
                return nullptr;
            display = std::move(created);
        }
        return display.get();
    }
};

DateFormatters& dateFormatters()
{
    thread_local DateFormatters formatters;
    return formatters;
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
    auto& formatters = dateFormatters();
    icu::SimpleDateFormat* parser = formatters.parser(pattern);
    icu::SimpleDateFormat* display = formatters.displayFormat();
    if (!parser || !display)
        return std::nullopt;
    icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
    // Text after the last field still counts; when it names a time zone, the date was written in
    // that zone and is read there. Feeds put the zone last ("... 06:30:00 +0000"), so guess it
    // from the last word and parse once; only when the guess was wrong parse again.
    auto parseIn = [&](const icu::TimeZone* zone, icu::ParsePosition& position) {
        if (!zone)
            return parser->parse(input, position);
        std::unique_ptr<icu::TimeZone> original(parser->getTimeZone().clone());
        parser->setTimeZone(*zone);
        UDate parsed = parser->parse(input, position);
        parser->setTimeZone(*original);
        return parsed;
    };
    auto trailingText = [&](const icu::ParsePosition& position) {
        std::string trailing;
        icu::UnicodeString rest = input.tempSubString(position.getIndex());
        rest.trim().toUTF8String(trailing);
        return trailing;
    };
    size_t lastSpace = text.find_last_of(' ');
    const icu::TimeZone* guessed = lastSpace == std::string::npos ? nullptr : cachedZone(trimWhitespaceAndNewlines(std::string_view(text).substr(lastSpace + 1)));
    auto failed = [](const icu::ParsePosition& position) { return position.getIndex() == 0 || position.getErrorIndex() >= 0; };
    icu::ParsePosition position(0);
    UDate date = parseIn(guessed, position);
    if (guessed && failed(position)) {
        guessed = nullptr;
        position = icu::ParsePosition(0);
        date = parseIn(nullptr, position);
    }
    if (failed(position))
        return std::nullopt;
    std::string trailing = trailingText(position);
    const icu::TimeZone* zone = trailing.empty() ? nullptr : cachedZone(trailing);
    if (zone != guessed) {
        icu::ParsePosition again(0);
        UDate reparsed = parseIn(zone, again);
        if (!failed(again))
            date = reparsed;
    }
    icu::UnicodeString formatted;
    display->format(date, formatted);
    std::string result;
    formatted.toUTF8String(result);
    return result;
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
