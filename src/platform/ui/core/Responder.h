#pragma once

#include "platform/ui/core/Event.h"
#include "platform/ui/core/KeyEvent.h"

#include <optional>

#include <string_view>

namespace kw {

// Something that can handle touches, keys and typed text. A handler that does not want a touch
// or a command passes it to its next responder (a view's view controller, then its superview),
// as the defaults do.
class Responder {
public:
    virtual ~Responder() = default;

    virtual Responder* nextResponder() const { return nullptr; }

    virtual void touchesBegan(const TouchList& touches, const Event& event);
    virtual void touchesMoved(const TouchList& touches, const Event& event);
    virtual void touchesEnded(const TouchList& touches, const Event& event);
    virtual void touchesCancelled(const TouchList& touches, const Event& event);

    // Keyboard focus: the window sends typed text to its first responder.
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder() { return false; }
    virtual bool resignFirstResponder() { return true; }
    virtual bool isFirstResponder() const { return false; }
    virtual void insertText(std::string_view) { }
    virtual void deleteBackward() { }
    // The return key; true when the responder used it.
    virtual bool insertNewline() { return false; }
    // Text an input method is composing, shown at the caret until it commits it (insertText)
    // or drops it (empty).
    virtual void setMarkedText(std::string_view) { }
    // The caret in window coordinates, where an input method puts its candidates.
    virtual std::optional<Rect> caretRectInWindow() const { return std::nullopt; }

    // A key the window hands this responder (see Window::sendKeyEvent for the order); true when
    // it was used.
    virtual bool keyDown(const KeyEvent&) { return false; }
    // What a key asks of the screen (back, refresh, cancel); true when done. Passed up the chain
    // by default, so the screen holding a view answers for it.
    virtual bool performCommand(KeyCommand command)
    {
        Responder* next = nextResponder();
        return next && next->performCommand(command);
    }
};

} // namespace kw
