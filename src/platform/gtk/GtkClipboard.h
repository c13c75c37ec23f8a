#pragma once

#include "platform/ui/core/Clipboard.h"

namespace kw {

// The display's clipboard (GdkClipboard): text copied here is pasted in other programs and the
// other way round. Without a display, nothing is kept and nothing pasted.
class GtkClipboard final : public Clipboard {
public:
    void setText(const std::string& text) override;
    void readText(std::function<void(std::optional<std::string>)> done) override;
};

} // namespace kw
