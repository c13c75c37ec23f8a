#pragma once

#include "platform/ui/core/View.h"

namespace kw {

// A filled green rounded rectangle: radius 10, or less on a view too small for it.
class UIViewRounded : public View {
public:
    using View::View;

protected:
    void drawRect(GraphicsContext& context, const Rect& dirty) override;
};

} // namespace kw
