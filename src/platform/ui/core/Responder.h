#pragma once

#include "platform/ui/core/Event.h"

#include <string_view>

namespace kw {

// Something that can handle touches and typed text. A handler that does not want a touch passes
// it to its next responder (a view's view controller, then its superview), as the defaults do.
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
};

} // namespace kw
