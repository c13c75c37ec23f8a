#pragma once

#include <functional>
#include <optional>
#include <string>

namespace kw {

// The desktop's clipboard, as text fields cut, copy and paste through it: the system's own on
// the desktop (so text goes to and comes from other programs), one inside the process headless.
// Main thread.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    virtual void setText(const std::string& text) = 0;
    // The clipboard's text, or nothing when it holds none. Another program may own the clipboard,
    // so the answer can come later, on the main thread; it always comes.
    virtual void readText(std::function<void(std::optional<std::string>)> done) = 0;
};

// The clipboard of the platform installed now.
Clipboard& clipboard();

} // namespace kw
