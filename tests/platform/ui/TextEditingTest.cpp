// Editing text anywhere in it: the caret moved by keys and clicks, selections, the clipboard and
// an input method's text, in a one-line field and in a text view of several lines.
#include "support/Screen.h"

#include "platform/Platform.h"
#include "platform/headless/HeadlessClipboard.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/controls/TextView.h"
#include "platform/ui/core/Window.h"

#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kw {
namespace {

HeadlessClipboard& headlessClipboard()
{
    return static_cast<HeadlessClipboard&>(*Platform::current()->clipboard());
}

// What a person does in the text, one step a word: "key:NAME" presses a key, "type:TEXT" types
// (an input method committing), "mark:TEXT" is an input method composing, "tap:start" and
// "tap:end" click at the text's start and end, "double:start" double-clicks the first word,
// "drag:start-end" drags from one end to the other.
struct Editing {
    test::Screen screen;
    std::shared_ptr<TextField> field;
    std::shared_ptr<TextView> textView;
    View* editor = nullptr;

    Editing(const std::string& kind, const std::string& text, bool secure)
    {
        if (kind == "field") {
            field = std::make_shared<TextField>(Rect{10, 100, 300, 40});
            field->setBorderStyle(TextBorderStyle::RoundedRect);
            field->setSecureTextEntry(secure);
            field->setText(text);
            screen->window()->addSubview(field);
            editor = field.get();
        } else {
            textView = std::make_shared<TextView>(Rect{10, 100, 300, 200});
            textView->setText(text);
            screen->window()->addSubview(textView);
            editor = textView.get();
        }
        screen->settle();
    }
    const std::string& text() const { return field ? field->text() : textView->text(); }
    TextRange selection() const { return field ? field->selectedRange() : textView->selectedRange(); }
    Point textStart() const { return editor->convertPointTo({field ? 9.0 : TextView::textInset + 1, 20.0}, nullptr); }
    // Past the end of the last line.
    Point textEnd() const { return editor->convertPointTo({290.0, field ? 20.0 : 190.0}, nullptr); }

    void play(const std::string& steps)
    {
        // Editing starts as a click on the field starts it.
        screen->tap(textEnd());
        ASSERT_TRUE(editor->isFirstResponder());
        std::istringstream words(steps);
        std::string step;
        while (words >> step) {
            auto colon = step.find(':');
            std::string what = step.substr(0, colon);
            std::string argument = step.substr(colon + 1);
            if (what == "key")
                screen->pressKey(argument);
            else if (what == "type")
                screen->type(argument);
            else if (what == "mark")
                screen->window()->firstResponder()->setMarkedText(argument);
            else if (what == "tap")
                screen->tap(argument == "start" ? textStart() : textEnd());
            else if (what == "double")
                screen->tap(textStart(), 2);
            else if (what == "drag")
                screen->drag({textStart(), textEnd()}, 0.3);
            else
                FAIL() << "no such step " << step;
        }
    }
};

TEST(TextEditing, TheCaretTheSelectionAndTheClipboard)
{
    struct Case {
        const char* kind; // "field" or "view"
        const char* text;
        const char* steps;
        const char* expected;
        TextRange selection;                // after the steps
        std::optional<std::string> copied;  // what the clipboard holds then
        bool secure = false;
    };
    const Case cases[] = {
        {"field", "Hello", "type:!", "Hello!", {6, 0}, std::nullopt},
        {"field", "Hello", "key:Left key:Left type:XY", "HelXYlo", {5, 0}, std::nullopt},
        {"field", "Hello", "key:Home type:A", "AHello", {1, 0}, std::nullopt},
        {"field", "Hello", "key:Home key:End type:!", "Hello!", {6, 0}, std::nullopt},
        {"field", "Hello", "key:Right key:Right type:!", "Hello!", {6, 0}, std::nullopt},
        {"field", "Hello", "key:Home key:Delete", "ello", {0, 0}, std::nullopt},
        {"field", "Hello", "key:shift+Left key:shift+Left", "Hello", {3, 2}, std::nullopt},
        {"field", "Hello", "key:shift+Left key:shift+Left type:p!", "Help!", {5, 0}, std::nullopt},
        {"field", "Hello", "key:shift+Home key:BackSpace", "", {0, 0}, std::nullopt},
        {"field", "Hello", "key:ctrl+a type:Bye", "Bye", {3, 0}, std::nullopt},
        {"field", "Hello", "key:ctrl+a key:Left type:<", "<Hello", {1, 0}, std::nullopt},
        {"field", "Hello", "key:ctrl+a key:Right type:>", "Hello>", {6, 0}, std::nullopt},
        {"field", "Hello", "key:ctrl+a key:ctrl+c key:End key:ctrl+v", "HelloHello", {10, 0}, "Hello"},
        {"field", "Hello", "key:Home key:shift+Right key:shift+Right key:ctrl+x key:End key:ctrl+v", "lloHe", {5, 0}, "He"},
        {"field", "Hello", "key:ctrl+a key:ctrl+c key:Home key:shift+Insert", "HelloHello", {5, 0}, "Hello"},
        // Whole characters: an accented letter of two bytes, a letter and its combining accent.
        {"field", "h\u00e9llo", "key:Home key:Right key:Right type:-", "h\u00e9-llo", {4, 0}, std::nullopt},
        {"field", "e\u0301a", "key:Home key:Right type:-", "e\u0301-a", {4, 0}, std::nullopt},
        // Ctrl+BackSpace takes the word before the caret.
        {"field", "one two three", "key:ctrl+BackSpace", "one two ", {8, 0}, std::nullopt},
        // A password is never copied or cut out of its field.
        {"field", "secret", "key:ctrl+a key:ctrl+c key:ctrl+x", "secret", {0, 6}, std::nullopt, true},
        // Clicks: at the start of the text, and a drag across all of it.
        {"field", "Hello", "tap:start type:A", "AHello", {1, 0}, std::nullopt},
        {"field", "Hello", "drag:start-end type:Bye", "Bye", {3, 0}, std::nullopt},
        {"field", "Hello world", "double:start type:Bye", "Bye world", {3, 0}, std::nullopt},
        {"view", "Hello world\nagain", "double:start", "Hello world\nagain", {0, 5}, std::nullopt},
        // An input method's composing shows at the caret; its commit takes the place.
        {"field", "Hello", "key:Home mark:ka", "Hello", {0, 0}, std::nullopt},
        {"field", "Hello", "key:Home mark:ka type:\u304b", "\u304bHello", {3, 0}, std::nullopt},
        // Several lines: Up and Down keep to the column, Home and End to the line.
        {"view", "one\ntwo", "key:Up type:!", "one!\ntwo", {4, 0}, std::nullopt},
        {"view", "one\ntwo", "key:Up key:Home type:>", ">one\ntwo", {1, 0}, std::nullopt},
        {"view", "one\ntwo", "key:ctrl+Home key:Down key:End type:!", "one\ntwo!", {8, 0}, std::nullopt},
        {"view", "one\ntwo", "key:Up key:Return", "one\n\ntwo", {4, 0}, std::nullopt},
        {"view", "one\ntwo", "tap:start type:>", ">one\ntwo", {1, 0}, std::nullopt},
        {"view", "one\ntwo", "key:ctrl+a key:ctrl+x type:x", "x", {1, 0}, "one\ntwo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " '" + c.text + "': " + c.steps);
        Editing editing(c.kind, c.text, c.secure);
        headlessClipboard().setText("");
        editing.play(c.steps);
        EXPECT_EQ(editing.text(), c.expected);
        EXPECT_EQ(editing.selection(), c.selection);
        EXPECT_EQ(headlessClipboard().text().value_or(""), c.copied.value_or(""));
    }
}

// A paste of more than a field should hold stops at a whole character within the cap.
TEST(TextEditing, APasteStopsAtTheCap)
{
    Editing editing("field", "", false);
    // Two-byte letters across the cap: the last one that would be cut in half is left out.
    std::string huge = "a" + [] {
        std::string letters;
        for (std::size_t i = 0; i < TextEditor::maximumPasteBytes; ++i)
            letters += "\u00e9";
        return letters;
    }();
    headlessClipboard().setText(huge);
    editing.play("key:ctrl+v");
    EXPECT_EQ(editing.text().size(), TextEditor::maximumPasteBytes - 1);
    EXPECT_EQ(editing.text(), huge.substr(0, TextEditor::maximumPasteBytes - 1));
}

// Text an input method composes shows at the caret, the caret after it, as if it were typed there.
TEST(TextEditing, ComposedTextShowsAtTheCaret)
{
    for (std::string kind : {"field", "view"}) {
        SCOPED_TRACE(kind);
        Editing composing(kind, "Hello", false);
        composing.play("key:Home mark:ka");
        Editing typed(kind, "kaHello", false);
        typed.play("key:Home key:Right key:Right");
        auto caret = [](Editing& editing) { return editing.field ? editing.field->caretRect() : editing.textView->caretRect(); };
        EXPECT_EQ(caret(composing), caret(typed));
        EXPECT_EQ(composing.text(), "Hello");
    }
}

// The keys a field does not use go on to the window: Tab leaves it for the next field.
TEST(TextEditing, TabMovesBetweenFieldsAndTypingFollows)
{
    test::Screen screen;
    auto page = std::make_shared<View>(screen->window()->bounds());
    auto first = std::make_shared<TextField>(Rect{10, 100, 300, 40});
    auto second = std::make_shared<TextField>(Rect{10, 160, 300, 40});
    screen->window()->addSubview(page);
    page->addSubview(first);
    page->addSubview(second);
    screen->pressKey("Tab");
    EXPECT_TRUE(first->isFirstResponder());
    screen->type("a");
    screen->pressKey("Tab");
    EXPECT_FALSE(first->isEditing());
    EXPECT_TRUE(second->isFirstResponder());
    screen->type("b");
    screen->pressKey("shift+Tab");
    screen->type("c");
    EXPECT_EQ(first->text(), "ac");
    EXPECT_EQ(second->text(), "b");
    // Escape and BackSpace in a field edit or leave nothing behind it.
    screen->pressKey("BackSpace");
    EXPECT_EQ(first->text(), "a");
}

} // namespace
} // namespace kw
