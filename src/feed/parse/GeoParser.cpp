#include "feed/parse/GeoParser.h"

#include "feed/text/FeedText.h"
#include "feed/parse/XMLNode.h"
#include "platform/foundation/Log.h"


#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace kw {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The power of ten of the first significant digit of a decimal number with `exponent`; only its
// sign matters to the caller, so it saturates instead of overflowing.
long long decimalMagnitude(std::string_view mantissa, long long exponent)
{
    size_t point = mantissa.find('.');
    size_t integerDigits = point == std::string_view::npos ? mantissa.size() : point;
    for (size_t i = 0; i < mantissa.size(); ++i) {
        if (mantissa[i] == '.' || mantissa[i] == '0')
            continue;
        long long position = i < integerDigits ? static_cast<long long>(integerDigits - i - 1) : -static_cast<long long>(i - integerDigits);
        return position + exponent;
    }
    return 0;
}

} // namespace

float GeoParser::floatValue(std::string_view text)
{
    std::string leading = trimWhitespaceAndNewlines(text);
    text = leading;

    size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    size_t mantissaStart = at;
    size_t digits = 0;
    while (at < text.size() && isDigit(text[at]))
        ++at, ++digits;
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && isDigit(text[at]))
            ++at, ++digits;
    }
    if (!digits)
        return 0;
    std::string_view mantissa = text.substr(mantissaStart, at - mantissaStart);

    // An exponent counts only when digits follow the e (and its sign); "5e" is the number 5.
    long long exponent = 0;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        size_t exponentAt = at + 1;
        bool negativeExponent = false;
        if (exponentAt < text.size() && (text[exponentAt] == '+' || text[exponentAt] == '-'))
            negativeExponent = text[exponentAt++] == '-';
        if (exponentAt < text.size() && isDigit(text[exponentAt])) {
            while (exponentAt < text.size() && isDigit(text[exponentAt])) {
                exponent = std::min(exponent * 10 + (text[exponentAt] - '0'), 1'000'000'000LL);
                ++exponentAt;
            }
            if (negativeExponent)
                exponent = -exponent;
            at = exponentAt;
        }
    }

    // from_chars takes no plus sign, so the sign is put back on afterwards.
    std::string_view number = text.substr(mantissaStart, at - mantissaStart);
    float value = 0;
    std::errc error = std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::general).ec;
    if (error == std::errc::result_out_of_range)
        value = decimalMagnitude(mantissa, exponent) >= 0 ? std::numeric_limits<float>::infinity() : 0.0f;
    else if (error != std::errc())
        value = 0;
    return negative ? -value : value;
}

void GeoParser::parseGeoWithEntry(Entry& entry, const xmlNode* element)
{
    std::optional<std::string> latitude;
    std::optional<std::string> longitude;

    if (xml::isNamed(element, "lat")) {
        latitude = xml::text(element);
    } else if (xml::isNamed(element, "long")) {
        longitude = xml::text(element);
    } else if (xml::isNamed(element, "point")) {
        std::optional<std::string> point = xml::text(element);
        if (point)
            point = trimWhitespaceAndNewlines(*point);
        KW_LOG("####### POINT %@", point);
        if (point) {
            // Split at every single space, as the feeds' "lat long" form is written: two spaces
            // leave an empty longitude (0). A point always sets both coordinates, so a lone number
            // gives longitude 0 even after a geo:long element.
            size_t space = point->find(' ');
            latitude = point->substr(0, space);
            longitude = space == std::string::npos ? std::string() : point->substr(space + 1, point->find(' ', space + 1) - (space + 1));
        }
    }

    if (!latitude && !longitude)
        return;
    if (!entry.geoPoint())
        entry.setGeoPoint(std::make_shared<GeoPoint>());
    if (latitude)
        entry.geoPoint()->setLat(floatValue(*latitude));
    if (longitude)
        entry.geoPoint()->setLng(floatValue(*longitude));
}

} // namespace kw
