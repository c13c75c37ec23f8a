#pragma once

#include "platform/ui/containers/ViewController.h"

#include <functional>
#include <memory>
#include <vector>

namespace kw {

class MoreListRows;
class TableView;

// The list under a tab bar's "More" tab: a table with one row per screen that has no slot of its
// own, showing its tab glyph, title and a disclosure chevron, and an "Edit" button that starts
// rearranging the tabs. The tab bar controller fills it and hears which row was tapped.
class MoreListController : public ViewController {
public:
    static constexpr double rowHeight = 44;

    MoreListController();
    ~MoreListController() override;

    void setRows(std::vector<std::weak_ptr<ViewController>> rows);
    std::size_t numberOfRows() const { return m_rows.size(); }
    std::shared_ptr<ViewController> rowAt(std::size_t row) const;
    // Where a row is in the list's view.
    Rect rowRect(std::size_t row) const;
    // The list's view, null until it is loaded.
    std::shared_ptr<TableView> tableView() const;

    void setSelectionHandler(std::function<void(std::size_t row)> handler) { m_selected = std::move(handler); }
    void setEditHandler(std::function<void()> handler) { m_edit = std::move(handler); }
    // Runs as the list comes back on screen (before and after any animation).
    void setAppearHandler(std::function<void()> handler) { m_appear = std::move(handler); }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    friend class MoreListRows;
    void rowTapped(std::size_t row);

    std::vector<std::weak_ptr<ViewController>> m_rows;
    // The table's data source and delegate (the table holds it weakly).
    std::shared_ptr<MoreListRows> m_tableRows;
    std::function<void(std::size_t)> m_selected;
    std::function<void()> m_edit;
    std::function<void()> m_appear;
};

} // namespace kw
