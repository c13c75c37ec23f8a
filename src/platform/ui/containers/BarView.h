#pragma once

#include "platform/ui/containers/BarStyle.h"
#include "platform/ui/core/View.h"

#include <optional>

namespace kw {

// What a navigation bar and a toolbar share: a tint, a bar style and translucency, and the
// glossy gradient they paint in the resulting colour, so both bars of a screen match.
class BarView : public View {
public:
    explicit BarView(const Rect& frame);
    ~BarView() override;

    // The bar's tint; Colour::defaultTint() when none is set. The bar's buttons take it.
    const std::optional<Colour>& tintColour() const { return m_tint; }
    void setTintColour(std::optional<Colour> tint);
    BarStyle barStyle() const { return m_barStyle; }
    void setBarStyle(BarStyle style);
    // A translucent bar lets what is under it show through.
    bool isTranslucent() const { return m_translucent; }
    void setTranslucent(bool translucent);

    // The colour the bar's body is painted in (its tint, or near black in the black style).
    Colour barColour() const;

protected:
    // The tint, style or translucency changed: pass the colour on to the bar's buttons.
    virtual void appearanceChanged() { }
    // The gradient body in barColour(), see-through when translucent.
    void drawBarBackground(GraphicsContext& context) const;
    // barColour() with the bar's translucency, for the lines a bar draws along its edges.
    Colour barShade(const Colour& colour) const;

private:
    std::optional<Colour> m_tint;
    BarStyle m_barStyle = BarStyle::Default;
    bool m_translucent = false;
};

} // namespace kw
