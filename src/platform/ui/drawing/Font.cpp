/*
 * Turns font requests into Pango objects through one process-wide state guarded by a mutex: a
 * lazily built font map and context, plus caches of resolved family names, font descriptions and
 * line heights. prepare() builds the context on first use and loads the fontconfig file given to
 * useFontConfiguration(), so that call only counts before anything is measured. Font values carry
 * a family, a bold flag and a size. fontWithName() strips a bold suffix and resolves the rest
 * through fontconfig, and lineHeight() asks Pango for metrics once per family, weight and size.
 */
#include "platform/ui/drawing/Font.h"

#include "platform/ui/drawing/FontSystem.h"

#include <cmath>
#include <fontconfig/fontconfig.h>
#include <map>
#include <mutex>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <tuple>

namespace kw {

namespace {

constexpr const char* systemFamily = "Liberation Sans";

// The caches are keyed by family, bold flag and size, or by requested name, and only grow: no
// entry is ever removed, so pointers handed out from them stay valid.
struct FontState {
    std::mutex mutex;
    std::filesystem::path configurationFile;
    FcConfig* configuration = nullptr; // null: the machine's
    PangoFontMap* fontMap = nullptr;
    PangoContext* context = nullptr;
    std::map<std::tuple<std::string, bool, double>, PangoFontDescription*> descriptions;
    std::map<std::string, std::string> families;
    std::map<std::tuple<std::string, bool, double>, double> lineHeights;
};

// Made once and never destroyed: fonts are asked for until the process ends.
FontState& state()
{
    static auto* s = new FontState;
    return *s;
}

// The caller holds the mutex. A set context means everything is built, so the work runs at most
// once. A configuration file that fails to parse or build is destroyed, and the machine's
// configuration stays in use.
void prepare(FontState& s)
{
    if (s.context)
        return;
    if (!s.configurationFile.empty()) {
        FcConfig* config = FcConfigCreate();
        if (FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(s.configurationFile.c_str()), FcTrue)
            && FcConfigBuildFonts(config)) {
            s.configuration = config;
        } else {
            FcConfigDestroy(config);
        }
    }
    // A FreeType-backed Cairo font map is asked for first, with Pango's default as the fallback;
    // only a fontconfig-based map can take the loaded configuration, hence the type check.
    s.fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (!s.fontMap)
        s.fontMap = pango_cairo_font_map_new();
    if (s.configuration && PANGO_IS_FC_FONT_MAP(s.fontMap))
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(s.fontMap), s.configuration);
    s.context = pango_font_map_create_context(s.fontMap);
    cairo_font_options_t* options = cairo_font_options_create();
    // Metric hinting off, no hint style and unrounded glyph positions keep advances unrounded, so
    // text measures the same whatever scale it is later drawn at.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(s.context, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(s.context, FALSE);
}

} // namespace

void useFontConfiguration(const std::filesystem::path& file)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Ignored once the context exists, because the font map has already taken its configuration.
    if (!s.context)
        s.configurationFile = file;
}

namespace fonts {

PangoContext* context()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    prepare(s);
    return s.context;
}

// Each requested name is cached with its answer, fallback included, so fontconfig is asked at most
// once per name; a name that fails to parse or match gives the system family.
std::string resolveFamily(const std::string& name)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    prepare(s);
    if (auto found = s.families.find(name); found != s.families.end())
        return found->second;
    std::string family = systemFamily;
    // Face names such as "Helvetica-Bold" or "GeezaPro" parse as fontconfig names; whatever they
    // ask for, the best installed match answers.
    if (FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()))) {
        // A null configuration makes fontconfig use its current default one. Substitution fills in
        // defaults before matching, so FcFontMatch can answer with the closest installed face.
        FcConfigSubstitute(s.configuration, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        if (FcPattern* match = FcFontMatch(s.configuration, pattern, &result)) {
            FcChar8* matched = nullptr;
            if (FcPatternGetString(match, FC_FAMILY, 0, &matched) == FcResultMatch && matched)
                family = reinterpret_cast<const char*>(matched);
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    s.families.emplace(name, family);
    return family;
}

// Left, and any value not listed, maps to left alignment.
PangoAlignment alignment(TextAlignment alignment)
{
    switch (alignment) {
    case TextAlignment::Center:
        return PANGO_ALIGN_CENTER;
    case TextAlignment::Right:
        return PANGO_ALIGN_RIGHT;
    case TextAlignment::Left:
        break;
    }
    return PANGO_ALIGN_LEFT;
}

const PangoFontDescription* description(const Font& font)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    auto key = std::make_tuple(font.familyName(), font.isBold(), font.pointSize());
    // operator[] inserts a null slot the first time a key is seen; that slot is filled once and
    // reused by later calls.
    auto& slot = s.descriptions[key];
    if (!slot) {
        slot = pango_font_description_new();
        pango_font_description_set_family(slot, font.familyName().c_str());
        pango_font_description_set_weight(slot, font.isBold() ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        // Points of the toolkit are Pango's device units: one point is one unit at scale 1.
        pango_font_description_set_absolute_size(slot, font.pointSize() * PANGO_SCALE);
    }
    return slot;
}

} // namespace fonts

// A size of zero or below becomes 12 points.
Font::Font(std::string family, bool bold, double size)
    : m_family(std::move(family))
    , m_bold(bold)
    , m_size(size > 0 ? size : 12)
{
}

Font Font::systemFont(double size)
{
    return Font(systemFamily, false, size);
}

Font Font::boldSystemFont(double size)
{
    return Font(systemFamily, true, size);
}

Font Font::fontWithName(std::string_view name, double size)
{
    std::string requested(name);
    bool bold = false;
    // "Family-Bold" and "Family Bold" name the bold face of a family.
    for (std::string_view suffix : {"-Bold", " Bold", "-BoldMT", "-bold"}) {
        if (requested.size() > suffix.size() && requested.ends_with(suffix)) {
            requested.resize(requested.size() - suffix.size());
            bold = true;
            break;
        }
    }
    return Font(fonts::resolveFamily(requested), bold, size);
}

Font Font::withSize(double size) const
{
    return Font(m_family, m_bold, size);
}

// The lock is released before measuring, because fonts::context() and fonts::description() take
// the same mutex themselves. Ascent plus descent in Pango units, divided by PANGO_SCALE, gives
// points: 11264 plus 2048 units is 13 points.
double Font::lineHeight() const
{
    auto& s = state();
    auto key = std::make_tuple(m_family, m_bold, m_size);
    {
        std::lock_guard lock(s.mutex);
        if (auto found = s.lineHeights.find(key); found != s.lineHeights.end())
            return found->second;
    }
    PangoContext* ctx = fonts::context();
    PangoFontMetrics* metrics = pango_context_get_metrics(ctx, fonts::description(*this), nullptr);
    double height = double(pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics)) / PANGO_SCALE;
    pango_font_metrics_unref(metrics);
    std::lock_guard lock(s.mutex);
    s.lineHeights[key] = height;
    return height;
}

} // namespace kw
