#include "support/Screen.h"

#include "platform/ui/controls/Label.h"
#include "platform/ui/drawing/Image.h"
#include "platform/ui/drawing/TextLayout.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

TEST(Fonts, NamedFacesResolveToInstalledOnesAndNeverFail)
{
    struct Case {
        const char* name;
        const char* family;
        bool bold;
    };
    const Case cases[] = {
        {"Helvetica", "Liberation Sans", false},
        {"Helvetica-Bold", "Liberation Sans", true},
        {"Arial", "Liberation Sans", false},
        {"GeezaPro", "Liberation Sans", false},
        {"No Such Face At All", "Liberation Sans", false},
        {"Times New Roman", "Liberation Serif", false},
        {"Courier", "Liberation Mono", false},
        {"", "Liberation Sans", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Font font = Font::fontWithName(c.name, 11);
        EXPECT_EQ(font.familyName(), c.family);
        EXPECT_EQ(font.isBold(), c.bold);
        EXPECT_GT(font.lineHeight(), 11);
    }
    EXPECT_EQ(Font::systemFont(12).familyName(), "Liberation Sans");
}

TEST(TextMeasuring, AListRowTitleOfOneLineStaysWithinTwentyFivePoints)
{
    // A feed row measures its title in bold 15 within 280 points (320 - 40) to pick its layout:
    // one line is at most 25 points tall, two lines more.
    Font headline = Font::boldSystemFont(15);
    Size oneLine = measureText("Council approves the harbour plan", headline, {280, 0});
    Size twoLines = measureText("Council approves the harbour plan after a long night of debate on the bridge", headline, {280, 0});
    EXPECT_LE(oneLine.height, 25);
    EXPECT_GT(twoLines.height, 25);
    EXPECT_LE(twoLines.width, 280);
    // With a 75-point thumbnail the same title has 195 points and needs two lines.
    EXPECT_GT(measureText("Council approves the harbour plan", headline, {195, 0}).height, 25);
    // A height limit keeps whole lines only.
    Size limited = measureText(std::string(400, 'x'), Font::systemFont(11), {100, 30});
    EXPECT_LE(limited.height, 30);
    EXPECT_GT(limited.height, 0);
}

TEST(TextMeasuring, LinesAreLimitedAndTruncatedAsAsked)
{
    const std::string text = "one two three four five six seven eight nine ten eleven twelve thirteen fourteen";
    TextStyle style{Font::systemFont(14), LineBreakMode::WordWrap, 2, TextAlignment::Left};
    TextLayout wrapped(text, style, 100);
    EXPECT_EQ(wrapped.lineCount(), 2);
    EXPECT_LE(wrapped.size().width, 100);
    style.lineBreakMode = LineBreakMode::TailTruncation;
    style.numberOfLines = 1;
    TextLayout truncated(text, style, 100);
    EXPECT_EQ(truncated.lineCount(), 1);
    EXPECT_LE(truncated.size().width, 100);
    EXPECT_TRUE(truncated.showsEllipsis());
    // The limit counts the lines of the whole text, not of each paragraph: after a line break the
    // second line still ends in the ellipsis (the share screen's two-line preview of a long title).
    style.numberOfLines = 2;
    TextLayout twoParagraphs("Preview:\n" + text, style, 100);
    TextLayout oneLine("Preview:", style, 100);
    EXPECT_EQ(twoParagraphs.lineCount(), 2);
    EXPECT_TRUE(twoParagraphs.showsEllipsis());
    EXPECT_EQ(twoParagraphs.size().height, 2 * oneLine.size().height);
    EXPECT_FALSE(TextLayout("Preview:\nshort", style, 100).showsEllipsis());
    style.lineBreakMode = LineBreakMode::WordWrap;
    EXPECT_FALSE(TextLayout(text, style, 100).showsEllipsis()) << "wrapping clips";
    style.numberOfLines = 0;
    style.lineBreakMode = LineBreakMode::WordWrap;
    EXPECT_GT(TextLayout(text, style, 100).lineCount(), 2);
}

TEST(Label, ShrinksToFitItsWidthDownToTheMinimum)
{
    test::Screen screen;
    auto label = std::make_shared<Label>(Rect{0, 40, 120, 30});
    label->setFont(Font::systemFont(20));
    label->setText("Loading Audio...");
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumFontSize(10);
    screen->window()->addSubview(label);
    double size = label->displayedFontSize();
    EXPECT_LT(size, 20);
    EXPECT_GE(size, 10);
    EXPECT_LE(measureText("Loading Audio...", Font::systemFont(size), {0, 0}, LineBreakMode::Clip).width, 120);
    label->setText("Hi");
    EXPECT_EQ(label->displayedFontSize(), 20);
}

TEST(Label, DrawsInItsColourAndItsHighlightedColour)
{
    test::Screen screen;
    auto back = std::make_shared<View>(Rect{0, 20, 320, 100});
    back->setBackgroundColour(Colour::white());
    auto label = std::make_shared<Label>(Rect{0, 0, 320, 100});
    label->setText("████████");
    label->setFont(Font::boldSystemFont(40));
    label->setTextColour(Colour::red());
    label->setHighlightedTextColour(Colour::blue());
    back->addSubview(label);
    screen->window()->addSubview(back);
    // The text sits vertically centred; a full block glyph is solid at its middle.
    EXPECT_EQ(screen.pixel(20, 70), 0xff0000ffu);
    label->setHighlighted(true);
    EXPECT_EQ(screen.pixel(20, 70), 0x0000ffffu);
}

TEST(Canvas, ImagesFitTheirLongerSideToABox)
{
    struct Case {
        int width, height;
        int fittedWidth, fittedHeight;
    };
    // A thumbnail's longer side becomes the box: small images grow, large ones shrink.
    const Case cases[] = {{30, 20, 75, 50}, {300, 150, 75, 38}, {75, 75, 75, 75}, {20, 100, 15, 75}};
    for (const auto& c : cases) {
        auto image = Image::imageWithColour(c.width, c.height, 0x336699ff);
        auto fitted = imageFittedToBox(*image, 75);
        ASSERT_TRUE(fitted);
        EXPECT_EQ(fitted->width(), c.fittedWidth);
        EXPECT_EQ(fitted->height(), c.fittedHeight);
        EXPECT_EQ(fitted->rgbaPixels()[0], 0x33);
    }
}

} // namespace
} // namespace kw
