/*
 * Shows the screens that have no tab slot as a table, and reports taps and Edit presses to
 * handlers set by its owner. The rows are weak pointers, so the list never keeps a screen alive.
 * MoreListRows is the table's data source and delegate: it reads rows through numberOfRows() and
 * rowAt() and sends taps back through rowTapped(). MoreListCell draws each row's tab image as a
 * gray template glyph beside the title. The table is only reloaded once the view has been loaded;
 * before that, the rows are simply stored.
 */
#include "platform/ui/containers/MoreListController.h"

#include "platform/ui/containers/BarButtonItem.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/core/Application.h"
#include "platform/ui/drawing/Image.h"
#include "platform/ui/lists/TableView.h"

#include <algorithm>
#include <cmath>

namespace kw {

namespace {

constexpr double glyphLeft = 10;
constexpr double glyphSide = 30;
constexpr double titleLeft = 50;

// A tab's image drawn as a template: its shape in gray, white over the selection, like the
// glyphs of the tab bar the screen came from.
class TemplateGlyphView : public ImageView {
public:
    // Not opaque, so the cell's background and selection show around the glyph's shape.
    TemplateGlyphView() { setOpaque(false); }

protected:
    void drawRect(GraphicsContext& context, const Rect&) override
    {
        // A gray shape normally, and white while the row is highlighted so it stays readable on
        // the selection.
        if (image())
            context.drawGlyphInBox(*image(), bounds(), isHighlighted() ? Colour::white() : Colour::white(0.35));
    }
};

// A row of the list: the glyph in a fixed box so the titles line up whatever the images' sizes.
class MoreListCell : public TableViewCell {
public:
    static constexpr const char* identifier = "MoreListCell";

    MoreListCell()
        : TableViewCell(TableViewCellStyle::Default, identifier)
    {
        m_glyph = std::make_shared<TemplateGlyphView>();
        m_glyph->setUserInteractionEnabled(false);
        contentView()->addSubview(m_glyph);
        textLabel()->setFont(Font::boldSystemFont(18));
        setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
    }

    // The tab item's title comes first, then the controller's title, then an empty string.
    void show(ViewController& controller)
    {
        auto& item = controller.tabBarItem();
        m_glyph->setImage(item.image());
        textLabel()->setText(item.title().value_or(controller.title().value_or("")));
    }

protected:
    void layoutSubviews() override
    {
        TableViewCell::layoutSubviews();
        Rect content = contentView()->frame();
        Rect cell = bounds();
        // The glyph is a subview of contentView, so the cell-relative x of 10 is offset by the
        // content view's x. It is centred on the cell's height: in a 44-point row, y = round((44 -
        // 30) / 2) = 7.
        m_glyph->setFrame({glyphLeft - content.x(), std::round((cell.height() - glyphSide) / 2), glyphSide, glyphSide});
        Rect title = textLabel()->frame();
        double left = titleLeft - content.x();
        // Every title starts at x 50 whatever the glyph's size. The right gap matches the glyph's
        // 10-point inset, and the width is clamped at 0 for very narrow cells.
        textLabel()->setFrame({left, title.y(), std::max(0.0, content.width() - left - glyphLeft), title.height()});
    }

private:
    std::shared_ptr<TemplateGlyphView> m_glyph;
};

} // namespace

// Feeds the table from the controller's rows and passes taps back to it.
class MoreListRows : public TableViewDataSource, public TableViewDelegate {
public:
    // Holds a plain reference; the owner keeps this object in m_tableRows, so the two live and die
    // together.
    explicit MoreListRows(MoreListController& owner)
        : m_owner(owner)
    {
    }

    int numberOfRowsInSection(TableView&, int) override { return int(m_owner.numberOfRows()); }

    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, const IndexPath& indexPath) override
    {
        // The cast gives null for a cell of any other type, and a new cell is made instead.
        auto reused = std::dynamic_pointer_cast<MoreListCell>(table.dequeueReusableCellWithIdentifier(MoreListCell::identifier));
        auto cell = reused ? reused : std::make_shared<MoreListCell>();
        // rowAt() gives null for a row past the end or a screen that is gone; show() is then
        // skipped.
        if (auto controller = m_owner.rowAt(std::size_t(indexPath.row)))
            cell->show(*controller);
        return cell;
    }

    bool canEditRowAtIndexPath(TableView&, const IndexPath&) override { return false; }

    void didSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath) override
    {
        // The row leads to its screen; coming back shows the list unselected.
        table.deselectRowAtIndexPath(indexPath, false);
        m_owner.rowTapped(std::size_t(indexPath.row));
    }

private:
    MoreListController& m_owner;
};

// The Edit button's action captures this and only runs m_edit if a handler has been set.
MoreListController::MoreListController()
    : m_tableRows(std::make_shared<MoreListRows>(*this))
{
    setTitle("More");
    navigationItem().setRightBarButtonItem(
        BarButtonItem::withSystemItem(BarButtonSystemItem::Edit, [this](BarButtonItem&) {
            if (m_edit)
                m_edit();
        }));
}

MoreListController::~MoreListController()
{
    // Takes the Edit button, whose action captures this, off the navigation item.
    navigationItem().setRightBarButtonItem(nullptr);
}

std::shared_ptr<TableView> MoreListController::tableView() const
{
    // Returns null rather than calling view(), so asking for the table never forces the view to
    // load.
    if (!isViewLoaded())
        return nullptr;
    // loadView() always installs a TableView, so the static cast holds once the view is loaded.
    return std::static_pointer_cast<TableView>(const_cast<MoreListController*>(this)->view());
}

void MoreListController::setRows(std::vector<std::weak_ptr<ViewController>> rows)
{
    m_rows = std::move(rows);
    // Before the view loads there is nothing to reload; the new table reads the rows when it is
    // created.
    if (auto table = tableView())
        table->reloadData();
}

std::shared_ptr<ViewController> MoreListController::rowAt(std::size_t row) const
{
    return row < m_rows.size() ? m_rows[row].lock() : nullptr;
}

Rect MoreListController::rowRect(std::size_t row) const
{
    if (auto table = tableView())
        return table->rectForRowAtIndexPath({0, int(row)});
    // Before the view loads, rows are assumed to be rowHeight tall and 320 wide: row 3 gives {0,
    // 132, 320, 44}.
    return {0, double(row) * rowHeight, 320, rowHeight};
}

void MoreListController::loadView()
{
    // The table starts at the application frame and stretches with its container.
    auto table = std::make_shared<TableView>(Application::shared().applicationFrame());
    table->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    table->setRowHeight(rowHeight);
    table->setDataSource(m_tableRows);
    table->setDelegate(m_tableRows);
    setView(table);
}

void MoreListController::viewWillAppear(bool)
{
    // Runs before reloadData() so the owner can reset the rows that are about to be shown.
    if (m_appear)
        m_appear();
    if (auto table = tableView())
        table->reloadData();
}

void MoreListController::viewDidAppear(bool)
{
    // A screen popped off the More stack has just been let go by it.
    if (m_appear)
        m_appear();
}

void MoreListController::rowTapped(std::size_t row)
{
    // With no handler set, a tap only clears the selection.
    if (m_selected)
        m_selected(row);
}

} // namespace kw
