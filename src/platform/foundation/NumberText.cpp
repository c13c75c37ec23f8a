#include "platform/foundation/NumberText.h"

#include "platform/foundation/Text.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace kw {

namespace {

constexpr bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

size_t skipDigits(std::string_view text, size_t at)
{
    while (at < text.size() && isDigit(text[at]))
        ++at;
    return at;
}

// Past leading white space; `negative` tells the sign that was there.
std::string_view afterSign(std::string_view text, bool& negative)
{
    while (!text.empty() && isASCIIWhitespace(text.front()))
        text.remove_prefix(1);
    negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix(1);
    return text;
}

// The power of ten of the first significant digit of `mantissa` times ten to `exponent`: whether
// a number from_chars could not hold was too large or too small. Saturates instead of
// overflowing, since only its sign matters.
long long decimalMagnitude(std::string_view mantissa, long long exponent)
{
    size_t point = std::min(mantissa.find('.'), mantissa.size());
    for (size_t i = 0; i < mantissa.size(); ++i) {
        if (mantissa[i] == '.' || mantissa[i] == '0')
            continue;
        long long position = i < point ? static_cast<long long>(point - i - 1) : -static_cast<long long>(i - point);
        return position + exponent;
    }
    return 0;
}

template<typename Real>
std::optional<Real> leadingReal(std::string_view text)
{
    bool negative = false;
    text = afterSign(text, negative);

    size_t end = skipDigits(text, 0);
    size_t digits = end;
    if (end < text.size() && text[end] == '.') {
        size_t fraction = end + 1;
        end = skipDigits(text, fraction);
        digits += end - fraction;
    }
    if (!digits)
        return std::nullopt;
    std::string_view mantissa = text.substr(0, end);

    // An exponent counts only when digits follow the e and its sign.
    long long exponent = 0;
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        size_t at = end + 1;
        bool negativeExponent = at < text.size() && text[at] == '-';
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        if (at < text.size() && isDigit(text[at])) {
            for (; at < text.size() && isDigit(text[at]); ++at)
                exponent = std::min(exponent * 10 + (text[at] - '0'), 1'000'000'000LL);
            if (negativeExponent)
                exponent = -exponent;
            end = at;
        }
    }

    // from_chars never looks at the locale, and it is only handed the unsigned number we found,
    // so it cannot wander into hex, inf or nan.
    Real value = 0;
    auto [ptr, error] = std::from_chars(text.data(), text.data() + end, value, std::chars_format::general);
    if (error == std::errc::result_out_of_range)
        value = decimalMagnitude(mantissa, exponent) >= 0 ? std::numeric_limits<Real>::infinity() : Real(0);
    else if (error != std::errc())
        return std::nullopt;
    return negative ? -value : value;
}

} // namespace

std::optional<double> leadingDouble(std::string_view text)
{
    return leadingReal<double>(text);
}

std::optional<float> leadingFloat(std::string_view text)
{
    return leadingReal<float>(text);
}

std::optional<std::int64_t> leadingInteger(std::string_view text)
{
    bool negative = false;
    std::string_view digits = afterSign(text, negative);
    digits = digits.substr(0, skipDigits(digits, 0));
    if (digits.empty())
        return std::nullopt;
    // The magnitude unsigned, so the most negative value (one past the largest positive) fits.
    std::uint64_t magnitude = 0;
    if (std::from_chars(digits.data(), digits.data() + digits.size(), magnitude).ec != std::errc())
        magnitude = std::numeric_limits<std::uint64_t>::max();
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative)
        return magnitude > largest ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
    return static_cast<std::int64_t>(std::min(magnitude, largest));
}

} // namespace kw
