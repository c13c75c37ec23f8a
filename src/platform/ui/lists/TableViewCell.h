#pragma once

#include "platform/ui/core/View.h"

#include <memory>
#include <optional>
#include <string>

namespace kw {

class Button;
class ImageView;
class Label;
class TableView;

enum class TableViewCellStyle {
    // One bold line.
    Default,
    // A line on the left, a value right-aligned in the tint colour.
    Value1,
    // A small value label on the left, the line after it.
    Value2,
    // A bold line with a smaller gray line under it.
    Subtitle,
};

enum class TableViewCellAccessoryType {
    None,
    // A gray chevron: tapping the row goes somewhere.
    DisclosureIndicator,
    // A round button of its own, reported to the table's delegate apart from the row.
    DetailDisclosureButton,
    Checkmark,
};

enum class TableViewCellSelectionStyle {
    None,
    Blue,
    Gray,
};

enum class TableViewCellEditingStyle {
    None,
    Delete,
    Insert,
};

// One row of a list. Its content goes in contentView (indented while the list is being edited,
// narrowed by the accessory); the built-in labels and image view live there too. Behind it the
// background view, and the selected background (the selection colour) which shows while the row
// is highlighted under a finger or selected; the labels turn white then.
//
// A list keeps only the rows on screen: a cell scrolled off is put aside under its reuse
// identifier and handed out again by dequeueReusableCellWithIdentifier, after prepareForReuse.
// Subclasses may override the touch handlers for feedback of their own; the list has already
// taken the highlight off (isHighlighted() false) when the finger turned out to scroll.
class TableViewCell : public View {
public:
    explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default, std::string reuseIdentifier = {});
    ~TableViewCell() override;

    TableViewCellStyle style() const { return m_style; }
    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }

    const std::shared_ptr<View>& contentView() const { return m_contentView; }
    const std::shared_ptr<Label>& textLabel() const { return m_textLabel; }
    // None for the default style.
    const std::shared_ptr<Label>& detailTextLabel() const { return m_detailTextLabel; }
    const std::shared_ptr<ImageView>& imageView() const { return m_imageView; }

    const std::shared_ptr<View>& backgroundView() const { return m_backgroundView; }
    void setBackgroundView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& selectedBackgroundView() const { return m_selectedBackgroundView; }
    void setSelectedBackgroundView(std::shared_ptr<View> view);
    TableViewCellSelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(TableViewCellSelectionStyle style);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected) { setSelected(selected, false); }
    // Animated, the selection fades out (or in) over 0.3 s.
    virtual void setSelected(bool selected, bool animated);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted) { setHighlighted(highlighted, false); }
    virtual void setHighlighted(bool highlighted, bool animated);

    TableViewCellAccessoryType accessoryType() const { return m_accessoryType; }
    void setAccessoryType(TableViewCellAccessoryType type);
    // A view of the screen's own in place of the accessory type's.
    const std::shared_ptr<View>& accessoryView() const { return m_accessoryView; }
    void setAccessoryView(std::shared_ptr<View> view);
    TableViewCellAccessoryType editingAccessoryType() const { return m_editingAccessoryType; }
    void setEditingAccessoryType(TableViewCellAccessoryType type);

    bool isEditing() const { return m_editing; }
    void setEditing(bool editing) { setEditing(editing, false); }
    virtual void setEditing(bool editing, bool animated);
    // Grab lines on the right while editing, for lists whose rows can be moved.
    bool showsReorderControl() const { return m_showsReorderControl; }
    void setShowsReorderControl(bool shows);
    bool shouldIndentWhileEditing() const { return m_shouldIndentWhileEditing; }
    void setShouldIndentWhileEditing(bool indent);
    static constexpr double editingIndent = 35;

    // What the control at the left of an editing row does; the list sets it from its delegate.
    TableViewCellEditingStyle editingStyle() const { return m_editingStyle; }
    // The red button that confirms deleting the row shows (a tap on the editing control shows it).
    bool isShowingDeleteConfirmation() const { return m_deleteButton != nullptr; }
    const std::shared_ptr<Button>& deleteConfirmationButton() const { return m_deleteButton; }
    const std::shared_ptr<View>& editingControl() const { return m_editingControl; }

    // The list is about to hand this cell out again: clears the selection and highlight.
    virtual void prepareForReuse();

    // The list this row is in, if any.
    TableView* tableView() const;

    // The view showing the accessory now (the type's or accessoryView), for tests and layout.
    std::shared_ptr<View> currentAccessoryView() const;

protected:
    void layoutSubviews() override;

private:
    friend class TableView;

    void setSeparatorColour(std::optional<Colour> colour);
    void setEditingStyle(TableViewCellEditingStyle style);
    // Shows the confirmation with this title, or hides it.
    void showDeleteConfirmation(std::optional<std::string> title);
    void updateSelectionAppearance(bool animated);
    void rebuildAccessory();
    std::shared_ptr<View> makeAccessory(TableViewCellAccessoryType type);
    void layoutLabels(Size size);

    TableViewCellStyle m_style = TableViewCellStyle::Default;
    std::string m_reuseIdentifier;
    std::shared_ptr<View> m_backgroundView;
    std::shared_ptr<View> m_selectedBackgroundView;
    std::shared_ptr<View> m_contentView;
    std::shared_ptr<Label> m_textLabel;
    std::shared_ptr<Label> m_detailTextLabel;
    std::shared_ptr<ImageView> m_imageView;
    std::shared_ptr<View> m_separator;
    std::shared_ptr<View> m_reorderControl;
    std::shared_ptr<View> m_editingControl;
    std::shared_ptr<Button> m_deleteButton;
    TableViewCellEditingStyle m_editingStyle = TableViewCellEditingStyle::Delete;
    TableViewCellSelectionStyle m_selectionStyle = TableViewCellSelectionStyle::Blue;
    bool m_selected = false;
    bool m_highlighted = false;
    TableViewCellAccessoryType m_accessoryType = TableViewCellAccessoryType::None;
    TableViewCellAccessoryType m_editingAccessoryType = TableViewCellAccessoryType::None;
    std::shared_ptr<View> m_accessoryView;
    // What the accessory type made (chevron, checkmark, button), shown when no accessoryView.
    std::shared_ptr<View> m_builtInAccessory;
    bool m_editing = false;
    bool m_showsReorderControl = false;
    bool m_shouldIndentWhileEditing = true;
};

} // namespace kw
