#pragma once

#include "platform/ui/core/Clipboard.h"

namespace kw {

// A clipboard inside the process: what was copied is there to paste at once.
class HeadlessClipboard final : public Clipboard {
public:
    void setText(const std::string& text) override { m_text = text; }
    void readText(std::function<void(std::optional<std::string>)> done) override
    {
        if (done)
            done(m_text);
    }
    const std::optional<std::string>& text() const { return m_text; }

private:
    std::optional<std::string> m_text;
};

} // namespace kw
