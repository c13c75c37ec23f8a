/*
 * Lays out the rows a data source describes as cells inside a ScrollView and recycles those cells
 * as the content scrolls. computeGeometry turns section and row counts and heights into a content
 * size plus per-section row edges, cumulative y values. tile compares those edges with the bounds,
 * hands cells that left the view to a reuse pool and asks the data source for the missing ones.
 * The ScrollView touch hooks drive row highlight, tap selection, delete confirmation and dragging
 * a row by its grip, and keyDown moves a focus ring over the rows. The layout queries mean nothing
 * until reloadData has run, and the first layoutSubviews runs it.
 */
#include "platform/ui/lists/TableView.h"

#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Control.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/drawing/Font.h"

#include <algorithm>

namespace kw {

namespace {

// Grouped style adds this above and below every section, so neighbouring sections end up twice
// this far apart.
constexpr double groupedSectionGap = 10;
// In grouped style this height replaces m_sectionHeaderHeight for every section that has a title.
constexpr double groupedHeaderHeight = 36;

Colour plainHeaderColour() { return Colour::rgb255(229, 233, 239); }
Colour groupedBackgroundColour() { return Colour::rgb255(222, 226, 232); }

} // namespace

TableView::TableView(const Rect& frame, TableViewStyle style)
    : ScrollView(frame)
    , m_style(style)
{
    // Rows in a grouped list sit on a tinted background; plain lists are white.
    setBackgroundColour(style == TableViewStyle::Grouped ? groupedBackgroundColour() : Colour::white());
    // A short list still moves under the finger, as pull-to-refresh needs.
    setAlwaysBounceVertical(true);
    // Rows wait this delay before they highlight, so a touch that turns into a scroll never
    // flashes a row.
    setContentTouchDelay(highlightDelay);
}

TableView::~TableView() = default;

// Before the first load only a layout is requested, and layoutSubviews then does the first
// reloadData; once loaded, a new source rebuilds at once.
void TableView::setDataSource(std::weak_ptr<TableViewDataSource> dataSource)
{
    m_dataSource = std::move(dataSource);
    if (m_loaded)
        reloadData();
    else
        setNeedsLayout();
}

// The one object serves twice: as table delegate for row heights, editing styles and selection,
// and as the ScrollView delegate for scroll events. The weak_ptr conversion needs
// TableViewDelegate to derive from ScrollViewDelegate. Heights come from the delegate, so a loaded
// table reloads.
void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate)
{
    m_tableDelegate = delegate;
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate));
    if (m_loaded)
        reloadData();
}

// An unchanged height skips the reload. This height applies only to rows for which the delegate
// returns no height of its own.
void TableView::setRowHeight(double height)
{
    if (m_rowHeight == height)
        return;
    m_rowHeight = height;
    if (m_loaded)
        reloadData();
}

// Used only by plain style; grouped headers use groupedHeaderHeight.
void TableView::setSectionHeaderHeight(double height)
{
    if (m_sectionHeaderHeight == height)
        return;
    m_sectionHeaderHeight = height;
    if (m_loaded)
        reloadData();
}

// Live cells take the colour now and makeCell gives it to later ones; the redraw refreshes the
// filler lines drawn below the last row.
void TableView::setSeparatorColour(std::optional<Colour> colour)
{
    m_separatorColour = colour;
    for (auto& [indexPath, cell] : m_visibleCells)
        cell->setSeparatorColour(colour);
    setNeedsDisplay();
}

// The header keeps its own height, and computeGeometry starts the first section below it;
// placeHeaderAndFooter sets its width.
void TableView::setTableHeaderView(std::shared_ptr<View> view)
{
    if (m_tableHeaderView == view)
        return;
    if (m_tableHeaderView)
        m_tableHeaderView->removeFromSuperview();
    m_tableHeaderView = std::move(view);
    if (m_tableHeaderView)
        addSubview(m_tableHeaderView);
    if (m_loaded)
        reloadData();
}

// The footer is pinned to the bottom of the content by placeHeaderAndFooter, so its height adds to
// the content size.
void TableView::setTableFooterView(std::shared_ptr<View> view)
{
    if (m_tableFooterView == view)
        return;
    if (m_tableFooterView)
        m_tableFooterView->removeFromSuperview();
    m_tableFooterView = std::move(view);
    if (m_tableFooterView)
        addSubview(m_tableFooterView);
    if (m_loaded)
        reloadData();
}

// Every index path may have changed, so all cells go to the pool, and highlight, row move and
// delete confirmation are dropped. Selection survives only if its path still exists. Geometry has
// to come before placeHeaderAndFooter, which reads the new content height, and tiling comes last.
void TableView::reloadData()
{
    m_loaded = true;
    for (auto& [indexPath, cell] : m_visibleCells)
        enqueue(cell);
    m_visibleCells.clear();
    for (auto& [section, header] : m_sectionHeaderViews)
        header->removeFromSuperview();
    m_sectionHeaderViews.clear();
    m_highlightedRow.reset();
    m_movingRow.reset();
    m_confirmingRow.reset();
    computeGeometry();
    if (m_selectedRow && !isValid(*m_selectedRow))
        m_selectedRow.reset();
    placeHeaderAndFooter();
    tile();
    setNeedsDisplay();
}

// Heights may have changed, so geometry is rebuilt. Only the listed rows that are in sight lose
// their cells; other visible cells stay and tile moves them. Before any load this is a full
// reload.
void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths)
{
    if (!m_loaded) {
        reloadData();
        return;
    }
    computeGeometry();
    placeHeaderAndFooter();
    for (const auto& indexPath : indexPaths) {
        auto found = m_visibleCells.find(indexPath);
        if (found == m_visibleCells.end())
            continue;
        if (m_highlightedRow == indexPath)
            m_highlightedRow.reset();
        enqueue(found->second);
        m_visibleCells.erase(found);
    }
    // The rows given up are the only ones missing: tiling asks for just those.
    tile();
}

// Cells come back last in, first out. nullptr means the pool is empty and the data source must
// build a cell itself; prepareForReuse runs before the cell is returned.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier)
{
    auto found = m_reusePool.find(identifier);
    if (found == m_reusePool.end() || found->second.empty())
        return nullptr;
    auto cell = std::move(found->second.back());
    found->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

// The confirmation check looks the cell up in m_visibleCells, so callers erase the entry only
// after this. A cell with an empty reuse identifier is not pooled and is simply dropped.
void TableView::enqueue(const std::shared_ptr<TableViewCell>& cell)
{
    if (m_confirmingRow && cellForRowAtIndexPath(*m_confirmingRow) == cell)
        m_confirmingRow.reset();
    cell->showDeleteConfirmation(std::nullopt);
    cell->removeFromSuperview();
    cell->setHighlighted(false, false);
    if (!cell->reuseIdentifier().empty())
        m_reusePool[cell->reuseIdentifier()].push_back(cell);
}

// rowEdges holds rows+1 values, and row r spans edges[r] to edges[r+1]. Example for plain style
// with no table header, a titled section, header height 20 and two rows of 44: top 0, edges {20,
// 64, 108}, bottom 108. Negative counts and heights are treated as 0, and the content width
// follows the bounds.
void TableView::computeGeometry()
{
    auto dataSource = m_dataSource.lock();
    auto delegate = m_tableDelegate.lock();
    m_sections.clear();
    double y = m_tableHeaderView ? m_tableHeaderView->frame().height() : 0;
    int sections = dataSource ? std::max(0, dataSource->numberOfSectionsInTableView(*this)) : 0;
    bool grouped = m_style == TableViewStyle::Grouped;
    for (int s = 0; s < sections; ++s) {
        Section section;
        if (grouped)
            y += groupedSectionGap;
        section.top = y;
        section.title = dataSource->titleForHeaderInSection(*this, s);
        section.headerHeight = section.title.empty() ? 0 : grouped ? groupedHeaderHeight : m_sectionHeaderHeight;
        y += section.headerHeight;
        int rows = std::max(0, dataSource->numberOfRowsInSection(*this, s));
        section.rowEdges.reserve(std::size_t(rows) + 1);
        section.rowEdges.push_back(y);
        for (int r = 0; r < rows; ++r) {
            std::optional<double> height;
            if (delegate)
                height = delegate->heightForRowAtIndexPath(*this, {s, r});
            y += std::max(0.0, height.value_or(m_rowHeight));
            section.rowEdges.push_back(y);
        }
        if (grouped)
            y += groupedSectionGap;
        section.bottom = y;
        m_sections.push_back(std::move(section));
    }
    if (m_tableFooterView)
        y += m_tableFooterView->frame().height();
    setContentSize({bounds().width(), y});
}

// The footer's y is derived from contentSize, so this must run after computeGeometry.
void TableView::placeHeaderAndFooter()
{
    double width = bounds().width();
    if (m_tableHeaderView)
        m_tableHeaderView->setFrame({0, 0, width, m_tableHeaderView->frame().height()});
    if (m_tableFooterView) {
        double height = m_tableFooterView->frame().height();
        m_tableFooterView->setFrame({0, contentSize().height - height, width, height});
    }
}

bool TableView::isValid(const IndexPath& indexPath) const
{
    return indexPath.section >= 0 && indexPath.section < numberOfSections() && indexPath.row >= 0
        && indexPath.row < numberOfRowsInSection(indexPath.section);
}

// One more edge than rows; an unknown section has 0 rows.
int TableView::numberOfRowsInSection(int section) const
{
    if (section < 0 || section >= numberOfSections())
        return 0;
    return int(m_sections[std::size_t(section)].rowEdges.size()) - 1;
}

// Invalid paths give an empty rect. Rows are inset by horizontalInset() on both sides.
Rect TableView::rectForRowAtIndexPath(const IndexPath& indexPath) const
{
    if (!isValid(indexPath))
        return {};
    const auto& edges = m_sections[std::size_t(indexPath.section)].rowEdges;
    double top = edges[std::size_t(indexPath.row)];
    double inset = horizontalInset();
    return {inset, top, bounds().width() - 2 * inset, edges[std::size_t(indexPath.row) + 1] - top};
}

// Only y counts. upper_bound over the lower edges finds the row whose bottom is first above y:
// with edges {20, 64, 108} and y 70 the first bottom over 70 is 108, so row 1. A point in a
// header, a gap or past the rows finds no row.
std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point point) const
{
    for (int s = 0; s < numberOfSections(); ++s) {
        const auto& edges = m_sections[std::size_t(s)].rowEdges;
        if (edges.size() < 2 || point.y < edges.front() || point.y >= edges.back())
            continue;
        auto above = std::upper_bound(edges.begin() + 1, edges.end(), point.y);
        return IndexPath{s, int(above - (edges.begin() + 1))};
    }
    return std::nullopt;
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& indexPath) const
{
    auto found = m_visibleCells.find(indexPath);
    return found == m_visibleCells.end() ? nullptr : found->second;
}

// Compares by identity; a cell that is not on screen has no path.
std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const
{
    for (const auto& [indexPath, visible] : m_visibleCells) {
        if (visible.get() == &cell)
            return indexPath;
    }
    return std::nullopt;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const
{
    std::vector<std::shared_ptr<TableViewCell>> cells;
    for (const auto& [indexPath, cell] : m_visibleCells)
        cells.push_back(cell);
    return cells;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const
{
    std::vector<IndexPath> rows;
    for (const auto& [indexPath, cell] : m_visibleCells)
        rows.push_back(indexPath);
    return rows;
}

// The cell is registered before the callbacks and gets the table's current highlight, selection,
// editing and separator state, so a reused cell carries nothing stale. Index 0 puts cells behind
// every other subview, such as section headers. If there is no data source or no cell, the row
// stays empty until a later tile asks again.
std::shared_ptr<TableViewCell> TableView::makeCell(const IndexPath& indexPath)
{
    auto dataSource = m_dataSource.lock();
    if (!dataSource)
        return nullptr;
    auto cell = dataSource->cellForRowAtIndexPath(*this, indexPath);
    if (!cell)
        return nullptr;
    m_visibleCells[indexPath] = cell;
    cell->setHighlighted(m_highlightedRow == indexPath, false);
    cell->setSelected(m_selectedRow == indexPath, false);
    cell->setEditingStyle(editingStyleFor(indexPath));
    cell->setEditing(m_editing, false);
    cell->setSeparatorColour(m_separatorColour);
    placeCell(*cell, indexPath);
    insertSubviewAt(cell, 0);
    if (auto delegate = m_tableDelegate.lock())
        delegate->willDisplayCell(*this, *cell, indexPath);
    return cell;
}

// Only a changed frame asks the cell for a fresh layout.
void TableView::placeCell(TableViewCell& cell, const IndexPath& indexPath)
{
    Rect rect = rectForRowAtIndexPath(indexPath);
    if (cell.frame() != rect) {
        cell.setFrame(rect);
        cell.setNeedsLayout();
    }
}

// m_tiling stops re-entry, since data source and delegate callbacks, or a cell frame change, may
// scroll and come back through contentOffsetDidChange. keep holds the table alive through those
// callbacks. The start row is the first whose bottom is over minY: edges {20, 64, 108} and a
// visible range 50 to 90 give rows 0 and 1. Cells are dropped before new ones are made so the same
// pass can reuse them.
void TableView::tile()
{
    if (!m_loaded || m_tiling)
        return;
    m_tiling = true;
    auto keep = weak_from_this().lock();
    Rect visible = bounds();
    std::vector<IndexPath> needed;
    for (int s = 0; s < numberOfSections(); ++s) {
        const auto& edges = m_sections[std::size_t(s)].rowEdges;
        if (edges.size() < 2 || edges.back() <= visible.minY() || edges.front() >= visible.maxY())
            continue;
        int rows = int(edges.size()) - 1;
        int row = int(std::upper_bound(edges.begin() + 1, edges.end(), visible.minY()) - (edges.begin() + 1));
        for (; row < rows && edges[std::size_t(row)] < visible.maxY(); ++row)
            needed.push_back({s, row});
    }
    for (auto it = m_visibleCells.begin(); it != m_visibleCells.end();) {
        // binary_search needs `needed` sorted in IndexPath order; it is built section by section,
        // row by row.
        if (std::binary_search(needed.begin(), needed.end(), it->first)) {
            ++it;
            continue;
        }
        enqueue(it->second);
        it = m_visibleCells.erase(it);
    }
    for (const auto& indexPath : needed) {
        auto found = m_visibleCells.find(indexPath);
        if (found == m_visibleCells.end())
            makeCell(indexPath);
        else
            placeCell(*found->second, indexPath);
    }
    tileSectionHeaders(visible);
    m_tiling = false;
}

// Headers are made when a section's header comes into sight and removed when it leaves; the label
// is the header's only subview, which the frame update at the end relies on. Titles are set only
// at creation, and reloadData clears every header.
void TableView::tileSectionHeaders(const Rect& visible)
{
    bool grouped = m_style == TableViewStyle::Grouped;
    for (int s = 0; s < numberOfSections(); ++s) {
        const Section& section = m_sections[std::size_t(s)];
        double top = section.top;
        // A plain list keeps the header of the section under the top edge in view.
        if (!grouped && section.headerHeight > 0)
            top = std::clamp(visible.minY() + contentInset().top, section.top, section.bottom - section.headerHeight);
        Rect rect{0, top, visible.width(), section.headerHeight};
        bool shows = section.headerHeight > 0 && rect.intersects(visible);
        auto found = m_sectionHeaderViews.find(s);
        if (!shows) {
            if (found != m_sectionHeaderViews.end()) {
                found->second->removeFromSuperview();
                m_sectionHeaderViews.erase(found);
            }
            continue;
        }
        if (found == m_sectionHeaderViews.end()) {
            auto header = std::make_shared<View>();
            // A header takes no touches.
            header->setUserInteractionEnabled(false);
            if (grouped) {
                header->setBackgroundColour(std::nullopt);
                header->setOpaque(false);
            } else {
                header->setBackgroundColour(plainHeaderColour());
            }
            auto label = std::make_shared<Label>();
            label->setText(section.title);
            label->setFont(Font::boldSystemFont(grouped ? 16 : 15));
            label->setTextColour(grouped ? Colour::rgb255(70, 82, 104) : Colour::rgb255(60, 66, 78));
            label->setBackgroundColour(std::nullopt);
            label->setOpaque(false);
            label->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
            header->addSubview(label);
            found = m_sectionHeaderViews.emplace(s, header).first;
            addSubview(header);
        }
        auto& header = found->second;
        header->setFrame(rect);
        double indent = grouped ? 20 : 12;
        header->subviews().front()->setFrame({indent, 0, std::max(0.0, rect.width() - 2 * indent), rect.height()});
    }
}

// The first layout performs the initial load; later ones just re-tile.
void TableView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    if (!m_loaded)
        reloadData();
    else
        tile();
}

// Row heights here do not depend on width, so only the width of the content, header and footer
// changes.
void TableView::boundsSizeDidChange(Size oldSize)
{
    ScrollView::boundsSizeDidChange(oldSize);
    if (!m_loaded)
        return;
    setContentSize({bounds().width(), contentSize().height});
    placeHeaderAndFooter();
    tile();
}

// Every scroll, whether by finger, animation or setter, re-tiles.
void TableView::contentOffsetDidChange()
{
    tile();
}

// Filler lines are drawn only for plain lists with a separator colour, no footer and a positive
// row height.
void TableView::drawRect(GraphicsContext& context, const Rect& dirty)
{
    ScrollView::drawRect(context, dirty);
    if (m_style != TableViewStyle::Plain || !m_separatorColour || m_tableFooterView || m_rowHeight <= 0)
        return;
    // Below the last row the lines go on, so a short list still reads as a list.
    Rect visible = bounds();
    double y = contentSize().height;
    // Each line is the bottom point of an imaginary row: with content height 300 and rows of 44
    // they fall at 343, 387 and so on, and lines above the visible area are skipped.
    for (double line = y + m_rowHeight - 1; line < visible.maxY(); line += m_rowHeight) {
        if (line + 1 >= visible.minY())
            context.fillRect({0, line, visible.width(), 1}, *m_separatorColour);
    }
}

// Walks up from the touched view to the table's direct child. A control anywhere on the way yields
// no row, so tapping it neither highlights nor selects; a direct child that is not a cell, such as
// a header, yields none either.
std::optional<IndexPath> TableView::rowForContentView(View& view) const
{
    for (View* node = &view; node && node != this; node = node->superview()) {
        // A control in a row (the detail button) handles its own touches.
        if (dynamic_cast<Control*>(node))
            return std::nullopt;
        if (node->superview() == this) {
            if (auto* cell = dynamic_cast<TableViewCell*>(node))
                return indexPathForCell(*cell);
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// A row that is not on screen is only recorded, and makeCell applies it when the row appears.
void TableView::setHighlightedRow(const std::optional<IndexPath>& indexPath)
{
    if (m_highlightedRow) {
        if (auto cell = cellForRowAtIndexPath(*m_highlightedRow))
            cell->setHighlighted(false, false);
    }
    m_highlightedRow = indexPath;
    if (m_highlightedRow) {
        if (auto cell = cellForRowAtIndexPath(*m_highlightedRow))
            cell->setHighlighted(true, false);
    }
}

// Only a visible grip counts, and only while editing.
std::optional<IndexPath> TableView::rowForReorderGrip(View& view) const
{
    if (!m_editing)
        return std::nullopt;
    for (const auto& [indexPath, cell] : m_visibleCells) {
        if (cell->m_reorderControl.get() == &view && !cell->m_reorderControl->isHidden())
            return indexPath;
    }
    return std::nullopt;
}

// Returning false on a grip leaves the finger to the row move instead of scrolling.
bool TableView::touchShouldBeginScrolling(View& view)
{
    return !rowForReorderGrip(view);
}

// The cell's centre follows the finger's travel: a start centre of 86, a grab at 90 and a finger
// at 150 give 146. The clamp keeps the cell inside the content, and the max keeps std::clamp's
// limits in order when the content is shorter than the cell.
void TableView::contentTouchDidMove(View&, const Touch& touch)
{
    if (!m_movingRow)
        return;
    auto cell = cellForRowAtIndexPath(*m_movingRow);
    if (!cell)
        return;
    double y = touch.locationInView(this).y;
    double half = cell->bounds().height() / 2;
    double centre = std::clamp(m_moveStartCentreY + y - m_moveGrabY, half, std::max(half, contentSize().height - half));
    cell->setCenter({cell->center().x, centre});
}

// m_movingRow is cleared first, so the reload and callbacks below no longer see a move. A
// cancelled move, a row that is gone or a missing data source puts the row back.
void TableView::endMovingRow(bool commit)
{
    if (!m_movingRow)
        return;
    IndexPath from = *m_movingRow;
    m_movingRow.reset();
    auto cell = cellForRowAtIndexPath(from);
    auto dataSource = m_dataSource.lock();
    if (!commit || !cell || !dataSource) {
        if (cell)
            placeCell(*cell, from);
        return;
    }
    // The row lands where its middle is, within its section.
    const auto& edges = m_sections[std::size_t(from.section)].rowEdges;
    double centre = cell->center().y;
    int rows = int(edges.size()) - 1;
    // The row is picked by its centre: edges {0, 44, 88, 132} and a centre of 100 give row 2. A
    // centre past the last edge clamps to the last row, so a row never leaves its section.
    int to = int(std::upper_bound(edges.begin() + 1, edges.end(), centre) - (edges.begin() + 1));
    to = std::clamp(to, 0, rows - 1);
    if (to == from.row) {
        placeCell(*cell, from);
        return;
    }
    auto keep = weak_from_this().lock();
    // keep holds the table across the data source's model update, then a full reload redraws every
    // row.
    dataSource->moveRowAtIndexPath(*this, from, {from.section, to});
    reloadData();
}

// A row that cannot be edited gets no control; without a delegate an editable row deletes.
TableViewCellEditingStyle TableView::editingStyleFor(const IndexPath& indexPath)
{
    auto dataSource = m_dataSource.lock();
    if (!dataSource || !dataSource->canEditRowAtIndexPath(*this, indexPath))
        return TableViewCellEditingStyle::None;
    auto delegate = m_tableDelegate.lock();
    return delegate ? delegate->editingStyleForRowAtIndexPath(*this, indexPath) : TableViewCellEditingStyle::Delete;
}

void TableView::hideDeleteConfirmation()
{
    if (!m_confirmingRow)
        return;
    if (auto cell = cellForRowAtIndexPath(*m_confirmingRow))
        cell->showDeleteConfirmation(std::nullopt);
    m_confirmingRow.reset();
}

// True when `view` is a visible editing control, so the tap goes no further. Insert commits at
// once. Delete toggles the confirmation, and a second tap on the same control hides it.
bool TableView::editingControlTapped(View& view)
{
    if (!m_editing)
        return false;
    for (const auto& [indexPath, cell] : m_visibleCells) {
        if (cell->m_editingControl.get() != &view || cell->m_editingControl->isHidden())
            continue;
        // The path is copied because commitEditingStyle may reload and erase the map entry the
        // loop refers to.
        IndexPath row = indexPath;
        auto keep = weak_from_this().lock();
        if (cell->editingStyle() == TableViewCellEditingStyle::Insert) {
            hideDeleteConfirmation();
            if (auto dataSource = m_dataSource.lock())
                dataSource->commitEditingStyle(*this, TableViewCellEditingStyle::Insert, row);
            return true;
        }
        bool wasShowing = m_confirmingRow == row;
        hideDeleteConfirmation();
        if (!wasShowing) {
            auto delegate = m_tableDelegate.lock();
            cell->showDeleteConfirmation(delegate ? delegate->titleForDeleteConfirmationButtonForRowAtIndexPath(*this, row)
                                                  : std::string("Delete"));
            m_confirmingRow = row;
        }
        return true;
    }
    return false;
}

// A cell no longer on screen is ignored. The confirmation goes away before the data source deletes
// the row.
void TableView::deleteConfirmed(TableViewCell& cell)
{
    auto indexPath = indexPathForCell(cell);
    if (!indexPath)
        return;
    auto keep = weak_from_this().lock();
    hideDeleteConfirmation();
    if (auto dataSource = m_dataSource.lock())
        dataSource->commitEditingStyle(*this, TableViewCellEditingStyle::Delete, *indexPath);
}

// Order matters: a pending confirmation is dismissed first, a grip starts a move without
// highlighting, and only then does an ordinary touch highlight its row, and only if selection is
// allowed and the table is not editing.
void TableView::contentTouchDidBegin(View& view)
{
    // A touch anywhere but on the confirmation (or the control that showed it) takes it away.
    if (m_confirmingRow) {
        auto cell = cellForRowAtIndexPath(*m_confirmingRow);
        bool onConfirmation = cell && cell->m_deleteButton
            && (&view == cell->m_deleteButton.get() || view.isDescendantOf(*cell->m_deleteButton)
                || &view == cell->m_editingControl.get());
        if (!onConfirmation)
            hideDeleteConfirmation();
    }
    if (auto grip = rowForReorderGrip(view)) {
        auto dataSource = m_dataSource.lock();
        auto cell = cellForRowAtIndexPath(*grip);
        if (!dataSource || !cell || !dataSource->canMoveRowAtIndexPath(*this, *grip))
            return;
        m_movingRow = grip;
        m_moveStartCentreY = cell->center().y;
        if (auto touch = trackingTouch())
            m_moveGrabY = touch->locationInView(this).y;
        else
            m_moveGrabY = m_moveStartCentreY;
        bringSubviewToFront(*cell);
        return;
    }
    if (!m_allowsSelection || m_editing)
        return;
    if (auto indexPath = rowForContentView(view))
        setHighlightedRow(indexPath);
}

// A scroll or cancel puts a moving row back and removes the highlight.
void TableView::contentTouchWasCancelled(View&)
{
    endMovingRow(false);
    setHighlightedRow(std::nullopt);
}

// A move commits, an editing control handles the tap, and otherwise a tap selects the row
// highlighted when the touch began.
void TableView::contentTouchDidEnd(View& view)
{
    if (m_movingRow) {
        endMovingRow(true);
        return;
    }
    if (editingControlTapped(view))
        return;
    if (!m_highlightedRow)
        return;
    IndexPath tapped = *m_highlightedRow;
    setHighlightedRow(std::nullopt);
    selectRowAsTapped(tapped);
}

// The delegate may redirect or veto the tap through willSelectRowAtIndexPath. The old row is
// deselected, and the delegate told, before the new one is set; tapping the selected row again
// keeps it and reports didSelect again.
void TableView::selectRowAsTapped(const IndexPath& tapped)
{
    auto keep = weak_from_this().lock();
    auto delegate = m_tableDelegate.lock();
    std::optional<IndexPath> target = delegate ? delegate->willSelectRowAtIndexPath(*this, tapped) : tapped;
    if (!target || !isValid(*target))
        return;
    if (m_selectedRow && *m_selectedRow != *target) {
        IndexPath old = *m_selectedRow;
        m_selectedRow.reset();
        if (auto cell = cellForRowAtIndexPath(old))
            cell->setSelected(false, false);
        if (delegate)
            delegate->didDeselectRowAtIndexPath(*this, old);
    }
    m_selectedRow = target;
    if (auto cell = cellForRowAtIndexPath(*target))
        cell->setSelected(true, false);
    if (delegate)
        delegate->didSelectRowAtIndexPath(*this, *target);
}

void TableView::accessoryButtonTapped(TableViewCell& cell)
{
    auto indexPath = indexPathForCell(cell);
    if (!indexPath)
        return;
    if (auto delegate = m_tableDelegate.lock())
        delegate->accessoryButtonTappedForRowWithIndexPath(*this, *indexPath);
}

// Unlike a tap, this tells the delegate nothing. An invalid or empty path clears the selection,
// and a position other than None also scrolls.
void TableView::selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated,
                                     TableViewScrollPosition position)
{
    if (m_selectedRow && m_selectedRow != indexPath) {
        if (auto cell = cellForRowAtIndexPath(*m_selectedRow))
            cell->setSelected(false, animated);
    }
    m_selectedRow = indexPath && isValid(*indexPath) ? indexPath : std::nullopt;
    if (!m_selectedRow)
        return;
    if (auto cell = cellForRowAtIndexPath(*m_selectedRow))
        cell->setSelected(true, animated);
    if (position != TableViewScrollPosition::None)
        scrollToRowAtIndexPath(*m_selectedRow, position, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& indexPath, bool animated)
{
    if (m_selectedRow == indexPath)
        m_selectedRow.reset();
    if (auto cell = cellForRowAtIndexPath(indexPath))
        cell->setSelected(false, animated);
}

// A row move in progress is cancelled and the highlight cleared; cells made later get the editing
// state in makeCell.
void TableView::setEditing(bool editing, bool animated)
{
    if (m_editing == editing)
        return;
    endMovingRow(false);
    m_editing = editing;
    setHighlightedRow(std::nullopt);
    for (auto& [indexPath, cell] : m_visibleCells)
        cell->setEditing(editing, animated);
}

// Top puts the row under the top inset, Middle centres it between the insets, Bottom puts it above
// the bottom inset. Example: bounds height 400, no insets, row midY 600, Middle gives y 400. The
// result is clamped to the offsets the content rests between.
void TableView::scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position, bool animated)
{
    if (!m_loaded)
        reloadData();
    if (!isValid(indexPath))
        return;
    Rect rect = rectForRowAtIndexPath(indexPath);
    if (position == TableViewScrollPosition::None) {
        scrollRectToVisible(rect, animated);
        return;
    }
    const EdgeInsets& inset = contentInset();
    double height = bounds().height();
    double y = rect.minY() - inset.top;
    if (position == TableViewScrollPosition::Middle)
        y = rect.midY() - (height - inset.top - inset.bottom) / 2 - inset.top;
    else if (position == TableViewScrollPosition::Bottom)
        y = rect.maxY() - height + inset.bottom;
    y = std::clamp(y, minimumContentOffset().y, maximumContentOffset().y);
    setContentOffset({contentOffset().x, y}, animated);
}

// Only a table with at least one row takes focus.
bool TableView::canBecomeFocused() const
{
    for (int section = 0; section < numberOfSections(); ++section) {
        if (numberOfRowsInSection(section) > 0)
            return true;
    }
    return false;
}

std::optional<IndexPath> TableView::focusedRow() const
{
    if (!isFocused() || !m_focusedRow || !isValid(*m_focusedRow))
        return std::nullopt;
    return m_focusedRow;
}

Rect TableView::focusRingRect() const
{
    if (auto row = focusedRow())
        return rectForRowAtIndexPath(*row);
    return bounds();
}

// lower_bound finds `from`, or the next row if it no longer exists; steps is added in long and
// clamped, so 1 << 30 reaches either end. Example: five rows, from index 3, steps -10 give index
// 0.
std::optional<IndexPath> TableView::rowAfter(const IndexPath& from, int steps) const
{
    // Every row in order; lists are short enough for a walk.
    std::vector<IndexPath> rows;
    for (int section = 0; section < numberOfSections(); ++section) {
        for (int row = 0; row < numberOfRowsInSection(section); ++row)
            rows.push_back(IndexPath::forRow(row, section));
    }
    if (rows.empty())
        return std::nullopt;
    auto at = std::lower_bound(rows.begin(), rows.end(), from);
    long index = std::clamp(long(at - rows.begin()) + steps, 0L, long(rows.size()) - 1);
    return rows[std::size_t(index)];
}

// Both the old and the new ring areas are redrawn, and the list scrolls just enough to show the
// new row.
void TableView::setFocusedRow(const IndexPath& indexPath)
{
    if (m_focusedRow && isValid(*m_focusedRow))
        setNeedsDisplayInRect(rectForRowAtIndexPath(*m_focusedRow));
    m_focusedRow = indexPath;
    scrollToRowAtIndexPath(indexPath, TableViewScrollPosition::None, false);
    setNeedsDisplayInRect(rectForRowAtIndexPath(indexPath));
}

void TableView::didBecomeFocused(bool backwards)
{
    if (!m_loaded)
        reloadData();
    // The ring starts on the selected row, else on the first (last, coming backwards) row in
    // sight.
    std::optional<IndexPath> start = m_selectedRow && isValid(*m_selectedRow) ? m_selectedRow : std::nullopt;
    if (!start) {
        auto visible = indexPathsForVisibleRows();
        if (!visible.empty())
            start = backwards ? visible.back() : visible.front();
        else
            start = rowAfter({0, 0}, backwards ? 1 << 30 : 0);
    }
    if (start)
        setFocusedRow(*start);
}

bool TableView::keyDown(const KeyEvent& event)
{
    auto current = focusedRow();
    if (!current)
        return false;
    // A page of rows, by the height of the row in the ring.
    int page = std::max(1, int(bounds().height() / std::max(1.0, rectForRowAtIndexPath(*current).height())) - 1);
    std::optional<int> steps;
    if (event.is("Down"))
        steps = 1;
    else if (event.is("Up"))
        steps = -1;
    else if (event.is("Page_Down"))
        steps = page;
    else if (event.is("Page_Up"))
        steps = -page;
    else if (event.is("Home") || event.is("Home", KeyModifierControl))
        steps = -(1 << 30);
    else if (event.is("End") || event.is("End", KeyModifierControl))
        steps = 1 << 30;
    if (steps) {
        auto next = rowAfter(*current, *steps);
        // When rowAfter stays on the same row the list is at an end; at the top it scrolls to the
        // minimum offset. Navigation keys count as handled even when nothing moves.
        if (next && *next != *current)
            setFocusedRow(*next);
        else if (*steps < 0)
            // Above the first row: the list's header (a pull-to-refresh strip) comes into sight.
            setContentOffset({contentOffset().x, minimumContentOffset().y}, true);
        return true;
    }
    // Activation selects the focused row just as a tap would, delegate calls included.
    if (event.isActivation() && m_allowsSelection) {
        selectRowAsTapped(*current);
        return true;
    }
    return false;
}

} // namespace kw
