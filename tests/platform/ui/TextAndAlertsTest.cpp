/*
 * Tests text fields, text views, alert views and action sheets by driving a simulated screen with
 * taps, typing, key presses, touches and waits. Small recording delegates collect what each
 * control reports, and some of them have flags that make them refuse begins or changes. Most tests
 * build a fresh `test::Screen`, add a control to its window, drive input, and then check the text,
 * which view is first responder, the delegate logs and the geometry. Alert boxes are found either
 * by scanning the window's direct subviews or through `screen.alerts()`. Shows and dismissals
 * animate, so tests wait before they check positions, dimming or removal.
 */
#include "support/Screen.h"

#include "platform/ui/alerts/ActionSheet.h"
#include "platform/ui/alerts/AlertBoxView.h"
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/controls/TextView.h"
#include "platform/ui/core/Animation.h"
#include "platform/ui/core/Window.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace kw {
namespace {

// Records what a text field tells its delegate, and refuses what it is told to.
class FieldDelegate : public TextFieldDelegate {
public:
    // Callback names in the order they arrive, compared whole against an expected sequence, so any
    // extra or reordered callback fails a test.
    std::vector<std::string> log;
    // Every range offered to the delegate, refused changes included, because it is recorded before
    // the decision is made.
    std::vector<TextRange> ranges;
    bool refuseDigits = false;
    // When false, a tap does not focus the field; a later becomeFirstResponder asks again.
    bool allowBegin = true;

    bool textFieldShouldBeginEditing(TextField&) override
    {
        log.push_back("shouldBegin");
        return allowBegin;
    }
    void textFieldDidBeginEditing(TextField&) override { log.push_back("didBegin"); }
    void textFieldDidEndEditing(TextField&) override { log.push_back("didEnd"); }
    bool shouldChangeCharactersInRange(TextField&, TextRange range, std::string_view replacement) override
    {
        ranges.push_back(range);
        // Only the ASCII digits count. One digit anywhere refuses the whole replacement, so typing
        // "42" is refused as a single change.
        return !(refuseDigits && replacement.find_first_of("0123456789") != std::string_view::npos);
    }
    bool textFieldShouldReturn(TextField& field) override
    {
        log.push_back("return " + field.text());
        // Resigning here makes the field report didEnd after "return …" has already been logged,
        // which is the order the return test checks.
        field.resignFirstResponder();
        return true;
    }
};

// Frames are in window coordinates, so a tap at {160, 120} lands inside a field framed {10, 100,
// 300, 40}, whose x runs from 10 to 310 and y from 100 to 140.
std::shared_ptr<TextField> addField(test::Screen& screen, const Rect& frame)
{
    auto field = std::make_shared<TextField>(frame);
    field->setBorderStyle(TextBorderStyle::RoundedRect);
    screen->window()->addSubview(field);
    return field;
}

// One backward delete removes one whole character whatever its byte count: "e" plus a combining
// accent is three bytes gone at once, and thumbs up with a skin tone is eight bytes for one
// delete, with "!" taking the other.
TEST(TextField, DeletingBackwardRemovesWholeCharacters)
{
    struct Case {
        const char* typed;
        int deletes;
        const char* expected;
    };
    const Case cases[] = {
        {"abc", 1, "ab"},
        {"h\u00e9", 1, "h"},                   // two-byte é
        {"\u65e5\u672c", 1, "\u65e5"},         // three-byte CJK
        {"ok\U0001F600", 1, "ok"},             // four-byte emoji
        {"e\u0301", 1, ""},                     // e with a combining accent is one character
        {"\U0001F44D\U0001F3FD!", 2, ""},       // thumbs up with a skin tone, then "!"
        {"ab", 5, ""},                          // past the start does nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // A new screen for each case, so focus and text do not carry over between cases.
        test::Screen screen;
        auto field = addField(screen, {10, 100, 300, 40});
        screen->tap({160, 120});
        ASSERT_TRUE(field->isFirstResponder());
        screen->type(c.typed);
        EXPECT_EQ(field->text(), c.typed);
        for (int i = 0; i < c.deletes; ++i)
            screen->deleteBackward();
        EXPECT_EQ(field->text(), c.expected);
    }
}

TEST(TextField, TapFocusesAndTypingReachesOnlyTheFocusedField)
{
    test::Screen screen;
    auto name = addField(screen, {10, 110, 300, 40});
    auto password = addField(screen, {10, 160, 300, 40});
    auto delegate = std::make_shared<FieldDelegate>();
    name->setDelegate(delegate);
    int changes = 0;
    std::vector<std::string> events;
    // Editing-changed fires once for each typed string, not once per character: "jo" and then "e"
    // give 2.
    name->addTarget(ControlEventEditingChanged, [&](Control&) { ++changes; });
    name->addTarget(ControlEventEditingDidBegin, [&](Control&) { events.push_back("begin"); });
    name->addTarget(ControlEventEditingDidEnd, [&](Control&) { events.push_back("end"); });

    // Typing before anything has the focus goes nowhere.
    screen->type("lost");
    EXPECT_EQ(name->text(), "");

    screen->tap({160, 130});
    EXPECT_EQ(screen->window()->firstResponder(), name.get());
    screen->type("jo");
    screen->type("e");
    EXPECT_EQ(name->text(), "joe");
    EXPECT_EQ(changes, 2);

    // Focusing the second field ends editing in the first.
    screen->tap({160, 180});
    EXPECT_FALSE(name->isFirstResponder());
    EXPECT_TRUE(password->isFirstResponder());
    screen->type("pw");
    EXPECT_EQ(name->text(), "joe");
    EXPECT_EQ(password->text(), "pw");
    // Only the first field has the delegate, so the log stops at its didEnd and the second field's
    // begin is not recorded.
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"shouldBegin", "didBegin", "didEnd"}));
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "end"}));

    // A field taken off the screen gives up the focus.
    password->removeFromSuperview();
    EXPECT_FALSE(password->isFirstResponder());
    EXPECT_EQ(screen->window()->firstResponder(), nullptr);
}

TEST(TextField, DelegateDecidesOnBeginningChangesAndReturn)
{
    test::Screen screen;
    auto field = addField(screen, {10, 100, 300, 40});
    auto delegate = std::make_shared<FieldDelegate>();
    field->setDelegate(delegate);

    // The refused begin leaves the field unfocused; flipping the flag back lets the direct
    // becomeFirstResponder succeed.
    delegate->allowBegin = false;
    screen->tap({160, 120});
    EXPECT_FALSE(field->isFirstResponder());
    delegate->allowBegin = true;
    EXPECT_TRUE(field->becomeFirstResponder());

    delegate->refuseDigits = true;
    screen->type("a\u00e9");
    screen->type("42");
    screen->type("b");
    EXPECT_EQ(field->text(), "a\u00e9b");
    screen->deleteBackward();
    screen->deleteBackward();
    // Each change names the bytes it replaces; deleting é covers both of its bytes.
    ASSERT_EQ(delegate->ranges.size(), 5u);
    // Trace of the ranges: "aé" goes in at byte 0, and "42" is offered at byte 3 but refused. "b"
    // is then also offered at byte 3, since the refused text never moved the caret. The first
    // delete removes "b" at {3, 1}, and the second removes é's two bytes at {1, 2}.
    EXPECT_EQ(delegate->ranges[0], (TextRange{0, 0}));
    EXPECT_EQ(delegate->ranges[1], (TextRange{3, 0}));
    EXPECT_EQ(delegate->ranges[3], (TextRange{3, 1}));
    EXPECT_EQ(delegate->ranges[4], (TextRange{1, 2}));
    EXPECT_EQ(field->text(), "a");

    // Return goes to the delegate, which logs "return a" and then resigns, so "didEnd" is the last
    // entry and the return the one before it.
    screen->pressReturn();
    EXPECT_EQ(delegate->log.back(), "didEnd");
    EXPECT_EQ(delegate->log[delegate->log.size() - 2], "return a");
    EXPECT_FALSE(field->isFirstResponder());

    // A gone delegate is not called; the field still edits.
    delegate.reset();
    field->becomeFirstResponder();
    screen->type("7");
    EXPECT_EQ(field->text(), "a7");
}

TEST(TextField, SecureEntryShowsBulletsButKeepsTheText)
{
    test::Screen screen;
    auto field = addField(screen, {10, 100, 300, 40});
    field->setSecureTextEntry(true);
    field->becomeFirstResponder();
    screen->type("p\u00e4ss");
    EXPECT_EQ(field->text(), "p\u00e4ss");
    // text() keeps the real bytes, and "päss" is five bytes, while the display shows one bullet
    // per character, so four.
    EXPECT_EQ(field->displayedText(), "\u2022\u2022\u2022\u2022");

    // The clearing only happens when editing next begins, so the field is resigned and focused
    // again to see it.
    field->setClearsOnBeginEditing(true);
    field->resignFirstResponder();
    field->becomeFirstResponder();
    EXPECT_EQ(field->text(), "");
}

TEST(TextField, DisabledFieldIgnoresTaps)
{
    test::Screen screen;
    auto field = addField(screen, {10, 100, 300, 40});
    field->setEnabled(false);
    screen->tap({160, 120});
    EXPECT_FALSE(field->isFirstResponder());
    field->setEnabled(true);
    screen->tap({160, 120});
    EXPECT_TRUE(field->isFirstResponder());
    // Disabling a focused field also takes its focus away.
    field->setEnabled(false);
    EXPECT_FALSE(field->isFirstResponder());
}

class ViewDelegate : public TextViewDelegate {
public:
    std::vector<std::string> replacements;
    int changes = 0;
    bool refuseNewlines = false;

    bool shouldChangeTextInRange(TextView&, TextRange, std::string_view replacement) override
    {
        replacements.emplace_back(replacement);
        // Only a replacement that is exactly "\n" is refused; a longer string containing a newline
        // still passes.
        return !(refuseNewlines && replacement == "\n");
    }
    void textViewDidChange(TextView&) override { ++changes; }
};

TEST(TextView, ReturnStartsANewLineAndTheCaretStaysInView)
{
    test::Screen screen;
    auto view = std::make_shared<TextView>(Rect{0, 74, 320, 100});
    view->setFont(Font::systemFont(16));
    screen->window()->addSubview(view);
    auto delegate = std::make_shared<ViewDelegate>();
    view->setDelegate(delegate);

    screen->tap({160, 120});
    ASSERT_TRUE(view->isFirstResponder());
    screen->type("Hello");
    screen->pressReturn();
    screen->type("w\u00f6rld");
    EXPECT_EQ(view->text(), "Hello\nw\u00f6rld");
    // Each type call is one replacement, and Return offers a single "\n".
    EXPECT_EQ(delegate->replacements, (std::vector<std::string>{"Hello", "\n", "w\u00f6rld"}));
    EXPECT_EQ(delegate->changes, 3);
    screen->deleteBackward();
    screen->deleteBackward();
    // The two deletes remove "d" and "l", and the two-byte ö stays whole.
    EXPECT_EQ(view->text(), "Hello\nw\u00f6r");

    // A refused return leaves the text alone (a screen that sends on return).
    delegate->refuseNewlines = true;
    screen->pressReturn();
    EXPECT_EQ(view->text(), "Hello\nw\u00f6r");

    // Many lines push the text up so the caret stays on screen.
    delegate->refuseNewlines = false;
    // The offset is zero before the text overflows. The eight returns added to the two lines
    // already there outgrow the 100-point height.
    EXPECT_EQ(view->contentOffset(), 0);
    for (int i = 0; i < 8; ++i)
        screen->pressReturn();
    screen->type("end");
    EXPECT_GT(view->contentOffset(), 0);
    Rect caret = view->caretRect();
    EXPECT_GE(caret.minY(), 0);
    // The check measures the caret rectangle against the view's bounds height, so after scrolling
    // the caret must lie inside the visible height.
    EXPECT_LE(caret.maxY(), view->bounds().height());

    // Read-only text views do not take the keyboard.
    view->setEditable(false);
    EXPECT_FALSE(view->isFirstResponder());
    EXPECT_FALSE(view->becomeFirstResponder());
}

TEST(TextView, LongLinesWrapAtTheWidth)
{
    test::Screen screen;
    auto view = std::make_shared<TextView>(Rect{0, 0, 200, 300});
    screen->window()->addSubview(view);
    view->setText("one");
    double oneLine = view->sizeThatFits({200, 0}).height;
    view->setText("a sentence long enough that it cannot fit on one line of a narrow view");
    // If one line measures its text plus an inset above and below, 2 * oneLine - 2 * textInset is
    // exactly two lines high, so the wrapped sentence must be taller than that.
    EXPECT_GT(view->sizeThatFits({200, 0}).height, 2 * oneLine - 2 * TextView::textInset);
}

class AlertDelegate : public AlertViewDelegate {
public:
    std::vector<int> clicked;
    std::vector<int> dismissed;
    void clickedButtonAtIndex(AlertView&, int index) override { clicked.push_back(index); }
    void didDismissWithButtonIndex(AlertView&, int index) override { dismissed.push_back(index); }
};

// Looks only at the window's direct subviews and returns the first alert box, or null. The box
// stays there until its dismissal animation ends.
std::shared_ptr<AlertBoxView> findBox(const Window& window)
{
    for (const auto& view : window.subviews()) {
        if (auto box = std::dynamic_pointer_cast<AlertBoxView>(view))
            return box;
    }
    return nullptr;
}

TEST(AlertView, ShowsInTheKeyWindowAndTappingAButtonTellsTheDelegate)
{
    struct Case {
        std::vector<std::string> others;
        int tapped;
    };
    // Two buttons sit side by side; three stack with cancel at the bottom.
    const Case cases[] = {{{"Play"}, 1}, {{"Play", "Later"}, 1}, {{"Play", "Later"}, 0}, {{"Play", "Later"}, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tapped);
        test::Screen screen;
        screen->window()->addSubview(std::make_shared<View>(Rect{0, 20, 320, 460}));
        screen->window()->subviews().back()->setBackgroundColour(Colour::white());
        // A white view covers the window below y 20. Sampling a pixel in it before the alert shows
        // lets the test tell later whether the screen behind was dimmed.
        std::uint32_t before = screen.pixel(5, 470);
        auto delegate = std::make_shared<AlertDelegate>();
        auto alert = AlertView::create("Title", "A message", delegate, "Cancel", c.others);
        alert->show();
        screen->wait(0.3);

        auto box = findBox(*screen->window());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(screen.alerts().boxFor(alert), box);
        EXPECT_EQ(screen.alerts().visible().size(), 1u);
        // The screen behind is dimmed.
        EXPECT_NE(screen.pixel(5, 470), before);

        auto button = box->buttonAtIndex(c.tapped);
        ASSERT_NE(button, nullptr);
        // A null target converts the button's centre to window coordinates, which is what tap
        // expects.
        Point centre = button->convertPointTo({button->bounds().midX(), button->bounds().midY()}, nullptr);
        screen->tap(centre);
        EXPECT_EQ(delegate->clicked, std::vector<int>{c.tapped});
        EXPECT_EQ(delegate->dismissed, std::vector<int>{c.tapped});
        // The click and the dismissal are both reported at the tap itself. The box stays on the
        // window until the fade ends, which the second wait covers, and after it the pixel is back
        // to its old colour.
        EXPECT_TRUE(screen.alerts().visible().empty());
        EXPECT_FALSE(alert->isVisible());
        screen->wait(0.3);
        EXPECT_EQ(findBox(*screen->window()), nullptr);
        EXPECT_EQ(screen.pixel(5, 470), before);
    }
}

TEST(AlertView, ButtonsSitSideBySideOnlyWhenThereAreTwo)
{
    test::Screen screen;
    auto two = AlertView::create("Two", std::nullopt, {}, "Cancel", {"OK"});
    two->show();
    screen->settle();
    auto box = screen.alerts().boxFor(two);
    ASSERT_NE(box, nullptr);
    box->layoutIfNeeded();
    // Two buttons share one row, with Cancel at index 0 on the left.
    EXPECT_EQ(box->buttonAtIndex(0)->frame().y(), box->buttonAtIndex(1)->frame().y());
    EXPECT_LT(box->buttonAtIndex(0)->frame().x(), box->buttonAtIndex(1)->frame().x());
    // The box is centred horizontally on x 160, within 1 point.
    EXPECT_NEAR(box->box()->center().x, 160, 1);
    two->dismissWithClickedButtonIndex(0);

    auto three = AlertView::create("Three", std::nullopt, {}, "Cancel", {"A", "B"});
    three->show();
    box = screen.alerts().boxFor(three);
    ASSERT_NE(box, nullptr);
    box->layoutIfNeeded();
    EXPECT_LT(box->buttonAtIndex(1)->frame().y(), box->buttonAtIndex(2)->frame().y());
    // Three buttons stack: A sits above B, and Cancel at index 0 goes below them both.
    EXPECT_GT(box->buttonAtIndex(0)->frame().y(), box->buttonAtIndex(2)->frame().y());
}

// Alert buttons stand close together: a finger that strays well off one has let it go, unlike
// an ordinary control's generous margin.
TEST(AlertView, AButtonFiresOnlyWhenTheFingerLiftsOnOrNearIt)
{
    struct Case {
        double liftBelow; // how far below the button's bottom edge the finger lifts
        bool fires;
    };
    // -10 lifts inside the button, 15 lifts within the alert's small margin, and 40 lifts beyond
    // it.
    const Case cases[] = {{-10, true}, {15, true}, {40, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.liftBelow);
        test::Screen screen;
        auto delegate = std::make_shared<AlertDelegate>();
        auto alert = AlertView::create("Title", std::nullopt, delegate, "Cancel", {"OK"});
        alert->show();
        screen->wait(0.3);
        auto box = screen.alerts().boxFor(alert);
        ASSERT_NE(box, nullptr);
        // The cast to Control gives access to the highlight state.
        auto button = std::dynamic_pointer_cast<Control>(box->buttonAtIndex(1));
        ASSERT_NE(button, nullptr);
        Rect frame = button->convertRectTo(button->bounds(), nullptr);
        screen->touchDown(frame.center());
        EXPECT_TRUE(button->isHighlighted());
        Point lift{frame.midX(), frame.maxY() + c.liftBelow};
        screen->touchMove(lift);
        // After the move, the highlight shows whether the finger still counts as on the button, so
        // it matches whether the lift will fire.
        EXPECT_EQ(button->isHighlighted(), c.fires);
        screen->touchUp(lift);
        EXPECT_FALSE(button->isHighlighted());
        EXPECT_EQ(delegate->clicked, c.fires ? std::vector<int>{1} : std::vector<int>{});
        // A fired button dismisses the alert; a lift that is too far away leaves it showing.
        EXPECT_EQ(alert->isVisible(), !c.fires);
    }
}

class SheetDelegate : public ActionSheetDelegate {
public:
    std::vector<std::string> clicked;
    std::vector<int> dismissed;
    void clickedButtonAtIndex(ActionSheet& sheet, int index) override
    {
        // Each entry records the index and its title together, so a test checks both the numbering
        // and the label.
        clicked.push_back(std::to_string(index) + " " + sheet.buttonTitleAtIndex(index));
    }
    void didDismissWithButtonIndex(ActionSheet&, int index) override { dismissed.push_back(index); }
};

TEST(ActionSheet, ButtonsAreNumberedDestructiveFirstAndCancelLast)
{
    struct Case {
        std::optional<std::string> cancel;
        std::optional<std::string> destructive;
        int count;
        int cancelIndex;
        int destructiveIndex;
        int firstOther;
    };
    // Destructive comes first, then the other buttons, then Cancel. With both present that is
    // Delete 0, One 1, Two 2, Cancel 3, which makes 4 buttons; a missing button is given index -1.
    const Case cases[] = {
        {"Cancel", std::nullopt, 3, 2, -1, 0},
        {"Cancel", "Delete", 4, 3, 0, 1},
        {std::nullopt, "Delete", 3, -1, 0, 1},
        {std::nullopt, std::nullopt, 2, -1, -1, 0},
    };
    for (const auto& c : cases) {
        auto sheet = ActionSheet::create("", {}, c.cancel, c.destructive, {"One", "Two"});
        EXPECT_EQ(sheet->numberOfButtons(), c.count);
        EXPECT_EQ(sheet->cancelButtonIndex(), c.cancelIndex);
        EXPECT_EQ(sheet->destructiveButtonIndex(), c.destructiveIndex);
        EXPECT_EQ(sheet->firstOtherButtonIndex(), c.firstOther);
        EXPECT_EQ(sheet->buttonTitleAtIndex(c.firstOther), "One");
        // Asking for the title one past the last index gives an empty string.
        EXPECT_EQ(sheet->buttonTitleAtIndex(c.count), "");
    }
    // Added buttons go before cancel.
    auto sheet = ActionSheet::create("", {}, "Cancel", std::nullopt, {"One"});
    // The added button takes index 1, and Cancel moves from 1 to 2.
    EXPECT_EQ(sheet->addButtonWithTitle("Two"), 1);
    EXPECT_EQ(sheet->cancelButtonIndex(), 2);
    EXPECT_EQ(sheet->buttonTitleAtIndex(2), "Cancel");
}

TEST(ActionSheet, SlidesUpAndTheTouchedButtonReachesTheDelegate)
{
    struct Case {
        int tapped;
        std::string expected;
    };
    // With three other titles and no destructive button, Cancel is index 3.
    const Case cases[] = {{1, "1 Share on Twitter"}, {3, "3 Cancel"}, {0, "0 View in Browser"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        test::Screen screen;
        auto content = std::make_shared<View>(Rect{0, 20, 320, 460});
        screen->window()->addSubview(content);
        auto delegate = std::make_shared<SheetDelegate>();
        auto sheet = ActionSheet::create("", delegate, "Cancel", std::nullopt, {"View in Browser", "Share on Twitter", "Send in Email"});
        sheet->showInView(*content);
        // The sheet attaches to the window, not to the view it was shown in.
        ASSERT_EQ(sheet->superview(), screen->window().get());

        double height = sheet->panel()->frame().height();
        // The panel starts at y 480, the bottom of the content view, which starts at 20 and is 460
        // tall.
        EXPECT_EQ(sheet->panel()->frame().y(), 480);
        screen->wait(ActionSheet::animationDuration / 2);
        // Applies the animation at the current time so that the frame read next shows the halfway
        // position, checked to within 3 points.
        Animation::update();
        EXPECT_NEAR(sheet->panel()->frame().y(), 480 - height / 2, 3);
        screen->wait(ActionSheet::animationDuration / 2 + 0.05);
        EXPECT_NEAR(sheet->panel()->frame().y(), 480 - height, 0.01);

        auto button = sheet->buttonAtIndex(c.tapped);
        ASSERT_NE(button, nullptr);
        screen->tap(button->convertPointTo({button->bounds().midX(), button->bounds().midY()}, nullptr));
        EXPECT_EQ(delegate->clicked, std::vector<std::string>{c.expected});
        EXPECT_FALSE(sheet->isVisible());
        // The choice is reported at once and the sheet stops counting as visible, but didDismiss
        // waits until the slide-out ends.
        EXPECT_TRUE(delegate->dismissed.empty());

        // Further taps while it slides away are not choices.
        screen->tap(button->convertPointTo({button->bounds().midX(), button->bounds().midY()}, nullptr));
        // A tap during the slide-out is not passed to the delegate.
        EXPECT_EQ(delegate->clicked.size(), 1u);
        screen->wait(ActionSheet::animationDuration + 0.05);
        EXPECT_EQ(sheet->superview(), nullptr);
        EXPECT_EQ(delegate->dismissed, std::vector<int>{c.tapped});
    }
}

TEST(ActionSheet, DismissingWithoutAnimationLeavesAtOnce)
{
    test::Screen screen;
    auto delegate = std::make_shared<SheetDelegate>();
    auto sheet = ActionSheet::create("Title", delegate, "Cancel", "Delete", {});
    sheet->showInView(*screen->window());
    // With no other buttons, Delete is 0 and Cancel is 1. Without animation, removal and both
    // callbacks happen at once.
    sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
    EXPECT_EQ(sheet->superview(), nullptr);
    EXPECT_EQ(delegate->clicked, std::vector<std::string>{"1 Cancel"});
    EXPECT_EQ(delegate->dismissed, std::vector<int>{1});
}

} // namespace
} // namespace kw
