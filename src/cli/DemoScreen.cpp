/*
 * Builds the screen shown by `kitewing run` without a bundle: a tab bar with two tabs, each inside
 * its own navigation stack. One tab lists 50 rows, and selecting a row pushes a detail screen for
 * it; the other echoes a text field's contents into a label when its button is tapped. Every
 * screen derives from TurningController and so accepts every orientation, and the controls use
 * flexible widths so their margins hold when the device turns.
 */
#include "cli/DemoScreen.h"

#include "platform/ui/containers/NavigationController.h"
#include "platform/ui/containers/TabBarController.h"
#include "platform/ui/containers/ViewController.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/lists/TableViewCell.h"

#include <string>

namespace kw {

namespace {

// Returning true for every orientation lets each screen turn with the device.
class TurningController : public ViewController {
public:
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation) const override { return true; }
};

class RowDetail : public TurningController {
public:
    // `row` is the zero-based index from the table, so row 0 gets the title "Row 1".
    explicit RowDetail(int row)
        : m_row(row)
    {
        setTitle("Row " + std::to_string(row + 1));
    }

    void viewDidLoad() override
    {
        view()->setBackgroundColour(Colour::white());
        // A width of the bounds minus 40 leaves a 20-point margin on each side. The flexible width
        // keeps those margins after a rotation.
        auto label = std::make_shared<Label>(Rect{20, 20, view()->bounds().width() - 40, 60});
        label->setAutoresizingMask(AutoresizingFlexibleWidth);
        label->setNumberOfLines(2);
        label->setText("This is row " + std::to_string(m_row + 1) + " of 50.\nGo back with the button above.");
        view()->addSubview(label);
    }

private:
    int m_row;
};

class RowList : public TurningController, public TableViewDataSource, public TableViewDelegate {
public:
    RowList() { setTitle("Rows"); }

    void viewDidLoad() override
    {
        m_table = std::make_shared<TableView>(view()->bounds());
        m_table->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        // shared_from_this only works because the RowList is already held by a shared_ptr, made in
        // makeDemoScreen. The table is given that shared pointer as both its data source and its
        // delegate.
        auto self = std::static_pointer_cast<RowList>(shared_from_this());
        m_table->setDataSource(self);
        m_table->setDelegate(self);
        view()->addSubview(m_table);
    }

    // The count is fixed at 50, which matches the "of 50" text shown in RowDetail.
    int numberOfRowsInSection(TableView&, int) override { return 50; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, const IndexPath& indexPath) override
    {
        // Cells are recycled under the identifier "row". A new cell is made with the same
        // identifier only when none is free to reuse.
        auto cell = table.dequeueReusableCellWithIdentifier("row");
        if (!cell)
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "row");
        cell->textLabel()->setText("Row " + std::to_string(indexPath.row + 1));
        cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
        return cell;
    }
    void didSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath) override
    {
        // Deselecting the row at once keeps it from staying highlighted when the user comes back
        // from the detail screen.
        table.deselectRowAtIndexPath(indexPath, true);
        // If the list is not inside a navigation stack, selecting a row pushes nothing.
        if (auto* navigation = navigationController())
            navigation->pushViewController(std::make_shared<RowDetail>(indexPath.row), true);
    }

private:
    std::shared_ptr<TableView> m_table;
};

class EchoPage : public TurningController {
public:
    EchoPage() { setTitle("Echo"); }

    void viewDidLoad() override
    {
        view()->setBackgroundColour(Colour::white(0.94));
        double width = view()->bounds().width() - 40;
        m_field = std::make_shared<TextField>(Rect{20, 20, width, 31});
        m_field->setAutoresizingMask(AutoresizingFlexibleWidth);
        m_field->setBorderStyle(TextBorderStyle::RoundedRect);
        m_field->setPlaceholder("Type something");
        view()->addSubview(m_field);

        auto button = Button::buttonWithType(ButtonType::RoundedRect);
        button->setTitle("Echo");
        button->setFrame({20, 64, 120, 37});
        view()->addSubview(button);

        m_echo = std::make_shared<Label>(Rect{20, 114, width, 44});
        m_echo->setAutoresizingMask(AutoresizingFlexibleWidth);
        m_echo->setNumberOfLines(2);
        m_echo->setText("Nothing typed yet");
        view()->addSubview(m_echo);

        // The controls hold their actions; the page holds them: no cycle through `this`.
        button->addTarget(ControlEventTouchUpInside, [this](Control&) { echo(); });
    }

private:
    // An empty field puts the label back to its starting text instead of showing "You typed: "
    // with nothing after it.
    void echo() { m_echo->setText(m_field->text().empty() ? std::string("Nothing typed yet") : "You typed: " + m_field->text()); }

    std::shared_ptr<TextField> m_field;
    std::shared_ptr<Label> m_echo;
};

} // namespace

std::shared_ptr<ViewController> makeDemoScreen()
{
    // The tab titles are set on the navigation controllers, because they, not the pages inside
    // them, are the tab bar's view controllers.
    auto rows = std::make_shared<NavigationController>(std::make_shared<RowList>());
    rows->tabBarItem().setTitle("Rows");
    auto echo = std::make_shared<NavigationController>(std::make_shared<EchoPage>());
    echo->tabBarItem().setTitle("Echo");
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({rows, echo});
    return tabs;
}

} // namespace kw
