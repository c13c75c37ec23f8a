#pragma once

#include "platform/ui/controls/Control.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kw {

class Image;
class ImageView;
class Label;

enum class ButtonType {
    // Nothing drawn but what is set: titles, images, background images.
    Custom,
    // A white rounded box with a blue title.
    RoundedRect,
    // The round blue button with a chevron a list row or a map callout carries.
    DetailDisclosure,
    InfoLight,
    InfoDark,
    ContactAdd,
};

// A tappable control with a title and an image (and a background image) for each state; what is
// not set for a state falls back to the normal state's. Targets hear touch-down at once and
// touch-up-inside when the finger lifts on it.
class Button : public Control {
public:
    static std::shared_ptr<Button> buttonWithType(ButtonType type);
    explicit Button(ButtonType type = ButtonType::Custom);
    ~Button() override;

    ButtonType buttonType() const { return m_type; }

    void setTitle(std::optional<std::string> title, std::uint32_t state = ControlStateNormal);
    std::optional<std::string> titleForState(std::uint32_t state) const;
    void setTitleColour(std::optional<Colour> colour, std::uint32_t state = ControlStateNormal);
    std::optional<Colour> titleColourForState(std::uint32_t state) const;
    void setImage(std::shared_ptr<const Image> image, std::uint32_t state = ControlStateNormal);
    std::shared_ptr<const Image> imageForState(std::uint32_t state) const;
    void setBackgroundImage(std::shared_ptr<const Image> image, std::uint32_t state = ControlStateNormal);
    std::shared_ptr<const Image> backgroundImageForState(std::uint32_t state) const;

    // What shows now, for the current state.
    std::optional<std::string> currentTitle() const;
    std::shared_ptr<const Image> currentImage() const;

    // The label the title is drawn with (font, line break mode); created with the button.
    const std::shared_ptr<Label>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<ImageView>& imageView() const { return m_imageView; }

    // Darken the image while pressed (custom buttons with an image and no highlighted image).
    bool adjustsImageWhenHighlighted() const { return m_adjustsImageWhenHighlighted; }
    void setAdjustsImageWhenHighlighted(bool adjusts) { m_adjustsImageWhenHighlighted = adjusts; }
    // Show a glow under the finger while pressed.
    bool showsTouchWhenHighlighted() const { return m_showsTouchWhenHighlighted; }
    void setShowsTouchWhenHighlighted(bool shows) { m_showsTouchWhenHighlighted = shows; }

    EdgeInsets contentEdgeInsets() const { return m_contentEdgeInsets; }
    void setContentEdgeInsets(const EdgeInsets& insets);

    void setEnabled(bool enabled) override;
    void setSelected(bool selected) override;
    void setHighlighted(bool highlighted) override;
    Size sizeThatFits(Size size) const override;

protected:
    void drawRect(GraphicsContext& context, const Rect& dirty) override;
    void layoutSubviews() override;

private:
    void stateChanged();

    ButtonType m_type;
    std::map<std::uint32_t, std::optional<std::string>> m_titles;
    std::map<std::uint32_t, std::optional<Colour>> m_titleColours;
    std::map<std::uint32_t, std::shared_ptr<const Image>> m_images;
    std::map<std::uint32_t, std::shared_ptr<const Image>> m_backgroundImages;
    std::shared_ptr<Label> m_titleLabel;
    std::shared_ptr<ImageView> m_imageView;
    bool m_adjustsImageWhenHighlighted = true;
    bool m_showsTouchWhenHighlighted = false;
    EdgeInsets m_contentEdgeInsets;
    // The pressed look of an image without a pressed image of its own, made once per image.
    std::shared_ptr<const Image> m_darkenedSource;
    std::shared_ptr<const Image> m_darkenedImage;
};

} // namespace kw
