#pragma once

// Inside the toolkit only: the Pango objects behind Font and TextLayout.

#include "platform/ui/drawing/Font.h"
#include "platform/ui/drawing/TextLayout.h"

#include <pango/pango.h>

namespace kw::fonts {

// The one Pango context all toolkit text is laid out with: unhinted metrics, so text measures
// the same at every scale and a layout made once can be drawn at scale 1 or 2. Main thread.
PangoContext* context();

// A description of the font for Pango (owned by the cache; do not free).
const PangoFontDescription* description(const Font& font);

// Pango's word for an alignment.
PangoAlignment alignment(TextAlignment alignment);

// The installed family fontconfig picks for `name`.
std::string resolveFamily(const std::string& name);

} // namespace kw::fonts
