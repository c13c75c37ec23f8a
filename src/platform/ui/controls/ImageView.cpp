/*
 * Draws one of two shared images into the bounds and never takes touches by default. The
 * highlighted image replaces the normal one only while both the flag and that image are set.
 */
#include "platform/ui/controls/ImageView.h"

#include "platform/ui/drawing/Image.h"

namespace kw {

ImageView::ImageView()
{
    setUserInteractionEnabled(false);
    setOpaque(false);
}

ImageView::ImageView(std::shared_ptr<const Image> image)
    : ImageView()
{
    // An image given at construction sizes the view to the image's pixel width and height, placed
    // at the origin.
    if (image)
        setFrame({0, 0, double(image->width()), double(image->height())});
    m_image = std::move(image);
}

ImageView::ImageView(const Rect& frame)
    : View(frame)
{
    setUserInteractionEnabled(false);
    setOpaque(false);
}

void ImageView::setImage(std::shared_ptr<const Image> image)
{
    // Pointers are compared, not pixels, so passing the same image again does not redraw.
    if (image == m_image)
        return;
    m_image = std::move(image);
    setNeedsDisplay();
}

void ImageView::setHighlightedImage(std::shared_ptr<const Image> image)
{
    m_highlightedImage = std::move(image);
    if (m_highlighted)
        setNeedsDisplay();
}

void ImageView::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    // Without a highlighted image the look does not change, so no redraw is needed.
    if (m_highlightedImage)
        setNeedsDisplay();
}

Size ImageView::sizeThatFits(Size) const
{
    if (!m_image)
        return {};
    return {double(m_image->width()), double(m_image->height())};
}

void ImageView::drawRect(GraphicsContext& context, const Rect&)
{
    const auto& shown = m_highlighted && m_highlightedImage ? m_highlightedImage : m_image;
    if (!shown)
        return;
    context.drawImage(*shown, bounds(), contentMode());
}

} // namespace kw
