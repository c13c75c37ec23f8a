#pragma once

#include "platform/ui/controls/TextField.h"
#include "platform/ui/core/View.h"

#include <memory>
#include <string>
#include <string_view>

namespace kw {

class TextView;

// Told about a text view's editing. Every method has a default that lets the edit happen. Held
// weakly.
class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) { }
    virtual bool textViewShouldEndEditing(TextView&) { return true; }
    virtual void textViewDidEndEditing(TextView&) { }
    // The text in `range` is about to become `replacement` ("\n" for the return key); false keeps
    // the text as it is.
    virtual bool shouldChangeTextInRange(TextView&, TextRange, std::string_view) { return true; }
    // After each typed change (not after setText).
    virtual void textViewDidChange(TextView&) { }
};

// Several lines of text, wrapped at word boundaries to the view's width, on a white background.
// Editable ones take the keyboard when tapped (or reached with Tab); typing goes in at the caret,
// which clicks, the arrows, Home and End move, over a selection made with Shift or by dragging;
// return starts a new line, and the caret is kept in view. Text taller than the view scrolls with
// a drag while it is not being edited.
class TextView : public View {
public:
    TextView();
    explicit TextView(const Rect& frame);
    ~TextView() override;

    const std::string& text() const { return m_editor.text(); }
    void setText(std::string text);
    const Font& font() const { return m_font; }
    void setFont(const Font& font);
    const Colour& textColour() const { return m_textColour; }
    void setTextColour(const Colour& colour);
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment alignment);
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);
    ReturnKeyType returnKeyType() const { return m_returnKeyType; }
    void setReturnKeyType(ReturnKeyType type) { m_returnKeyType = type; }

    void setDelegate(std::weak_ptr<TextViewDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<TextViewDelegate> delegate() const { return m_delegate.lock(); }

    bool isEditing() const { return m_editor.isEditing(); }

    // How far the text has scrolled up, in points, and how tall it is with its margins.
    double contentOffset() const { return m_contentOffset; }
    void setContentOffset(double offset);
    double contentHeight() const;
    // Where the caret is, in the view's coordinates (scrolling included).
    Rect caretRect() const;
    // The caret and the selection, in bytes of text().
    TextRange selectedRange() const { return m_editor.selectedRange(); }
    void setSelectedRange(TextRange range) { m_editor.setSelectedRange(range); }
    const std::string& markedText() const { return m_editor.markedText(); }
    // The caret position under a point of the view.
    std::size_t textIndexAtPoint(Point point) const;

    Size sizeThatFits(Size size) const override;

    bool canBecomeFirstResponder() const override { return m_editable; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const override { return m_editor.isEditing(); }
    void insertText(std::string_view text) override;
    void deleteBackward() override;
    bool insertNewline() override;
    void setMarkedText(std::string_view text) override;
    std::optional<Rect> caretRectInWindow() const override;
    bool keyDown(const KeyEvent& event) override;
    bool canBecomeFocused() const override { return m_editable && isUserInteractionEnabled(); }
    void didBecomeFocused(bool backwards) override;
    void didResignFocus() override;

    void touchesBegan(const TouchList& touches, const Event& event) override;
    void touchesMoved(const TouchList& touches, const Event& event) override;
    void touchesEnded(const TouchList& touches, const Event& event) override;
    void touchesCancelled(const TouchList& touches, const Event& event) override;

    // The margin between the view's edges and the text.
    static constexpr double textInset = 8;

protected:
    void drawRect(GraphicsContext& context, const Rect& dirty) override;

private:
    void connectEditor();
    void scrollCaretIntoView();
    // The text with what is being composed at the caret, and where a position of text() is in it.
    std::string layoutText() const;
    std::size_t layoutIndex(std::size_t index) const;
    double maximumOffset() const;

    TextEditor m_editor{*this};
    Font m_font = Font::systemFont(17);
    Colour m_textColour = Colour::black();
    TextAlignment m_alignment = TextAlignment::Left;
    bool m_editable = true;
    ReturnKeyType m_returnKeyType = ReturnKeyType::Default;
    std::weak_ptr<TextViewDelegate> m_delegate;
    double m_contentOffset = 0;
    // A touch that moved is a scroll, not a tap.
    bool m_dragged = false;
    // A press while editing places the caret; dragging on selects.
    bool m_selecting = false;
};

} // namespace kw
