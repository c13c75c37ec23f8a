#pragma once

namespace kw {

// Told once per entry a parse adds: the feed screen shows processing progress with it.
class ParseProgress {
public:
    virtual ~ParseProgress() = default;
    virtual void feedParserIncrementProcessingProgress() = 0;
};

} // namespace kw
