/*
 * Expands printf-style templates at run time against a list of typed FormatArg values.
 * formatWithArgs parses each "%" directive into a Spec, takes the next argument, and either pads
 * it as text itself or rebuilds a narrow printf format whose length modifier matches the value it
 * is given, so snprintf never reads an argument of the wrong type. The asText, asSigned and
 * asDouble helpers convert whatever type an argument holds to the one the conversion needs.
 * fillTextTemplate is a separate, much smaller substitution that only understands "%@" and "%%".
 */
#include "platform/foundation/Format.h"

#include <cstdio>
#include <string>

namespace kw {

namespace {

// One parsed directive; -1 in width or precision means none was written.
struct Spec {
    std::string flags;
    int width = -1;
    int precision = -1;
    char conversion = 0;
};

// printf into a std::string with a spec we rebuilt ourselves, so the C library does the number
// formatting and we only ever hand it an argument of the type the conversion expects.
template<typename T>
void appendPrintf(std::string& out, const Spec& spec, char conversion, const char* length, T value)
{
    // For flags "-", width 5, precision 2, length "ll" and conversion 'd' this builds "%-5.2lld".
    std::string format = "%" + spec.flags;
    if (spec.width >= 0)
        format += std::to_string(spec.width);
    if (spec.precision >= 0)
        format += "." + std::to_string(spec.precision);
    format += length;
    format += conversion;
    char small[128];
    // snprintf returns the full length it needs even when it truncates, so anything under 128 fits
    // in the stack buffer; longer output is formatted a second time into a buffer one byte larger
    // for the terminator, which resize then drops.
    int needed = std::snprintf(small, sizeof small, format.c_str(), value);
    // A negative result is an encoding error; nothing is appended.
    if (needed < 0)
        return;
    if (static_cast<size_t>(needed) < sizeof small) {
        out.append(small, static_cast<size_t>(needed));
        return;
    }
    std::string big(static_cast<size_t>(needed) + 1, '\0');
    std::snprintf(big.data(), big.size(), format.c_str(), value);
    big.resize(static_cast<size_t>(needed));
    out += big;
}

void appendPadded(std::string& out, const Spec& spec, std::string_view text)
{
    // Precision cuts text as printf's %.3s does: "abcdef" becomes "abc".
    if (spec.precision >= 0 && text.size() > static_cast<size_t>(spec.precision))
        text = text.substr(0, static_cast<size_t>(spec.precision));
    // Width 6 with "abc" gives 3 spaces, put after the text when the "-" flag is present and
    // before it otherwise.
    size_t pad = spec.width > 0 && static_cast<size_t>(spec.width) > text.size() ? static_cast<size_t>(spec.width) - text.size() : 0;
    bool left = spec.flags.find('-') != std::string::npos;
    if (!left)
        out.append(pad, ' ');
    out += text;
    if (left)
        out.append(pad, ' ');
}

// Any argument as text: doubles use %g, pointers are written in hex, and an absent value prints
// "(null)".
std::string asText(const FormatArg::Storage& value)
{
    struct Visitor {
        std::string operator()(std::monostate) const { return "(null)"; }
        std::string operator()(std::string_view text) const { return std::string(text); }
        std::string operator()(long long v) const { return std::to_string(v); }
        std::string operator()(unsigned long long v) const { return std::to_string(v); }
        std::string operator()(double v) const
        {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%g", v);
            return buffer;
        }
        std::string operator()(const void* p) const
        {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
            return buffer;
        }
    };
    return std::visit(Visitor {}, value);
}

// Doubles are truncated toward zero; texts and absent values give 0.
long long asSigned(const FormatArg::Storage& value)
{
    if (auto* v = std::get_if<long long>(&value))
        return *v;
    if (auto* v = std::get_if<unsigned long long>(&value))
        return static_cast<long long>(*v);
    if (auto* v = std::get_if<double>(&value))
        return static_cast<long long>(*v);
    if (auto* v = std::get_if<const void*>(&value))
        return static_cast<long long>(reinterpret_cast<uintptr_t>(*v));
    return 0;
}

// Texts, pointers and absent values give 0.
double asDouble(const FormatArg::Storage& value)
{
    if (auto* v = std::get_if<double>(&value))
        return *v;
    if (auto* v = std::get_if<long long>(&value))
        return static_cast<double>(*v);
    if (auto* v = std::get_if<unsigned long long>(&value))
        return static_cast<double>(*v);
    return 0;
}

} // namespace

std::string formatWithArgs(std::string_view format, std::initializer_list<FormatArg> args)
{
    std::string out;
    // A guess of 16 output bytes per argument, to avoid most regrowth.
    out.reserve(format.size() + 16 * args.size());
    auto next = args.begin();
    // Once the arguments run out this yields an empty value, so a missing argument prints "(null)"
    // through asText and 0 through the numeric conversions.
    auto take = [&]() -> FormatArg::Storage {
        if (next == args.end())
            return std::monostate {};
        return (next++)->storage();
    };

    size_t i = 0;
    while (i < format.size()) {
        char c = format[i];
        if (c != '%') {
            size_t end = format.find('%', i);
            if (end == std::string_view::npos)
                end = format.size();
            out.append(format.substr(i, end - i));
            i = end;
            continue;
        }
        size_t start = i++;
        Spec spec;
        while (i < format.size() && std::string_view("-+ #0'").find(format[i]) != std::string_view::npos)
            spec.flags += format[i++];
        // As in printf, a negative width taken from the arguments means left-justified: -8 becomes
        // the "-" flag with width 8.
        if (i < format.size() && format[i] == '*') {
            spec.width = static_cast<int>(asSigned(take()));
            if (spec.width < 0) {
                spec.flags += '-';
                spec.width = -spec.width;
            }
            ++i;
        } else {
            int width = -1;
            // Width stops growing at 100000. For "%1000000d" the seventh digit is then read as the
            // conversion, which falls to the default case, so "%1000000" is copied out as written
            // and "d" follows as plain text.
            while (i < format.size() && format[i] >= '0' && format[i] <= '9' && width < 100000)
                width = (width < 0 ? 0 : width * 10) + (format[i++] - '0');
            spec.width = width;
        }
        if (i < format.size() && format[i] == '.') {
            ++i;
            if (i < format.size() && format[i] == '*') {
                // A negative precision is kept; appendPrintf and appendPadded both ignore
                // precisions below zero.
                spec.precision = static_cast<int>(asSigned(take()));
                ++i;
            } else {
                int precision = 0;
                while (i < format.size() && format[i] >= '0' && format[i] <= '9' && precision < 100000)
                    precision = precision * 10 + (format[i++] - '0');
                spec.precision = precision;
            }
        }
        // Written length modifiers are skipped; each conversion below supplies "ll" or "" to match
        // the value it passes.
        while (i < format.size() && std::string_view("hlLqjzt").find(format[i]) != std::string_view::npos)
            ++i;
        // A directive cut off by the end of the template is copied out raw from its "%".
        if (i >= format.size()) {
            out.append(format.substr(start));
            break;
        }
        spec.conversion = format[i++];
        switch (spec.conversion) {
        case '%':
            out += '%';
            break;
        case '@':
        case 's':
            // Both go through asText, so numbers and pointers print under %s as well.
            appendPadded(out, spec, asText(take()));
            break;
        case 'd':
        case 'i':
            appendPrintf(out, spec, spec.conversion, "ll", asSigned(take()));
            break;
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            // The value is reinterpreted as unsigned: -1 under %u prints 18446744073709551615.
            appendPrintf(out, spec, spec.conversion, "ll", static_cast<unsigned long long>(asSigned(take())));
            break;
        case 'c':
            appendPrintf(out, spec, 'c', "", static_cast<int>(asSigned(take())));
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            appendPrintf(out, spec, spec.conversion, "", asDouble(take()));
            break;
        case 'p': {
            char buffer[32];
            // Formatted here rather than with printf's %p, so the output is the same on every
            // platform and padding goes through appendPadded.
            std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(asSigned(take())));
            appendPadded(out, spec, buffer);
            break;
        }
        default:
            // Not a conversion we know: keep the text as written rather than guess.
            out.append(format.substr(start, i - start));
            break;
        }
    }
    return out;
}

// Any "%" not followed by "@" or "%" is copied as a plain character.
std::string fillTextTemplate(std::string_view pageTemplate, std::initializer_list<std::optional<std::string_view>> texts)
{
    std::string out;
    std::size_t textBytes = 0;
    // Each absent text is counted as 6 bytes, the length of "(null)".
    for (auto& text : texts)
        textBytes += text ? text->size() : 6;
    out.reserve(pageTemplate.size() + textBytes);
    auto next = texts.begin();
    for (std::size_t i = 0; i < pageTemplate.size(); ++i) {
        char c = pageTemplate[i];
        if (c == '%' && i + 1 < pageTemplate.size() && pageTemplate[i + 1] == '@') {
            // Placeholders beyond the end of the list print "(null)" too.
            auto text = next != texts.end() ? *next++ : std::nullopt;
            out += text ? *text : std::string_view("(null)");
            ++i;
        } else if (c == '%' && i + 1 < pageTemplate.size() && pageTemplate[i + 1] == '%') {
            out += '%';
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace kw
