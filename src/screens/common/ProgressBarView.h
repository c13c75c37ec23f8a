#pragma once

#include "platform/ui/core/View.h"

#include <memory>

namespace kw {

class Label;
class ProgressView;
class Toolbar;

// The translucent strip over the bottom of a feed list: a text ("Downloading...",
// "Processing...") above a progress bar, on a dark translucent toolbar. Hidden at first; the
// feed screen drives it.
class ProgressBarView : public View {
public:
    explicit ProgressBarView(const Rect& frame);

    const std::shared_ptr<Label>& dataLabel() const { return m_dataLabel; }
    const std::shared_ptr<ProgressView>& progressView() const { return m_progressView; }
    // Whether the running download has had its first progress callback (the feed screen's flag).
    bool feedStarted() const { return m_feedStarted; }
    void setFeedStarted(bool started) { m_feedStarted = started; }

protected:
    void layoutSubviews() override;
    void drawRect(GraphicsContext& context, const Rect& dirty) override;

private:
    std::shared_ptr<Toolbar> m_backdrop;
    std::shared_ptr<Label> m_dataLabel;
    std::shared_ptr<ProgressView> m_progressView;
    bool m_feedStarted = false;
};

} // namespace kw
