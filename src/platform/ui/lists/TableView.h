#pragma once

#include "platform/ui/lists/IndexPath.h"
#include "platform/ui/lists/ScrollView.h"
#include "platform/ui/lists/TableViewCell.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kw {

class TableView;

// Where the rows come from.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;

    virtual int numberOfSectionsInTableView(TableView&) { return 1; }
    virtual int numberOfRowsInSection(TableView&, int section) = 0;
    // A cell for the row, from dequeueReusableCellWithIdentifier when the list has one.
    virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath&) = 0;
    // An empty title means no header.
    virtual std::string titleForHeaderInSection(TableView&, int /*section*/) { return {}; }
    virtual bool canEditRowAtIndexPath(TableView&, const IndexPath&) { return true; }
    virtual void commitEditingStyle(TableView&, TableViewCellEditingStyle, const IndexPath&) { }
    virtual bool canMoveRowAtIndexPath(TableView&, const IndexPath&) { return false; }
    virtual void moveRowAtIndexPath(TableView&, const IndexPath& /*from*/, const IndexPath& /*to*/) { }
};

// What the list tells its screen, besides the scrolling. Every method is optional.
class TableViewDelegate : public ScrollViewDelegate {
public:
    // None: the list's rowHeight.
    virtual std::optional<double> heightForRowAtIndexPath(TableView&, const IndexPath&) { return std::nullopt; }
    // The row to select instead, or none to select nothing.
    virtual std::optional<IndexPath> willSelectRowAtIndexPath(TableView&, const IndexPath& indexPath) { return indexPath; }
    virtual void didSelectRowAtIndexPath(TableView&, const IndexPath&) { }
    virtual void didDeselectRowAtIndexPath(TableView&, const IndexPath&) { }
    virtual void accessoryButtonTappedForRowWithIndexPath(TableView&, const IndexPath&) { }
    virtual std::string titleForDeleteConfirmationButtonForRowAtIndexPath(TableView&, const IndexPath&) { return "Delete"; }
    virtual TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView&, const IndexPath&)
    {
        return TableViewCellEditingStyle::Delete;
    }
    virtual void willDisplayCell(TableView&, TableViewCell&, const IndexPath&) { }
};

enum class TableViewStyle {
    Plain,
    // Sections as inset blocks on a gray background.
    Grouped,
};

enum class TableViewScrollPosition {
    None,
    Top,
    Middle,
    Bottom,
};

// A scrolling list of rows in sections. Only the rows on screen have cells: rows scrolled off give
// their cells back for reuse, so a list of thousands costs what fits on screen. A finger resting
// on a row highlights it after a moment (a finger that moves on scrolls instead); lifting it
// selects the row and tells the delegate. Optional views sit above the first row and below the
// last; the screen may put views of its own above the content (at negative y) too.
class TableView : public ScrollView {
public:
    explicit TableView(const Rect& frame = {}, TableViewStyle style = TableViewStyle::Plain);
    ~TableView() override;

    static constexpr double defaultRowHeight = 44;
    // How long a finger rests before its row lights up.
    static constexpr double highlightDelay = 0.1;

    TableViewStyle style() const { return m_style; }

    std::weak_ptr<TableViewDataSource> dataSource() const { return m_dataSource; }
    void setDataSource(std::weak_ptr<TableViewDataSource> dataSource);
    std::weak_ptr<TableViewDelegate> delegate() const { return m_tableDelegate; }
    void setDelegate(std::weak_ptr<TableViewDelegate> delegate);

    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double height);
    double sectionHeaderHeight() const { return m_sectionHeaderHeight; }
    void setSectionHeaderHeight(double height);
    // None: no lines between rows.
    const std::optional<Colour>& separatorColour() const { return m_separatorColour; }
    void setSeparatorColour(std::optional<Colour> colour);

    const std::shared_ptr<View>& tableHeaderView() const { return m_tableHeaderView; }
    void setTableHeaderView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& tableFooterView() const { return m_tableFooterView; }
    void setTableFooterView(std::shared_ptr<View> view);

    // Asks the data source again for everything.
    void reloadData();
    // Asks again for these rows' cells (and every row's height); other rows keep theirs.
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths);

    // A cell put aside under `identifier`, prepared for reuse, or null.
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);

    int numberOfSections() const { return int(m_sections.size()); }
    int numberOfRowsInSection(int section) const;
    // The cell showing the row, or null when the row is off screen.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& indexPath) const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
    // Content coordinates.
    std::optional<IndexPath> indexPathForRowAtPoint(Point point) const;
    Rect rectForRowAtIndexPath(const IndexPath& indexPath) const;
    // Top to bottom.
    std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;

    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool allows) { m_allowsSelection = allows; }
    const std::optional<IndexPath>& indexPathForSelectedRow() const { return m_selectedRow; }
    // Selects without telling the delegate, scrolling the row to `position`.
    void selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated,
                              TableViewScrollPosition position = TableViewScrollPosition::None);
    // Animated, the selection fades over 0.3 s.
    void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated);

    bool isEditing() const { return m_editing; }
    void setEditing(bool editing, bool animated = false);

    void scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position, bool animated);

    // From the keyboard the list is one stop of Tab, ringing one row: Up and Down, Home and End
    // move the ring (the list scrolling to keep it in sight), Return or space select the row as
    // a tap does.
    bool canBecomeFocused() const override;
    Rect focusRingRect() const override;
    void didBecomeFocused(bool backwards) override;
    bool keyDown(const KeyEvent& event) override;
    // The ringed row; null when the list does not have the focus.
    std::optional<IndexPath> focusedRow() const;

protected:
    void layoutSubviews() override;
    void drawRect(GraphicsContext& context, const Rect& dirty) override;
    void boundsSizeDidChange(Size oldSize) override;
    void contentOffsetDidChange() override;
    void contentTouchDidBegin(View& view) override;
    void contentTouchWasCancelled(View& view) override;
    void contentTouchDidMove(View& view, const Touch& touch) override;
    void contentTouchDidEnd(View& view) override;
    bool touchShouldBeginScrolling(View& view) override;

private:
    friend class TableViewCell;

    struct Section {
        double top = 0;
        double headerHeight = 0;
        std::string title;
        // Each row's top, and one more entry: the bottom of the last row.
        std::vector<double> rowEdges;
        double bottom = 0;
    };

    void accessoryButtonTapped(TableViewCell& cell);
    void deleteConfirmed(TableViewCell& cell);
    TableViewCellEditingStyle editingStyleFor(const IndexPath& indexPath);
    // A tap on an editing row's round control: shows the delete confirmation, or inserts.
    bool editingControlTapped(View& view);
    void hideDeleteConfirmation();
    void computeGeometry();
    void tile();
    void placeCell(TableViewCell& cell, const IndexPath& indexPath);
    std::shared_ptr<TableViewCell> makeCell(const IndexPath& indexPath);
    void enqueue(const std::shared_ptr<TableViewCell>& cell);
    void placeHeaderAndFooter();
    void tileSectionHeaders(const Rect& visible);
    std::optional<IndexPath> rowForContentView(View& view) const;
    void setHighlightedRow(const std::optional<IndexPath>& indexPath);
    // Selects the row as a finger lifted on it does, asking the delegate first.
    void selectRowAsTapped(const IndexPath& tapped);
    void setFocusedRow(const IndexPath& indexPath);
    // The row `steps` rows on (back when negative), across sections, kept inside the list.
    std::optional<IndexPath> rowAfter(const IndexPath& from, int steps) const;
    // The row whose reorder grip is `view`, while editing.
    std::optional<IndexPath> rowForReorderGrip(View& view) const;
    void endMovingRow(bool commit);
    bool isValid(const IndexPath& indexPath) const;
    double horizontalInset() const { return m_style == TableViewStyle::Grouped ? 10 : 0; }

    TableViewStyle m_style = TableViewStyle::Plain;
    std::weak_ptr<TableViewDataSource> m_dataSource;
    std::weak_ptr<TableViewDelegate> m_tableDelegate;
    double m_rowHeight = defaultRowHeight;
    double m_sectionHeaderHeight = 22;
    std::optional<Colour> m_separatorColour = Colour::white(0.86);
    std::shared_ptr<View> m_tableHeaderView;
    std::shared_ptr<View> m_tableFooterView;

    bool m_loaded = false;
    bool m_tiling = false;
    std::vector<Section> m_sections;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> m_visibleCells;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> m_reusePool;
    std::map<int, std::shared_ptr<View>> m_sectionHeaderViews;

    bool m_allowsSelection = true;
    std::optional<IndexPath> m_focusedRow;
    std::optional<IndexPath> m_selectedRow;
    std::optional<IndexPath> m_highlightedRow;
    bool m_editing = false;
    // A row being dragged by its grip: where it was and where the finger took hold.
    std::optional<IndexPath> m_confirmingRow;
    std::optional<IndexPath> m_movingRow;
    double m_moveGrabY = 0;
    double m_moveStartCentreY = 0;
};

} // namespace kw
