#include "feed/text/DateText.h"

#include "feed/text/FeedText.h"

#include <cmath>
#include <map>
#include <memory>
#include <string_view>
#include <unicode/calendar.h>
#include <unicode/dtfmtsym.h>
#include <unicode/numfmt.h>
#include <unicode/numsys.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>

namespace kw {

namespace {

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
    std::unique_ptr<icu::Calendar> scratch;
    const std::unique_ptr<icu::TimeZone> defaultZone { icu::TimeZone::createDefault() };

    // A calendar like the one the formatters read with (the locale's own kind), for the
    // shortcut; nothing unless that is the Gregorian calendar.
    icu::Calendar* calendar()
    {
        if (!scratch) {
            auto* reader = parser(rfc822DatePattern);
            if (!reader || std::string_view(reader->getCalendar()->getType()) != "gregorian")
                return nullptr;
            scratch.reset(reader->getCalendar()->clone());
        }
        return scratch.get();
    }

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
            auto created = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(displayDatePattern, -1, US_INV),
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

// The shortcut for RFC 822 dates: the canonical shape only, with this locale's own abbreviated
// names and ASCII digits, a real calendar date whose weekday agrees. Anything else (other
// spacing, a wrong weekday, a leap second, a two-digit year) goes through ICU, so ICU's lenient
// reading stays the rule and this only ever agrees with it.
struct ShortcutNames {
    bool usable = false;
    std::string weekdays[8]; // 1 = Sunday, as ICU counts
    std::string months[12];
    std::string amPm[2];
};

const ShortcutNames& shortcutNames()
{
    thread_local ShortcutNames names = [] {
        ShortcutNames built;
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale locale = icu::Locale::getDefault();
        std::unique_ptr<icu::NumberingSystem> numbering(icu::NumberingSystem::createInstance(locale, status));
        icu::DateFormatSymbols symbols(locale, status);
        if (U_FAILURE(status) || !numbering || std::string_view(numbering->getName()) != "latn")
            return built;
        int32_t count = 0;
        const icu::UnicodeString* weekdays = symbols.getShortWeekdays(count);
        if (count < 8)
            return built;
        for (int i = 1; i < 8; ++i)
            weekdays[i].toUTF8String(built.weekdays[i]);
        const icu::UnicodeString* months = symbols.getShortMonths(count);
        if (count != 12)
            return built;
        for (int i = 0; i < 12; ++i)
            months[i].toUTF8String(built.months[i]);
        const icu::UnicodeString* amPm = symbols.getAmPmStrings(count);
        if (count != 2)
            return built;
        amPm[0].toUTF8String(built.amPm[0]);
        amPm[1].toUTF8String(built.amPm[1]);
        built.usable = true;
        return built;
    }();
    return names;
}

struct Fields {
    int weekday = 0; // 1 = Sunday
    int day = 0;
    int month = 0; // 0 = January
    int year = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::string_view rest;
};

// Days since 1970-01-01 of a date of the Gregorian calendar (month 1 to 12), and back.
std::int64_t daysFromCivil(std::int64_t year, int month, int day)
{
    year -= month <= 2;
    std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    std::int64_t yearOfEra = year - era * 400;
    std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void civilFromDays(std::int64_t days, std::int64_t& year, int& month, int& day)
{
    days += 719468;
    std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    std::int64_t dayOfEra = days - era * 146097;
    std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    std::int64_t shifted = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * shifted + 2) / 5 + 1);
    month = static_cast<int>(shifted < 10 ? shifted + 3 : shifted - 9);
    year = yearOfEra + era * 400 + (month <= 2);
}

// The day of the week of a day counted from 1970-01-01 (a Thursday), 1 = Sunday as ICU counts.
int weekdayOfDay(std::int64_t days)
{
    return static_cast<int>(((days % 7 + 7) % 7 + 4) % 7) + 1;
}

// Days in a month (0 = January) of the Gregorian calendar.
int daysInMonth(int year, int month)
{
    static const int lengths[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return lengths[month] + (month == 1 && leap ? 1 : 0);
}

std::optional<Fields> readRFC822(std::string_view text, const ShortcutNames& names)
{
    Fields fields;
    auto name = [&](const std::string* list, int first, int last, int& value) {
        for (int i = first; i <= last; ++i) {
            if (!list[i].empty() && text.starts_with(list[i])) {
                value = i;
                text.remove_prefix(list[i].size());
                return true;
            }
        }
        return false;
    };
    auto literal = [&](std::string_view expected) {
        if (!text.starts_with(expected))
            return false;
        text.remove_prefix(expected.size());
        return true;
    };
    auto number = [&](size_t minimum, size_t maximum, int& value) {
        size_t length = 0;
        value = 0;
        while (length < text.size() && length < maximum && text[length] >= '0' && text[length] <= '9')
            value = value * 10 + (text[length++] - '0');
        // A longer run of digits reads differently in ICU: leave it to ICU.
        if (length < minimum || (length < text.size() && text[length] >= '0' && text[length] <= '9'))
            return false;
        text.remove_prefix(length);
        return true;
    };
    if (!name(names.weekdays, 1, 7, fields.weekday) || !literal(", ") || !number(1, 2, fields.day) || !literal(" ")
        || !name(names.months, 0, 11, fields.month) || !literal(" ") || !number(4, 4, fields.year) || !literal(" ")
        || !number(1, 2, fields.hour) || !literal(":") || !number(2, 2, fields.minute) || !literal(":") || !number(2, 2, fields.second))
        return std::nullopt;
    if (!text.empty() && !literal(" "))
        return std::nullopt;
    if (fields.year < 1600 || fields.day < 1 || fields.day > daysInMonth(fields.year, fields.month) || fields.hour > 23 || fields.minute > 59 || fields.second > 59)
        return std::nullopt;
    if (weekdayOfDay(daysFromCivil(fields.year, fields.month + 1, fields.day)) != fields.weekday)
        return std::nullopt;
    fields.rest = text;
    return fields;
}

std::string twoDigits(int value)
{
    return { static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10) };
}

constexpr double millisecondsPerDay = 86400000.0;

// The instant of a wall time read at a fixed offset from UTC (every zone a date can name is one).
UDate instantAt(const Fields& fields, double offsetMilliseconds)
{
    double days = static_cast<double>(daysFromCivil(fields.year, fields.month + 1, fields.day));
    return days * millisecondsPerDay + ((fields.hour * 60.0 + fields.minute) * 60.0 + fields.second) * 1000.0 - offsetMilliseconds;
}

// "yyyy-MM-ddTHH:mm:ss" with "Z" or a numeric offset, as Atom feeds write every date.
std::optional<UDate> readISO8601(std::string_view text)
{
    auto digits = [&](size_t at, size_t count, int& value) {
        if (text.size() < at + count)
            return false;
        value = 0;
        for (size_t i = at; i < at + count; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return false;
            value = value * 10 + (text[i] - '0');
        }
        return true;
    };
    Fields fields;
    if (text.size() < 20 || !digits(0, 4, fields.year) || text[4] != '-' || !digits(5, 2, fields.month) || text[7] != '-' || !digits(8, 2, fields.day)
        || text[10] != 'T' || !digits(11, 2, fields.hour) || text[13] != ':' || !digits(14, 2, fields.minute) || text[16] != ':'
        || !digits(17, 2, fields.second))
        return std::nullopt;
    std::string_view zone = text.substr(19);
    int offsetMinutes = 0;
    if (zone != "Z") {
        int hours = 0, minutes = 0;
        bool colon = zone.size() == 6 && zone[3] == ':';
        if ((zone.size() != 5 && !colon) || (zone[0] != '+' && zone[0] != '-') || !digits(20, 2, hours) || !digits(colon ? 23 : 22, 2, minutes)
            || hours > 23 || minutes > 59)
            return std::nullopt;
        offsetMinutes = (zone[0] == '-' ? -1 : 1) * (hours * 60 + minutes);
    }
    if (fields.year < 1600 || fields.month < 1 || fields.month > 12 || fields.day < 1 || fields.hour > 23 || fields.minute > 59 || fields.second > 59
        || fields.day > daysInMonth(fields.year, fields.month - 1))
        return std::nullopt;
    fields.month -= 1;
    return instantAt(fields, offsetMinutes * 60000.0);
}

} // namespace

std::optional<std::string> displayDateByShortcut(const std::string& text, const std::string& pattern)
{
    bool rfc822 = pattern == rfc822DatePattern;
    if (!rfc822 && pattern != iso8601DatePattern)
        return std::nullopt;
    const ShortcutNames& names = shortcutNames();
    if (!names.usable)
        return std::nullopt;
    auto& formatters = dateFormatters();
    // In the current zone, which the calendar keeps.
    icu::Calendar* calendar = formatters.calendar();
    if (!calendar)
        return std::nullopt;
    UDate date = 0;
    UErrorCode status = U_ZERO_ERROR;
    if (rfc822) {
        auto fields = readRFC822(text, names);
        if (!fields)
            return std::nullopt;
        // The wall time in the zone the date names, else in the current zone, the way ICU reads it.
        if (const icu::TimeZone* named = cachedZone(trimWhitespaceAndNewlines(fields->rest))) {
            date = instantAt(*fields, named->getRawOffset());
        } else {
            calendar->clear();
            calendar->set(fields->year, fields->month, fields->day, fields->hour, fields->minute, fields->second);
            date = calendar->getTime(status);
        }
    } else {
        auto read = readISO8601(text);
        if (!read)
            return std::nullopt;
        date = *read;
    }
    // Shown in the current zone: its offset at that instant, then the calendar date of that.
    int32_t raw = 0;
    int32_t daylight = 0;
    formatters.defaultZone->getOffset(date, false, raw, daylight, status);
    if (U_FAILURE(status))
        return std::nullopt;
    double local = date + raw + daylight;
    double days = std::floor(local / millisecondsPerDay);
    auto secondOfDay = static_cast<int>((local - days * millisecondsPerDay) / 1000.0);
    std::int64_t year = 0;
    int month = 0;
    int day = 0;
    civilFromDays(static_cast<std::int64_t>(days), year, month, day);
    // Before 1600 ICU switches to the Julian calendar; after 9999 years have more digits.
    if (year < 1600 || year > 9999)
        return std::nullopt;
    int weekday = weekdayOfDay(static_cast<std::int64_t>(days));
    int hour = secondOfDay / 3600;
    std::string shown = names.weekdays[weekday];
    shown += ", " + std::to_string(day) + " " + names.months[month - 1] + " " + std::to_string(year) + " "
        + std::to_string(hour % 12 == 0 ? 12 : hour % 12) + ":" + twoDigits(secondOfDay / 60 % 60) + ":" + twoDigits(secondOfDay % 60) + " "
        + names.amPm[hour < 12 ? 0 : 1];
    return shown;
}

std::optional<std::string> displayDateThroughICU(const std::string& text, const std::string& pattern)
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

std::optional<std::string> displayDate(const std::string& text, const std::string& pattern)
{
    if (auto shown = displayDateByShortcut(text, pattern))
        return shown;
    return displayDateThroughICU(text, pattern);
}

} // namespace kw
