#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kw {

// A typeface at a size in points. The system font is Liberation Sans (Helvetica's metrics); a
// named font resolves through fontconfig to the installed face closest to it, so asking for a
// face the machine lacks ("GeezaPro") still gives a font. Fonts are values; measuring and drawing
// text with them is the business of TextLayout, on the main thread.
class Font {
public:
    static Font systemFont(double size);
    static Font boldSystemFont(double size);
    // `name` as a family ("Helvetica") or a face ("Helvetica-Bold", "Arial Bold").
    static Font fontWithName(std::string_view name, double size);

    const std::string& familyName() const { return m_family; }
    bool isBold() const { return m_bold; }
    double pointSize() const { return m_size; }
    Font withSize(double size) const;

    // Ascent plus descent: the height of one line of text.
    double lineHeight() const;

    friend bool operator==(const Font&, const Font&) = default;

private:
    Font(std::string family, bool bold, double size);

    std::string m_family;
    bool m_bold = false;
    double m_size = 12;
};

// Makes text use the fontconfig configuration in `file` instead of the machine's, so it measures
// the same everywhere (tests and snapshots). Call it before the first text is measured; later
// calls change nothing.
void useFontConfiguration(const std::filesystem::path& file);

} // namespace kw
