#pragma once

#include "platform/ui/core/View.h"

#include <optional>

namespace kw {

enum class ProgressViewStyle {
    // A white track with a blue fill, for light backgrounds.
    Default,
    // A dark track with a light fill, to sit on a bar.
    Bar,
};

// How far a task has got: a rounded track, filled from the left in proportion to the progress
// (0 to 1). The track runs along the top of the view, 9 points tall.
class ProgressView : public View {
public:
    static constexpr double trackHeight = 9;

    explicit ProgressView(ProgressViewStyle style = ProgressViewStyle::Default);
    explicit ProgressView(const Rect& frame);
    ~ProgressView() override;

    ProgressViewStyle style() const { return m_style; }
    void setStyle(ProgressViewStyle style);
    double progress() const { return m_progress; }
    // Values outside 0...1 are clamped; anything that is not a number counts as 0.
    void setProgress(double progress);
    // The fill's colour; the style's when none is set.
    const std::optional<Colour>& progressTintColour() const { return m_progressTint; }
    void setProgressTintColour(std::optional<Colour> colour);

    Size sizeThatFits(Size size) const override;

protected:
    void drawRect(GraphicsContext& context, const Rect& dirty) override;

private:
    ProgressViewStyle m_style = ProgressViewStyle::Default;
    double m_progress = 0;
    std::optional<Colour> m_progressTint;
};

} // namespace kw
