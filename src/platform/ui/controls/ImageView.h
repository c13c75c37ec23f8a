#pragma once

#include "platform/ui/core/View.h"

#include <memory>

namespace kw {

class Image;

// Shows an image, placed by the content mode (stretched to the bounds by default), or its
// highlighted image while highlighted. Image views let touches pass through unless told not to.
class ImageView : public View {
public:
    ImageView();
    explicit ImageView(std::shared_ptr<const Image> image);
    explicit ImageView(const Rect& frame);

    const std::shared_ptr<const Image>& image() const { return m_image; }
    void setImage(std::shared_ptr<const Image> image);
    const std::shared_ptr<const Image>& highlightedImage() const { return m_highlightedImage; }
    void setHighlightedImage(std::shared_ptr<const Image> image);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);

    // The image's size.
    Size sizeThatFits(Size size) const override;

protected:
    void drawRect(GraphicsContext& context, const Rect& dirty) override;

private:
    std::shared_ptr<const Image> m_image;
    std::shared_ptr<const Image> m_highlightedImage;
    bool m_highlighted = false;
};

} // namespace kw
