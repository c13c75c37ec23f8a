// Drawing one stretch of the painter order, as the desktop screen does around native views (a
// video, a web page): the views before a native in one pass, the views after it in another.
#include "support/Screen.h"

#include "platform/ui/core/View.h"
#include "platform/ui/drawing/Image.h"
#include "platform/ui/drawing/ImageCanvas.h"

#include <array>
#include <gtest/gtest.h>

namespace kw {
namespace {

// Stands in for a web page: the tree only reserves its frame.
class NativeStandIn : public View {
public:
    using View::View;
    bool isNativeView() const override { return true; }
};

std::shared_ptr<View> coloured(const Rect& frame, Colour colour)
{
    auto view = std::make_shared<View>(frame);
    view->setBackgroundColour(colour);
    return view;
}

using RGBA = std::array<int, 4>;

RGBA pixelAt(const Image& image, const std::vector<std::uint8_t>& pixels, Point p)
{
    std::size_t i = (std::size_t(p.y) * std::size_t(image.width()) + std::size_t(p.x)) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

const RGBA clear{0, 0, 0, 0};
const RGBA white{255, 255, 255, 255};
const RGBA red{255, 0, 0, 255};
const RGBA green{0, 255, 0, 255};
const RGBA yellow{255, 255, 0, 255};
const RGBA magenta{255, 0, 255, 255};

class PaintRange : public ::testing::Test {
protected:
    test::Screen screen; // a run loop and a fresh application for the views
    // Numbered in drawing order: root 0, red 1, native 2, green 3, yellow 4 (inside green), magenta 5.
    std::shared_ptr<View> root = coloured({0, 0, 100, 100}, Colour::white());
    std::shared_ptr<View> redView = coloured({0, 0, 50, 50}, Colour::rgb255(255, 0, 0));
    std::shared_ptr<View> native = std::make_shared<NativeStandIn>(Rect{25, 25, 50, 50});
    std::shared_ptr<View> greenView = coloured({50, 50, 50, 50}, Colour::rgb255(0, 255, 0));
    std::shared_ptr<View> yellowView = coloured({10, 10, 10, 10}, Colour::rgb255(255, 255, 0));
    std::shared_ptr<View> magentaView = coloured({0, 80, 20, 20}, Colour::rgb255(255, 0, 255));

    void SetUp() override
    {
        native->setBackgroundColour(Colour::rgb255(0, 0, 255)); // never drawn: the backend shows the native
        root->addSubview(redView);
        root->addSubview(native);
        root->addSubview(greenView);
        greenView->addSubview(yellowView);
        root->addSubview(magentaView);
    }

    std::pair<std::shared_ptr<const Image>, std::vector<std::uint8_t>> draw(const View::PaintRange& range)
    {
        ImageCanvas canvas({100, 100});
        root->render(canvas.context(), root->frame(), range);
        auto image = canvas.takeImage();
        auto pixels = image->rgbaPixels();
        return {image, pixels};
    }
};

TEST_F(PaintRange, EachStretchDrawsOnlyItsViews)
{
    struct Case {
        const char* what;
        View::PaintRange range;
        std::vector<std::pair<Point, RGBA>> expected;
    };
    const Case cases[] = {
        {"before the native", {0, 2}, {{{10, 10}, red}, {{40, 40}, red}, {{60, 40}, white}, {{80, 80}, white}, {{10, 90}, white}}},
        {"after the native", {3}, {{{10, 10}, clear}, {{40, 40}, clear}, {{80, 80}, green}, {{65, 65}, yellow}, {{10, 90}, magenta}}},
        {"a subview alone, moved by its superview", {4, 5}, {{{65, 65}, yellow}, {{80, 80}, clear}, {{10, 90}, clear}}},
        {"everything", {}, {{{10, 10}, red}, {{60, 40}, white}, {{80, 80}, green}, {{65, 65}, yellow}, {{10, 90}, magenta}}},
        {"the native's own number draws nothing", {2, 3}, {{{40, 40}, clear}, {{60, 60}, clear}}},
    };
    for (const auto& c : cases) {
        auto [image, pixels] = draw(c.range);
        for (const auto& [point, colour] : c.expected)
            EXPECT_EQ(pixelAt(*image, pixels, point), colour) << c.what << " at " << point.x << "," << point.y;
    }
}

TEST_F(PaintRange, HiddenViewsKeepTheirNumbers)
{
    greenView->setHidden(true);
    auto [image, pixels] = draw({5, 6});
    EXPECT_EQ(pixelAt(*image, pixels, {10, 90}), magenta) << "magenta is still number 5";
    EXPECT_EQ(pixelAt(*image, pixels, {65, 65}), clear);
}

TEST_F(PaintRange, TheWholeRangeDrawsWhatThePlainPathDraws)
{
    native->removeFromSuperview();
    auto [ranged, rangedPixels] = draw({});
    ImageCanvas canvas({100, 100});
    root->render(canvas.context(), root->frame());
    EXPECT_EQ(canvas.takeImage()->rgbaPixels(), rangedPixels);
}

} // namespace
} // namespace kw
