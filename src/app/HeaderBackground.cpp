#include "app/HeaderBackground.h"

#include "platform/ui/containers/NavigationBar.h"
#include "platform/ui/controls/ImageView.h"

namespace kw {

namespace {

// The header image is always a direct child of the bar; a tagged view deeper down (inside a
// screen's title view) is not ours to count, move or take away.
std::shared_ptr<View> directChildWithTag(NavigationBar& bar, int tag)
{
    for (auto& child : bar.subviews()) {
        if (child->tag() == tag)
            return child;
    }
    return nullptr;
}

} // namespace

void setBackgroundImage(NavigationBar& bar, std::shared_ptr<const Image> image, int tag)
{
    if (!image || directChildWithTag(bar, tag))
        return;
    auto background = std::make_shared<ImageView>(std::move(image));
    // 320 wide whatever the bar: the image is drawn for the portrait bar and keeps its width in
    // landscape, only following the bar's height.
    background->setFrame({0, 0, 320, bar.bounds().height()});
    bar.setTranslucent(false);
    background->setTag(tag);
    background->setAutoresizingMask(AutoresizingFlexibleHeight);
    bar.addSubview(background);
    bar.sendSubviewToBack(*background);
    bar.setBackdrop(background);
}

void resetBackground(NavigationBar& bar, int tag)
{
    if (auto background = directChildWithTag(bar, tag))
        bar.sendSubviewToBack(*background);
}

void removeBackgroundWithTag(NavigationBar& bar, int tag)
{
    if (auto background = directChildWithTag(bar, tag))
        background->removeFromSuperview();
}

} // namespace kw
