/*
 * A list row view whose constructor builds a fixed stack of subviews: selected background, a
 * content view holding the image view and the style's labels, reorder grip, editing control and
 * separator. Selection and highlight both feed updateSelectionAppearance, which switches every
 * label, image and glyph under the content view and accessories to its highlighted look and fades
 * the selected background. Accessory type, editing accessory type and a custom accessory view all
 * go through rebuildAccessory, which keeps one accessory above the content view. layoutSubviews
 * works inward from the right edge (delete confirmation, or grip then accessory) and the editing
 * indent on the left, then layoutLabels places the image and labels inside the content view.
 */
#include "platform/ui/lists/TableViewCell.h"

#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/core/Animation.h"
#include "platform/ui/drawing/Font.h"
#include "platform/ui/lists/TableView.h"

#include <algorithm>

namespace kw {

namespace {

// Space left and right of the labels in the content view; the image sits at half of it.
constexpr double horizontalPadding = 10;
// Space on each side of the accessory, so the content view loses the accessory's width plus twice
// this.
constexpr double accessoryGap = 10;

// The chevron, checkmark or reorder grip a row draws: vector shapes, so they stay sharp at any
// scale, gray (or blue) at rest and white over the selection.
class AccessoryGlyph : public View {
public:
    // Sizes come from the constructor: a checkmark is 14x14 and a chevron 9x13; grip and editing
    // controls get a 38x44 finger-sized area.
    enum class Kind {
        Chevron,
        Checkmark,
        Grip,
        DeleteControl,
        InsertControl,
    };

    explicit AccessoryGlyph(Kind kind)
        : View(kind == Kind::Checkmark ? Rect{0, 0, 14, 14}
                : kind == Kind::Chevron ? Rect{0, 0, 9, 13}
                                        : Rect{0, 0, 38, 44})
        , m_kind(kind)
    {
        // Not interactive, so taps on a glyph reach the cell; the cell turns interaction back on
        // for the grip and the editing control.
        setOpaque(false);
        setUserInteractionEnabled(false);
    }

    // Redraws only when the flag actually changes.
    void setHighlighted(bool highlighted)
    {
        if (m_highlighted == highlighted)
            return;
        m_highlighted = highlighted;
        setNeedsDisplay();
    }

protected:
    void drawRect(GraphicsContext& context, const Rect&) override
    {
        Rect b = bounds();
        Path path;
        switch (m_kind) {
        case Kind::Checkmark:
            // The 1.5 insets keep the 2.5-wide stroke inside the bounds; on 14x14 the points are
            // (1.5, 7.5), (5.5, 12), (12.5, 2).
            path.moveTo({b.minX() + 1.5, b.midY() + 0.5})
                .lineTo({b.minX() + 5.5, b.maxY() - 2})
                .lineTo({b.maxX() - 1.5, b.minY() + 2});
            context.strokePath(path, m_highlighted ? Colour::white() : Colour::selection(), 2.5);
            break;
        case Kind::Chevron:
            // On 9x13 the stroke runs (1.5, 1.5) to (7, 6.5) to (1.5, 11.5).
            path.moveTo({b.minX() + 1.5, b.minY() + 1.5}).lineTo({b.maxX() - 2, b.midY()}).lineTo({b.minX() + 1.5, b.maxY() - 1.5});
            context.strokePath(path, m_highlighted ? Colour::white() : Colour::white(0.55), 2.5);
            break;
        // Three 18x2 bars, 5 apart, rounded onto whole points; in 38x44 they start at x 10 and y
        // 16, 21 and 26.
        case Kind::Grip:
            // Drawn small in the middle of a finger-sized area.
            for (int i = 0; i < 3; ++i)
                context.fillRect({std::round(b.midX() - 9), std::round(b.midY() - 6) + i * 5, 18, 2},
                                 m_highlighted ? Colour::white() : Colour::white(0.6));
            break;
        case Kind::DeleteControl:
        // The 20-point circle is centred in the glyph; the 10x2.5 bar leaves 5 points of badge on
        // each side.
        case Kind::InsertControl: {
            // A round badge, red with a bar to delete, green with a cross to insert.
            Rect circle{std::round(b.midX() - 10), std::round(b.midY() - 10), 20, 20};
            bool insert = m_kind == Kind::InsertControl;
            context.fillEllipse(circle, insert ? Colour::rgb255(46, 164, 79) : Colour::rgb255(214, 48, 49));
            context.fillRect({circle.minX() + 5, circle.midY() - 1.25, 10, 2.5}, Colour::white());
            if (insert)
                context.fillRect({circle.midX() - 1.25, circle.minY() + 5, 2.5, 10}, Colour::white());
            break;
        }
        }
    }

private:
    Kind m_kind;
    bool m_highlighted = false;
};

// Walks the whole subtree depth first; labels, image views and accessory glyphs take the flag,
// other views only pass it down.
void setSubtreeHighlighted(View& view, bool highlighted)
{
    if (auto* label = dynamic_cast<Label*>(&view))
        label->setHighlighted(highlighted);
    else if (auto* image = dynamic_cast<ImageView*>(&view))
        image->setHighlighted(highlighted);
    else if (auto* glyph = dynamic_cast<AccessoryGlyph*>(&view))
        glyph->setHighlighted(highlighted);
    // Buttons keep their own look: they are pressed on their own.
    if (dynamic_cast<Button*>(&view))
        return;
    // Never reached below a Button, so a button's own title and image keep their colours.
    for (const auto& subview : view.subviews())
        setSubtreeHighlighted(*subview, highlighted);
}

// Shared setup for the built-in labels: transparent, white when highlighted, and not interactive
// so touches fall through to the cell.
std::shared_ptr<Label> makeLabel(const Font& font, const Colour& colour)
{
    auto label = std::make_shared<Label>();
    label->setFont(font);
    label->setTextColour(colour);
    label->setHighlightedTextColour(Colour::white());
    label->setBackgroundColour(std::nullopt);
    label->setOpaque(false);
    label->setUserInteractionEnabled(false);
    return label;
}

} // namespace

// Subviews are added in z-order, back to front: selected background, content view, grip, editing
// control, separator. A background view goes in at index 0 and accessories right above the content
// view.
TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect{0, 0, 320, 44})
    , m_style(style)
    , m_reuseIdentifier(std::move(reuseIdentifier))
{
    setBackgroundColour(Colour::white());

    m_selectedBackgroundView = std::make_shared<View>();
    m_selectedBackgroundView->setBackgroundColour(Colour::selection());
    // Starts invisible; updateSelectionAppearance fades it to 1 and back.
    m_selectedBackgroundView->setAlpha(0);
    addSubview(m_selectedBackgroundView);

    // Starts at the cell's bounds and resizes with it; layoutSubviews still sets its frame each
    // pass.
    m_contentView = std::make_shared<View>(bounds());
    m_contentView->setOpaque(false);
    m_contentView->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    addSubview(m_contentView);

    // Added before the labels so they draw over it.
    m_imageView = std::make_shared<ImageView>();
    m_imageView->setUserInteractionEnabled(false);
    m_imageView->setOpaque(false);
    m_contentView->addSubview(m_imageView);

    // Every style makes a text label; only Default leaves detailTextLabel null, so code touching
    // it must check for that style.
    switch (style) {
    case TableViewCellStyle::Default:
        m_textLabel = makeLabel(Font::boldSystemFont(17), Colour::black());
        break;
    case TableViewCellStyle::Subtitle:
        m_textLabel = makeLabel(Font::boldSystemFont(17), Colour::black());
        m_detailTextLabel = makeLabel(Font::systemFont(14), Colour::gray());
        break;
    case TableViewCellStyle::Value1:
        m_textLabel = makeLabel(Font::boldSystemFont(17), Colour::black());
        m_detailTextLabel = makeLabel(Font::systemFont(17), Colour::defaultTint());
        break;
    case TableViewCellStyle::Value2:
        m_textLabel = makeLabel(Font::boldSystemFont(12), Colour::defaultTint());
        m_detailTextLabel = makeLabel(Font::boldSystemFont(15), Colour::black());
        break;
    }
    m_contentView->addSubview(m_textLabel);
    if (m_detailTextLabel)
        m_contentView->addSubview(m_detailTextLabel);

    // Hidden until layoutSubviews finds the cell editing with showsReorderControl set.
    m_reorderControl = std::make_shared<AccessoryGlyph>(AccessoryGlyph::Kind::Grip);
    m_reorderControl->setHidden(true);
    // The list drags the row by it.
    m_reorderControl->setUserInteractionEnabled(true);
    addSubview(m_reorderControl);

    // A delete badge to match the default editing style; setEditingStyle replaces it.
    m_editingControl = std::make_shared<AccessoryGlyph>(AccessoryGlyph::Kind::DeleteControl);
    m_editingControl->setHidden(true);
    m_editingControl->setUserInteractionEnabled(true);
    addSubview(m_editingControl);

    // Hidden until setSeparatorColour gives it a colour.
    m_separator = std::make_shared<View>();
    m_separator->setUserInteractionEnabled(false);
    m_separator->setHidden(true);
    addSubview(m_separator);
}

TableViewCell::~TableViewCell() = default;

TableView* TableViewCell::tableView() const
{
    // Only a direct superview counts; a cell not inside a TableView gets null.
    return dynamic_cast<TableView*>(superview());
}

// Passing the current view does nothing; null just removes the old one. Index 0 puts it behind the
// selected background too.
void TableViewCell::setBackgroundView(std::shared_ptr<View> view)
{
    if (m_backgroundView == view)
        return;
    if (m_backgroundView)
        m_backgroundView->removeFromSuperview();
    m_backgroundView = std::move(view);
    if (m_backgroundView)
        insertSubviewAt(m_backgroundView, 0);
    setNeedsLayout();
}

// Placed right under the content view. Null leaves only the label highlight with no colour fade.
// The appearance update sets the new view's alpha to match the current state at once.
void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> view)
{
    if (m_selectedBackgroundView == view)
        return;
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->removeFromSuperview();
    m_selectedBackgroundView = std::move(view);
    if (m_selectedBackgroundView)
        insertSubviewBelow(m_selectedBackgroundView, *m_contentView);
    updateSelectionAppearance(false);
    setNeedsLayout();
}

// None keeps the colour but makes updateSelectionAppearance treat the row as off. Blue and Gray
// overwrite the background colour of whatever view is the selected background, a custom one
// included.
void TableViewCell::setSelectionStyle(TableViewCellSelectionStyle style)
{
    m_selectionStyle = style;
    if (m_selectedBackgroundView && style != TableViewCellSelectionStyle::None)
        m_selectedBackgroundView->setBackgroundColour(style == TableViewCellSelectionStyle::Gray ? Colour::white(0.72)
                                                                                                 : Colour::selection());
    updateSelectionAppearance(false);
}

void TableViewCell::setSelected(bool selected, bool animated)
{
    // An unchanged value returns early, so nothing is redrawn or animated.
    if (m_selected == selected)
        return;
    m_selected = selected;
    updateSelectionAppearance(animated);
}

void TableViewCell::setHighlighted(bool highlighted, bool animated)
{
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    updateSelectionAppearance(animated);
}

void TableViewCell::updateSelectionAppearance(bool animated)
{
    // Style None suppresses all highlight, even on a selected row.
    bool on = (m_selected || m_highlighted) && m_selectionStyle != TableViewCellSelectionStyle::None;
    setSubtreeHighlighted(*m_contentView, on);
    if (m_builtInAccessory)
        setSubtreeHighlighted(*m_builtInAccessory, on);
    // The grip always exists, so it needs no null check.
    setSubtreeHighlighted(*m_reorderControl, on);
    if (m_accessoryView)
        setSubtreeHighlighted(*m_accessoryView, on);
    if (!m_selectedBackgroundView)
        return;
    auto background = m_selectedBackgroundView;
    // Alpha 1 shows the selection colour and 0 hides it; animated, the change fades over 0.3 s.
    Animation::animateIf(animated, {"tableViewCellSelection", 0.3, 0, AnimationCurve::EaseInOut, true},
                         [&] { background->setAlpha(on ? 1 : 0); });
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type)
{
    if (m_accessoryType == type)
        return;
    m_accessoryType = type;
    rebuildAccessory();
}

// Rebuilds even when not editing; rebuildAccessory picks the type by m_editing, so the visible
// accessory stays the same.
void TableViewCell::setEditingAccessoryType(TableViewCellAccessoryType type)
{
    if (m_editingAccessoryType == type)
        return;
    m_editingAccessoryType = type;
    rebuildAccessory();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view)
{
    if (m_accessoryView == view)
        return;
    // The old custom view leaves the cell; with null, rebuildAccessory falls back to the accessory
    // type's view.
    if (m_accessoryView)
        m_accessoryView->removeFromSuperview();
    m_accessoryView = std::move(view);
    rebuildAccessory();
}

// Makes a new view on every call; None gives null.
std::shared_ptr<View> TableViewCell::makeAccessory(TableViewCellAccessoryType type)
{
    switch (type) {
    case TableViewCellAccessoryType::None:
        return nullptr;
    case TableViewCellAccessoryType::DisclosureIndicator:
        return std::make_shared<AccessoryGlyph>(AccessoryGlyph::Kind::Chevron);
    case TableViewCellAccessoryType::Checkmark:
        return std::make_shared<AccessoryGlyph>(AccessoryGlyph::Kind::Checkmark);
    case TableViewCellAccessoryType::DetailDisclosureButton: {
        auto button = Button::buttonWithType(ButtonType::DetailDisclosure);
        // The button reports to the list's delegate; it never selects the row.
        button->addTarget(ControlEventTouchUpInside, [this](Control&) {
            if (auto* table = tableView())
                table->accessoryButtonTapped(*this);
        });
        return button;
    }
    }
    // Reached only for a value outside the listed enumerators.
    return nullptr;
}

void TableViewCell::rebuildAccessory()
{
    // The built-in accessory is thrown away on every rebuild, even if the type is unchanged.
    if (m_builtInAccessory)
        m_builtInAccessory->removeFromSuperview();
    m_builtInAccessory = nullptr;
    // A custom view wins over both types; otherwise the editing accessory type applies while
    // editing and the normal type otherwise.
    if (m_accessoryView) {
        // Skips reinserting a custom view the cell already holds, so a type change does not move
        // it in the subview order.
        if (m_accessoryView->superview() != this)
            insertSubviewAbove(m_accessoryView, *m_contentView);
    } else {
        m_builtInAccessory = makeAccessory(m_editing ? m_editingAccessoryType : m_accessoryType);
        if (m_builtInAccessory)
            insertSubviewAbove(m_builtInAccessory, *m_contentView);
    }
    // The new accessory starts in the row's current highlight state.
    updateSelectionAppearance(false);
    setNeedsLayout();
}

std::shared_ptr<View> TableViewCell::currentAccessoryView() const
{
    return m_accessoryView ? m_accessoryView : m_builtInAccessory;
}

void TableViewCell::setEditing(bool editing, bool animated)
{
    if (m_editing == editing)
        return;
    m_editing = editing;
    // Leaving editing always drops the delete confirmation.
    if (!editing)
        showDeleteConfirmation(std::nullopt);
    // Rebuilds only when editing changes which type is shown; a custom view stays put.
    if (!m_accessoryView && m_editingAccessoryType != m_accessoryType)
        rebuildAccessory();
    setNeedsLayout();
    setNeedsDisplay();
    if (animated) {
        // Running layout inside the animation makes the indent and grip changes slide over 0.3 s;
        // unanimated, they wait for the next layout pass.
        Animation::animate({"tableViewCellEditing", 0.3}, [this] { layoutIfNeeded(); });
    }
}

void TableViewCell::setShowsReorderControl(bool shows)
{
    m_showsReorderControl = shows;
    setNeedsLayout();
    setNeedsDisplay();
}

void TableViewCell::setShouldIndentWhileEditing(bool indent)
{
    m_shouldIndentWhileEditing = indent;
    setNeedsLayout();
}

// Only confirmation, highlight and selection are reset; texts, image, accessory and editing state
// carry over to the next use.
void TableViewCell::prepareForReuse()
{
    showDeleteConfirmation(std::nullopt);
    setHighlighted(false, false);
    setSelected(false, false);
}

void TableViewCell::setSeparatorColour(std::optional<Colour> colour)
{
    // An empty optional hides the line; its frame is set in layoutSubviews.
    m_separator->setHidden(!colour);
    if (colour)
        m_separator->setBackgroundColour(*colour);
}

void TableViewCell::setEditingStyle(TableViewCellEditingStyle style)
{
    if (m_editingStyle == style)
        return;
    m_editingStyle = style;
    bool wasHidden = m_editingControl->isHidden();
    m_editingControl->removeFromSuperview();
    // A glyph's kind is fixed when it is made, so a style change builds a new one. Style None gets
    // a delete badge, which layoutSubviews keeps hidden.
    m_editingControl = std::make_shared<AccessoryGlyph>(style == TableViewCellEditingStyle::Insert
                                                            ? AccessoryGlyph::Kind::InsertControl
                                                            : AccessoryGlyph::Kind::DeleteControl);
    m_editingControl->setHidden(wasHidden);
    m_editingControl->setUserInteractionEnabled(true);
    // Below the separator, keeping the separator the top view.
    insertSubviewBelow(m_editingControl, *m_separator);
    setNeedsLayout();
}

void TableViewCell::showDeleteConfirmation(std::optional<std::string> title)
{
    // Any existing button is always removed first, so calling again with a title replaces it and
    // an empty optional just hides it.
    if (m_deleteButton)
        m_deleteButton->removeFromSuperview();
    m_deleteButton = nullptr;
    if (title) {
        m_deleteButton = Button::buttonWithType(ButtonType::Custom);
        m_deleteButton->setTitle(*title);
        m_deleteButton->setTitleColour(Colour::white());
        m_deleteButton->titleLabel()->setFont(Font::boldSystemFont(14));
        m_deleteButton->setBackgroundColour(Colour::rgb255(214, 48, 49));
        m_deleteButton->setCornerRadius(5);
        m_deleteButton->addTarget(ControlEventTouchUpInside, [this](Control&) {
            if (auto* table = tableView())
                table->deleteConfirmed(*this);
        });
        // Below the separator, which stays on top.
        insertSubviewBelow(m_deleteButton, *m_separator);
    }
    setNeedsLayout();
}

void TableViewCell::layoutSubviews()
{
    Rect b = bounds();
    if (m_backgroundView)
        m_backgroundView->setFrame(b);
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->setFrame(b);
    // A 1-point line along the bottom; bringing it to the front each pass keeps it over views
    // inserted since.
    m_separator->setFrame({0, b.height() - 1, b.width(), 1});
    bringSubviewToFront(*m_separator);

    bool editable = m_editing && m_editingStyle != TableViewCellEditingStyle::None;
    // The content view moves right by editingIndent (35) only while editable and indenting is on.
    double left = editable && m_shouldIndentWhileEditing ? editingIndent : 0;
    m_editingControl->setHidden(!editable);
    // Sized even when hidden, 35 wide and stopping above the separator.
    m_editingControl->setFrame({0, 0, editingIndent, b.height() - 1});
    double right = b.width();
    // The confirmation replaces accessory and grip. Title 43.2 wide gives width 64; in a 320x44
    // cell the button sits at x 246, y 7, and the content view ends 20 points before it.
    if (m_deleteButton) {
        Size title = m_deleteButton->titleLabel()->sizeThatFits({200, 30});
        double width = std::ceil(title.width) + 20;
        m_deleteButton->setFrame({right - 10 - width, std::round((b.height() - 30) / 2), width, 30});
        // max with 0 keeps the width from going negative in a narrow cell.
        m_contentView->setFrame({left, 0, std::max(0.0, right - width - 20 - left), b.height() - 1});
        if (m_builtInAccessory)
            m_builtInAccessory->setHidden(true);
        m_reorderControl->setHidden(true);
        layoutLabels(m_contentView->bounds().size);
        return;
    }
    // Only the built-in accessory is hidden by the confirmation branch, so it is shown again here.
    if (m_builtInAccessory)
        m_builtInAccessory->setHidden(false);
    bool reorder = m_editing && m_showsReorderControl;
    m_reorderControl->setHidden(!reorder);
    if (reorder) {
        // A 38-wide strip at the right edge, full height.
        m_reorderControl->setFrame({right - 38, 0, 38, b.height()});
        right -= 38;
    }
    if (auto accessory = currentAccessoryView()) {
        Size size = accessory->bounds().size;
        // An empty-sized button asks for a size within 44x44; any other empty view within 44 and
        // the cell's height.
        if (auto* button = dynamic_cast<Button*>(accessory.get()); button && size.isEmpty())
            size = button->sizeThatFits({44, 44});
        if (size.isEmpty())
            size = accessory->sizeThatFits({44, b.height()});
        // Centred vertically, 10 from the right; a 9x13 chevron in a 320x44 cell lands at (301,
        // 16) and leaves right at 291.
        accessory->setFrame({right - accessoryGap - size.width, std::round((b.height() - size.height) / 2), size.width,
                             size.height});
        right -= size.width + 2 * accessoryGap;
    }
    // One point shorter than the cell so content stays off the separator.
    m_contentView->setFrame({left, 0, std::max(0.0, right - left), b.height() - 1});
    layoutLabels(m_contentView->bounds().size);
}

// Size is the content view's; frames are in its coordinates.
void TableViewCell::layoutLabels(Size size)
{
    double x = horizontalPadding;
    // The image keeps its aspect but is no taller than the row: 60x40 in height 43 stays 60x40,
    // 80x80 shrinks to 43x43. It sits at x 5 and the labels start 5 after it.
    if (m_imageView->image()) {
        Size imageSize = m_imageView->sizeThatFits(size);
        double side = std::min(imageSize.height, size.height);
        // An image reporting height 0 gets a square of side 0.
        double width = imageSize.height > 0 ? imageSize.width * side / imageSize.height : side;
        m_imageView->setFrame({x - horizontalPadding / 2, (size.height - side) / 2, width, side});
        x += width + horizontalPadding / 2;
    } else {
        // With no image the frame is emptied so the image view takes no room.
        m_imageView->setFrame({});
    }
    double width = std::max(0.0, size.width - x - horizontalPadding);
    switch (m_style) {
    case TableViewCellStyle::Default:
        m_textLabel->setFrame({x, 0, width, size.height});
        break;
    // With detail text the 22 + 19 point pair is centred: for height 43, top is 1. Without it the
    // text label fills the height.
    case TableViewCellStyle::Subtitle: {
        bool hasDetail = !m_detailTextLabel->text().empty();
        double top = hasDetail ? std::round(size.height / 2 - 21) : 0;
        m_textLabel->setFrame({x, top, width, hasDetail ? 22 : size.height});
        m_detailTextLabel->setFrame({x, top + 22, width, 19});
        break;
    }
    case TableViewCellStyle::Value1: {
        // The detail label gets its fitted width, at most the whole area, against the right edge;
        // the text label takes what is left less one padding.
        Size detail = m_detailTextLabel->sizeThatFits({width, size.height});
        double detailWidth = std::min(detail.width, width);
        m_detailTextLabel->setFrame({x + width - detailWidth, 0, detailWidth, size.height});
        m_textLabel->setFrame({x, 0, std::max(0.0, width - detailWidth - horizontalPadding), size.height});
        break;
    }
    case TableViewCellStyle::Value2: {
        // The left label is at most 67 wide and right-aligned; alignment is set again each layout,
        // so a caller's own alignment does not last.
        double labelWidth = std::min(67.0, width);
        m_textLabel->setTextAlignment(TextAlignment::Right);
        m_textLabel->setFrame({x, 0, labelWidth, size.height});
        m_detailTextLabel->setFrame({x + labelWidth + 6, 0, std::max(0.0, width - labelWidth - 6), size.height});
        break;
    }
    }
}

} // namespace kw
