#include "screens/common/UIViewRounded.h"

#include <algorithm>

namespace kw {

void UIViewRounded::drawRect(GraphicsContext& context, const Rect&)
{
    // A radius over half a side would bend the corners past each other.
    double radius = std::min({10.0, bounds().width() / 2, bounds().height() / 2});
    if (radius < 0)
        return;
    // The outline is clear, so the fill is all that shows.
    context.fillRoundedRect(bounds(), radius, Colour::green());
}

} // namespace kw
