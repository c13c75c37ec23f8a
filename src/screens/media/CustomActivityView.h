#pragma once

#include "platform/ui/core/View.h"

#include <memory>
#include <string>

namespace kw {

class ActivityIndicatorView;
class Label;

// A dark rounded box with a spinning indicator and a short text ("Loading Audio..."): black at
// alpha 0.8, corner radius 12, contents clipped. The owner gives it its size (150 x 150).
class CustomActivityView : public View {
public:
    explicit CustomActivityView(const std::string& title);

    const std::shared_ptr<ActivityIndicatorView>& indicator() const { return m_indicator; }
    const std::shared_ptr<Label>& label() const { return m_label; }

protected:
    void layoutSubviews() override;

private:
    std::shared_ptr<ActivityIndicatorView> m_indicator;
    std::shared_ptr<Label> m_label;
};

} // namespace kw
