/*
 * Each button keeps per-state maps of titles, title colours, images and background images, and
 * valueForState resolves each one for the current control state through a fallback chain.
 * stateChanged pushes the resolved title, colour and image into the title label and image view. It
 * runs after every setter and after each enabled, selected or highlighted change that actually
 * flips a flag, and it also asks for layout and redraw. layoutSubviews and sizeThatFits place and
 * measure the same image-and-title pair inside the content insets. drawRect paints the background,
 * the glyph for the built-in types and the touch glow.
 */
#include "platform/ui/controls/Button.h"

#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/drawing/Image.h"
#include "platform/ui/drawing/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kw {

namespace {

// The blue of a rounded-rect button's title: the selection blue, a shade deeper so it reads on white.
constexpr Colour roundedRectTitleColour()
{
    return Colour::rgb255(22, 84, 170);
}

template<typename Value>
Value valueForState(const std::map<std::uint32_t, Value>& values, std::uint32_t state, Value none)
{
    // The exact state wins first. Otherwise Selected|Highlighted falls back to Selected, and every
    // state then falls back to Normal. With only Normal and Selected set, Highlighted alone gets
    // Normal's value and Selected|Highlighted gets Selected's. With neither set, the caller's
    // `none` comes back.
    if (auto it = values.find(state); it != values.end())
        return it->second;
    // Pressed while selected looks selected unless told otherwise; anything else falls back to
    // the normal state's.
    if ((state & ControlStateSelected) && (state & ControlStateHighlighted)) {
        if (auto it = values.find(ControlStateSelected); it != values.end())
            return it->second;
    }
    if (auto it = values.find(ControlStateNormal); it != values.end())
        return it->second;
    return none;
}

// The image drawn darker, for a pressed button that has no pressed image of its own.
std::shared_ptr<const Image> darkened(const Image& image)
{
    // Scales each pixel's red, green and blue by 0.6 and leaves alpha as it is, so 200 becomes
    // 120. The bound i + 3 < size skips a trailing partial pixel.
    std::vector<std::uint8_t> pixels = image.rgbaPixels();
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        for (std::size_t c = 0; c < 3; ++c)
            pixels[i + c] = std::uint8_t(pixels[i + c] * 0.6);
    }
    return Image::imageWithRGBAPixels(image.width(), image.height(), pixels);
}

// Built-in glyph types have a fixed size. Custom and RoundedRect return an empty size, which
// callers take to mean the size comes from the content.
Size glyphButtonSize(ButtonType type)
{
    switch (type) {
    case ButtonType::DetailDisclosure:
        return {29, 31};
    case ButtonType::InfoLight:
    case ButtonType::InfoDark:
        return {18, 19};
    case ButtonType::ContactAdd:
        return {29, 29};
    case ButtonType::Custom:
    case ButtonType::RoundedRect:
        break;
    }
    return {};
}

} // namespace

std::shared_ptr<Button> Button::buttonWithType(ButtonType type)
{
    return std::make_shared<Button>(type);
}

// Both subviews start hidden, and the stateChanged at the end shows whatever the current state
// resolves to.
Button::Button(ButtonType type)
    : m_type(type)
{
    setOpaque(false);
    m_imageView = std::make_shared<ImageView>();
    m_imageView->setContentMode(ContentMode::Center);
    m_imageView->setHidden(true);
    addSubview(m_imageView);
    m_titleLabel = std::make_shared<Label>();
    m_titleLabel->setFont(Font::boldSystemFont(15));
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    m_titleLabel->setLineBreakMode(LineBreakMode::MiddleTruncation);
    m_titleLabel->setOpaque(false);
    m_titleLabel->setHidden(true);
    addSubview(m_titleLabel);
    Size size = glyphButtonSize(type);
    if (!size.isEmpty())
        setFrame({0, 0, size.width, size.height});
    stateChanged();
}

Button::~Button() = default;

void Button::setTitle(std::optional<std::string> title, std::uint32_t state)
{
    // Passing nullopt removes the state's entry, so that state falls back through valueForState
    // again instead of holding "no title". The other setters follow the same rule.
    if (title)
        m_titles[state] = std::move(title);
    else
        m_titles.erase(state);
    stateChanged();
}

std::optional<std::string> Button::titleForState(std::uint32_t state) const
{
    return valueForState<std::optional<std::string>>(m_titles, state, std::nullopt);
}

void Button::setTitleColour(std::optional<Colour> colour, std::uint32_t state)
{
    if (colour)
        m_titleColours[state] = colour;
    else
        m_titleColours.erase(state);
    stateChanged();
}

std::optional<Colour> Button::titleColourForState(std::uint32_t state) const
{
    if (auto colour = valueForState<std::optional<Colour>>(m_titleColours, state, std::nullopt))
        return colour;
    // What each kind of button shows when the screen sets no colour.
    bool pressed = state & (ControlStateHighlighted | ControlStateSelected);
    switch (m_type) {
    case ButtonType::RoundedRect:
        // A disabled rounded-rect title is the blue at alpha 0.4; pressed or selected it is white.
        if (state & ControlStateDisabled)
            return roundedRectTitleColour().withAlpha(0.4);
        return pressed ? Colour::white() : roundedRectTitleColour();
    case ButtonType::Custom:
    case ButtonType::DetailDisclosure:
    case ButtonType::InfoLight:
    case ButtonType::InfoDark:
    case ButtonType::ContactAdd:
        break;
    }
    // Every other type defaults to white, at half alpha when disabled.
    if (state & ControlStateDisabled)
        return Colour::white(1, 0.5);
    return Colour::white();
}

void Button::setImage(std::shared_ptr<const Image> image, std::uint32_t state)
{
    if (image)
        m_images[state] = std::move(image);
    else
        m_images.erase(state);
    stateChanged();
}

std::shared_ptr<const Image> Button::imageForState(std::uint32_t state) const
{
    return valueForState<std::shared_ptr<const Image>>(m_images, state, nullptr);
}

void Button::setBackgroundImage(std::shared_ptr<const Image> image, std::uint32_t state)
{
    if (image)
        m_backgroundImages[state] = std::move(image);
    else
        m_backgroundImages.erase(state);
    stateChanged();
}

std::shared_ptr<const Image> Button::backgroundImageForState(std::uint32_t state) const
{
    return valueForState<std::shared_ptr<const Image>>(m_backgroundImages, state, nullptr);
}

std::optional<std::string> Button::currentTitle() const
{
    return titleForState(state());
}

std::shared_ptr<const Image> Button::currentImage() const
{
    return imageForState(state());
}

void Button::setContentEdgeInsets(const EdgeInsets& insets)
{
    if (insets == m_contentEdgeInsets)
        return;
    m_contentEdgeInsets = insets;
    setNeedsLayout();
}

void Button::setEnabled(bool enabled)
{
    // The old value is read before the base class changes it, so stateChanged runs only on a real
    // change. The selected and highlighted setters work the same way.
    bool changed = enabled != isEnabled();
    Control::setEnabled(enabled);
    if (changed)
        stateChanged();
}

void Button::setSelected(bool selected)
{
    bool changed = selected != isSelected();
    Control::setSelected(selected);
    if (changed)
        stateChanged();
}

void Button::setHighlighted(bool highlighted)
{
    bool changed = highlighted != isHighlighted();
    Control::setHighlighted(highlighted);
    if (changed)
        stateChanged();
}

void Button::stateChanged()
{
    std::uint32_t current = state();
    auto title = titleForState(current);
    m_titleLabel->setText(title.value_or(std::string()));
    // A missing title and an empty one both hide the label.
    m_titleLabel->setHidden(!title || title->empty());
    if (auto colour = titleColourForState(current)) {
        Colour shown = *colour;
        bool ownColour = m_titleColours.contains(current);
        // ownColour means the current state has an exact entry; screenColour means any colour
        // resolved through the fallback. The built-in defaults already carry their disabled alpha,
        // so only a screen colour reached by fallback gets the extra halving. For example, a
        // Normal colour at alpha 1 shows at 0.5 when the button is disabled.
        bool screenColour = valueForState<std::optional<Colour>>(m_titleColours, current, std::nullopt).has_value();
        // A custom button with only a title still has to show it is pressed, and a colour the
        // screen chose for the normal state fades when the button is disabled.
        if (m_type == ButtonType::Custom && isHighlighted() && !ownColour && !backgroundImageForState(current)
            && !imageForState(current))
            shown = shown.withAlpha(shown.a * 0.5);
        if (!isEnabled() && !ownColour && screenColour)
            shown = shown.withAlpha(shown.a * 0.5);
        m_titleLabel->setTextColour(shown);
    }

    auto image = imageForState(current);
    // Darkening applies only to an image reached by fallback, never to an image set for the exact
    // current state, and only when adjustsImageWhenHighlighted is on.
    if (image && isHighlighted() && m_adjustsImageWhenHighlighted && !m_images.contains(current)) {
        // The darkened copy is cached against its source pointer, so repeated presses of the same
        // image skip the per-pixel pass.
        if (m_darkenedSource != image) {
            m_darkenedSource = image;
            m_darkenedImage = darkened(*image);
        }
        // If darkening produced nothing, the original image is shown.
        if (m_darkenedImage)
            image = m_darkenedImage;
    }
    m_imageView->setImage(image);
    m_imageView->setHidden(!image);
    // A fallback image fades to half when disabled; an image set for the exact state shows at full
    // strength.
    m_imageView->setAlpha(!isEnabled() && !m_images.contains(current) ? 0.5 : 1);
    setNeedsLayout();
    setNeedsDisplay();
}

Size Button::sizeThatFits(Size) const
{
    // Glyph types report their fixed size whatever title or image has been set.
    Size glyph = glyphButtonSize(m_type);
    if (!glyph.isEmpty())
        return glyph;
    Size content;
    if (auto image = currentImage()) {
        content.width += image->width();
        content.height = std::max(content.height, double(image->height()));
    }
    if (auto title = currentTitle(); title && !title->empty()) {
        Size text = measureText(*title, m_titleLabel->font(), {0, 0}, LineBreakMode::Clip);
        content.width += text.width;
        content.height = std::max(content.height, text.height);
    }
    if (auto background = backgroundImageForState(state())) {
        // A background image sets a minimum size; unlike the image and title, it is not added to
        // the width.
        content.width = std::max(content.width, double(background->width()));
        content.height = std::max(content.height, double(background->height()));
    }
    // Rounded rects add 24 points across and 12 down, with a floor of 37. A 60×19 title becomes
    // 84×37 before the insets are added and the result is rounded up.
    if (m_type == ButtonType::RoundedRect) {
        content.width += 24;
        content.height = std::max(content.height + 12, 37.0);
    }
    return {std::ceil(content.width + m_contentEdgeInsets.left + m_contentEdgeInsets.right),
            std::ceil(content.height + m_contentEdgeInsets.top + m_contentEdgeInsets.bottom)};
}

void Button::layoutSubviews()
{
    // Image then title, side by side, the pair centred in the content area.
    Rect content = bounds().insetBy(m_contentEdgeInsets);
    Size imageSize;
    if (auto image = m_imageView->image(); image && !m_imageView->isHidden())
        imageSize = {std::min(double(image->width()), content.width()), std::min(double(image->height()), content.height())};
    Size titleSize;
    if (!m_titleLabel->isHidden()) {
        Size text = measureText(m_titleLabel->text(), m_titleLabel->font(), {0, 0}, LineBreakMode::Clip);
        // The title gets only the width the image leaves, never less than zero, so a wide image
        // squeezes the title first.
        titleSize = {std::min(text.width, std::max(0.0, content.width() - imageSize.width)),
                     std::min(text.height, content.height())};
    }
    double total = imageSize.width + titleSize.width;
    // Worked example: content 100 wide at x 0, image 20 and title 50 give a total of 70. x =
    // round(15), so the image spans 15–35 and the title starts at 35.
    double x = std::round(content.x() + (content.width() - total) / 2);
    m_imageView->setFrame({x, std::round(content.y() + (content.height() - imageSize.height) / 2), imageSize.width,
                           imageSize.height});
    m_titleLabel->setFrame({x + imageSize.width, std::round(content.y() + (content.height() - titleSize.height) / 2),
                            titleSize.width, titleSize.height});
}

void Button::drawRect(GraphicsContext& context, const Rect&)
{
    Rect b = bounds();
    bool pressed = isHighlighted();
    double enabledAlpha = isEnabled() ? 1 : 0.5;
    if (auto background = backgroundImageForState(state())) {
        // Like the title colour, a background image fades when disabled only if it came by
        // fallback.
        bool ownImage = m_backgroundImages.contains(state());
        context.drawImage(*background, b, ownImage ? 1 : enabledAlpha);
    } else if (m_type == ButtonType::RoundedRect) {
        // Inset by half a point so the 1-point stroke, centred on the path, stays inside the
        // bounds.
        Rect box = b.insetBy(0.5, 0.5);
        // The fill turns to the selection colour when pressed or selected, which matches the white
        // title titleColourForState gives those states.
        Colour fill = pressed || isSelected() ? Colour::selection() : Colour::white();
        context.fillRoundedRect(box, 8, fill);
        context.strokeRoundedRect(box, 8, Colour::white(0.55, enabledAlpha), 1);
    }

    Point centre = b.center();
    switch (m_type) {
    case ButtonType::DetailDisclosure: {
        // A blue disc with a white rim and a white chevron pointing right.
        double radius = 13.5;
        // A disc 27 points across, fitting inside the 29×31 size glyphButtonSize gives this type.
        Rect disc{centre.x - radius, centre.y - radius, radius * 2, radius * 2};
        context.fillEllipse(disc, Colour::white());
        Colour blue = pressed ? Colour::selection().darker(0.3) : Colour::selection();
        context.fillEllipse(disc.insetBy(2, 2), blue.withAlpha(enabledAlpha));
        Path chevron;
        chevron.moveTo({centre.x - 3, centre.y - 6}).lineTo({centre.x + 3, centre.y}).lineTo({centre.x - 3, centre.y + 6});
        context.strokePath(chevron, Colour::white(), 3);
        break;
    }
    case ButtonType::InfoLight:
    case ButtonType::InfoDark: {
        Colour ink = m_type == ButtonType::InfoLight ? Colour::white() : Colour::white(0.25);
        if (pressed)
            ink = m_type == ButtonType::InfoLight ? Colour::white(0.7) : Colour::black();
        ink = ink.withAlpha(enabledAlpha);
        double radius = 8;
        Rect ring{centre.x - radius, centre.y - radius, radius * 2, radius * 2};
        Path circle;
        circle.addEllipse(ring.insetBy(0.75, 0.75));
        context.strokePath(circle, ink, 1.5);
        context.fillEllipse({centre.x - 1.25, centre.y - 5, 2.5, 2.5}, ink);
        context.fillRect({centre.x - 1, centre.y - 1.5, 2, 6.5}, ink);
        break;
    }
    case ButtonType::ContactAdd: {
        double radius = 11;
        Rect disc{centre.x - radius, centre.y - radius, radius * 2, radius * 2};
        Colour blue = pressed ? Colour::selection().darker(0.3) : Colour::selection();
        context.fillEllipse(disc, Colour::white(0.75, enabledAlpha));
        context.fillEllipse(disc.insetBy(1, 1), blue.withAlpha(enabledAlpha));
        context.fillRect({centre.x - 6, centre.y - 1.5, 12, 3}, Colour::white());
        context.fillRect({centre.x - 1.5, centre.y - 6, 3, 12}, Colour::white());
        break;
    }
    case ButtonType::Custom:
    case ButtonType::RoundedRect:
        break;
    }

    if (pressed && m_showsTouchWhenHighlighted) {
        // A soft light under the finger, brightest at its centre.
        double radius = std::min(20.0, std::max(b.width(), b.height()) / 2);
        for (int ring = 0; ring < 4; ++ring) {
            double r = radius * (1 - ring * 0.22);
            context.fillEllipse({centre.x - r, centre.y - r, r * 2, r * 2}, Colour::white(1, 0.15));
        }
    }
}

} // namespace kw
