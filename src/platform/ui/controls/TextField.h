#pragma once

#include "platform/ui/controls/Control.h"
#include "platform/ui/controls/TextEditing.h"
#include "platform/ui/drawing/Font.h"
#include "platform/ui/drawing/TextLayout.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kw {

class TextField;

enum class TextBorderStyle {
    None,
    Line,
    Bezel,
    RoundedRect,
};

// What the on-screen keyboard offers. The desktop types with a real keyboard, so these are
// remembered for the screens that set them and change nothing else.
enum class KeyboardType {
    Default,
    EmailAddress,
    NumberPad,
    URL,
};

enum class ReturnKeyType {
    Default,
    Go,
    Done,
    Send,
    Search,
};

enum class AutocapitalizationType {
    None,
    Words,
    Sentences,
    AllCharacters,
};

// Told about a text field's editing. Every method has a default that lets the edit happen. Held
// weakly.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) { }
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) { }
    // The text in `range` is about to become `replacement`; false keeps the text as it is.
    virtual bool shouldChangeCharactersInRange(TextField&, TextRange, std::string_view) { return true; }
    // The return key; what it does is the delegate's business (submit, move to the next field).
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

// One line of editable text. A tap (or Tab) makes it the window's first responder, which routes
// typed text and the editing keys to it; it then draws a caret where typing goes, which clicks,
// the arrows, Home and End move, and a selection made with Shift or by dragging. Text longer than
// the field scrolls to keep the caret in sight. Targets hear editing-did-begin, editing-changed
// (typing, not setText) and editing-did-end.
class TextField : public Control {
public:
    TextField();
    explicit TextField(const Rect& frame);
    ~TextField() override;

    const std::string& text() const { return m_editor.text(); }
    void setText(std::string text);
    // Shown in gray while the text is empty.
    const std::optional<std::string>& placeholder() const { return m_placeholder; }
    void setPlaceholder(std::optional<std::string> placeholder);
    const Font& font() const { return m_font; }
    void setFont(const Font& font);
    const Colour& textColour() const { return m_textColour; }
    void setTextColour(const Colour& colour);
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment alignment);
    TextBorderStyle borderStyle() const { return m_borderStyle; }
    void setBorderStyle(TextBorderStyle style);
    // Shrinks the font, down to the minimum size, so the text fits the width.
    bool adjustsFontSizeToFitWidth() const { return m_adjustsFontSizeToFitWidth; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    double minimumFontSize() const { return m_minimumFontSize; }
    void setMinimumFontSize(double size);

    // Passwords: each character shows as a bullet; text() still gives what was typed.
    bool isSecureTextEntry() const { return m_secureTextEntry; }
    void setSecureTextEntry(bool secure);
    // What is drawn for the text now (bullets when secure).
    std::string displayedText() const;
    bool clearsOnBeginEditing() const { return m_clearsOnBeginEditing; }
    void setClearsOnBeginEditing(bool clears) { m_clearsOnBeginEditing = clears; }

    KeyboardType keyboardType() const { return m_keyboardType; }
    void setKeyboardType(KeyboardType type) { m_keyboardType = type; }
    ReturnKeyType returnKeyType() const { return m_returnKeyType; }
    void setReturnKeyType(ReturnKeyType type) { m_returnKeyType = type; }
    AutocapitalizationType autocapitalizationType() const { return m_autocapitalization; }
    void setAutocapitalizationType(AutocapitalizationType type) { m_autocapitalization = type; }

    void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<TextFieldDelegate> delegate() const { return m_delegate.lock(); }

    bool isEditing() const { return m_editor.isEditing(); }
    // The caret and the selection, in bytes of text().
    TextRange selectedRange() const { return m_editor.selectedRange(); }
    void setSelectedRange(TextRange range) { m_editor.setSelectedRange(range); }
    const std::string& markedText() const { return m_editor.markedText(); }
    // The caret position under a point of the field's bounds.
    std::size_t textIndexAtPoint(Point point) const;
    // The caret, in the field's bounds.
    Rect caretRect() const;

    // Where the text goes inside the border.
    Rect textRectForBounds(const Rect& bounds) const;

    void setEnabled(bool enabled) override;

    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const override { return m_editor.isEditing(); }
    void insertText(std::string_view text) override;
    void deleteBackward() override;
    bool insertNewline() override;
    void setMarkedText(std::string_view text) override;
    std::optional<Rect> caretRectInWindow() const override;
    bool keyDown(const KeyEvent& event) override;
    void didBecomeFocused(bool backwards) override;
    void didResignFocus() override;

protected:
    void drawRect(GraphicsContext& context, const Rect& dirty) override;
    bool beginTracking(const Touch& touch) override;
    bool continueTracking(const Touch& touch) override;
    void endTracking(const Touch& touch) override;

private:
    void connectEditor();
    Font displayFont() const;
    // What is laid out: the text shown (bullets when secure) with the text being composed at the
    // caret; and the positions of text() in it.
    std::string layoutText() const;
    std::size_t layoutIndex(std::size_t textIndex) const;
    std::size_t textIndex(std::size_t layoutIndex) const;
    // Where the laid-out text starts in the bounds, scrolled so the caret shows.
    Point layoutOrigin(const EditableTextLayout& layout) const;

    TextEditor m_editor{*this};
    std::optional<std::string> m_placeholder;
    Font m_font = Font::systemFont(17);
    Colour m_textColour = Colour::black();
    TextAlignment m_alignment = TextAlignment::Left;
    TextBorderStyle m_borderStyle = TextBorderStyle::None;
    bool m_adjustsFontSizeToFitWidth = false;
    double m_minimumFontSize = 0;
    bool m_secureTextEntry = false;
    bool m_clearsOnBeginEditing = false;
    KeyboardType m_keyboardType = KeyboardType::Default;
    ReturnKeyType m_returnKeyType = ReturnKeyType::Default;
    AutocapitalizationType m_autocapitalization = AutocapitalizationType::Sentences;
    std::weak_ptr<TextFieldDelegate> m_delegate;
    // How far text wider than the field is scrolled left.
    mutable double m_scroll = 0;
};

} // namespace kw
