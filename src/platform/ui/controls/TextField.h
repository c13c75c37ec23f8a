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

// One line of editable text. A tap makes it the window's first responder, which routes typed
// text, backspace and return to it; it then draws a caret after the text. Editing always happens
// at the end of the text. Targets hear editing-did-begin, editing-changed (typing, not setText)
// and editing-did-end.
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

protected:
    void drawRect(GraphicsContext& context, const Rect& dirty) override;
    void endTracking(const Touch& touch) override;

private:
    void connectEditor();
    Font displayFont() const;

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
};

} // namespace kw
