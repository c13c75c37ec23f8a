// Reference pictures of a small sample screen: a tab bar holding a navigation stack with a list,
// a panel of controls, and an alert over the list. They catch drawing regressions that the
// behaviour tests cannot see. Each is compared with its PNG in tests/fixtures/ui within a small
// tolerance (text antialiasing may differ by a shade between library builds); on a mismatch the
// picture drawn and a difference map are written next to the test's working folder.
//
// scripts/update-reference-images draws them again (KW_UPDATE_REFERENCE_IMAGES=1); look at every
// picture before committing it.
#include "support/Screen.h"

#include "platform/foundation/FileSystem.h"
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/containers/BarButtonItem.h"
#include "platform/ui/containers/NavigationController.h"
#include "platform/ui/containers/TabBarController.h"
#include "platform/ui/containers/Toolbar.h"
#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/controls/ProgressView.h"
#include "platform/ui/controls/SegmentedControl.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/drawing/Image.h"
#include "platform/ui/drawing/ImageCanvas.h"
#include "platform/ui/lists/TableView.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace kw {
namespace {

// KW_FIXTURES_DIR comes from the build. Comparisons read from its ui subfolder, and update mode
// writes there.
const std::filesystem::path referenceFolder = std::filesystem::path(KW_FIXTURES_DIR) / "ui";

// A tab glyph: a filled shape on transparency, as bundles ship them.
std::shared_ptr<const Image> glyph(int shape)
{
    ImageCanvas canvas({30, 30});
    Path path;
    // Shape 0 is a circle, 1 a rounded rectangle and any other value a triangle with its point at
    // the top centre.
    if (shape == 0)
        path.addEllipse({3, 3, 24, 24});
    else if (shape == 1)
        path.addRoundedRect({4, 6, 22, 18}, 3);
    else
        path.moveTo({15, 3}).lineTo({27, 27}).lineTo({3, 27}).close();
    canvas.context().fillPath(path, Colour::black());
    return canvas.takeImage();
}

std::shared_ptr<const Image> thumbnail(int seed)
{
    ImageCanvas canvas({40, 40});
    // A diagonal gradient whose top-left colour depends on seed, so the thumbnails of different
    // rows differ.
    canvas.context().fillLinearGradient({0, 0, 40, 40}, {0, 0}, {40, 40},
                                        {{0, Colour::rgb255(40 + 50 * seed, 90, 160)}, {1, Colour::rgb255(230, 200, 60)}});
    return canvas.takeImage();
}

// Serves as its own table data source and delegate.
class Headlines : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    std::shared_ptr<TableView> table;

    void viewDidLoad() override
    {
        // Built in viewDidLoad from the view's bounds at that time. The flexible mask makes it
        // follow the view once its container resizes it.
        table = std::make_shared<TableView>(view()->bounds());
        table->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        table->setRowHeight(60);
        // shared_from_this needs the controller to be owned by a shared_ptr already, which
        // Sample's make_shared ensures. The cast reaches the Headlines type so it converts to the
        // data source and delegate bases.
        table->setDataSource(std::static_pointer_cast<Headlines>(shared_from_this()));
        table->setDelegate(std::static_pointer_cast<Headlines>(shared_from_this()));
        view()->addSubview(table);
    }
    // Must not exceed six: cellForRowAtIndexPath indexes the titles array by row without a check.
    int numberOfRowsInSection(TableView&, int) override { return 6; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) override
    {
        static const char* titles[] = {"Harbour plan approved", "Festival moves to the river",
                                       "New library opens its doors", "Election night: the results",
                                       "Bridge closed for repairs", "School garden wins a prize"};
        // A reused "row" cell is taken if there is one; every field is set below either way, so a
        // reused cell shows this row's content.
        auto cell = tableView.dequeueReusableCellWithIdentifier("row");
        if (!cell)
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, "row");
        cell->textLabel()->setText(titles[indexPath.row]);
        cell->detailTextLabel()->setText("Mon, 07 Mar 2011 21:0" + std::to_string(indexPath.row) + " GMT");
        cell->imageView()->setImage(thumbnail(indexPath.row));
        // Only row 2 gets the detail disclosure button, so one picture shows both accessory kinds.
        cell->setAccessoryType(indexPath.row == 2 ? TableViewCellAccessoryType::DetailDisclosureButton
                                                  : TableViewCellAccessoryType::DisclosureIndicator);
        return cell;
    }
};

class ControlPanel : public ViewController {
public:
    void viewDidLoad() override
    {
        // A light grey background, so the white text fields and controls stand out in the picture.
        view()->setBackgroundColour(Colour::white(0.94));
        auto title = std::make_shared<Label>(Rect{20, 12, 280, 24});
        title->setText("Send a message");
        title->setFont(Font::boldSystemFont(17));
        view()->addSubview(title);

        // Fixed frames laid out for a view 320 points wide.
        auto name = std::make_shared<TextField>(Rect{20, 44, 280, 31});
        name->setBorderStyle(TextBorderStyle::RoundedRect);
        name->setPlaceholder("Your name");
        view()->addSubview(name);
        // One field shows its placeholder and this one shows text, so both states are drawn.
        auto email = std::make_shared<TextField>(Rect{20, 83, 280, 31});
        email->setBorderStyle(TextBorderStyle::RoundedRect);
        email->setText("reader@example.org");
        view()->addSubview(email);

        auto segments = std::make_shared<SegmentedControl>(std::vector<std::string>{"Day", "Week", "Month"});
        segments->setFrame({20, 126, 280, 36});
        // Index 1 selects the middle segment, so the picture shows selected and unselected
        // segments side by side.
        segments->setSelectedSegmentIndex(1);
        view()->addSubview(segments);

        auto send = Button::buttonWithType(ButtonType::RoundedRect);
        send->setTitle("Send");
        send->setFrame({20, 176, 130, 37});
        view()->addSubview(send);
        auto info = Button::buttonWithType(ButtonType::DetailDisclosure);
        info->setFrame({170, 179, 29, 31});
        view()->addSubview(info);

        auto progress = std::make_shared<ProgressView>(Rect{20, 232, 280, 9});
        progress->setProgress(0.4);
        view()->addSubview(progress);

        // Placed along the bottom of the view's height at load time. The flexible width and top
        // margin keep it at the bottom when the view is resized later.
        auto toolbar = std::make_shared<Toolbar>(Rect{0, view()->bounds().height() - 44, 320, 44});
        toolbar->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleTopMargin);
        // The items are kept in m_items as well as handed to the toolbar.
        m_items = {BarButtonItem::withSystemItem(BarButtonSystemItem::Action),
                   BarButtonItem::withSystemItem(BarButtonSystemItem::FlexibleSpace),
                   BarButtonItem::withTitle("Close", BarButtonItemStyle::Bordered),
                   BarButtonItem::withSystemItem(BarButtonSystemItem::Refresh)};
        toolbar->setItems(m_items, false);
        view()->addSubview(toolbar);
    }

private:
    std::vector<std::shared_ptr<BarButtonItem>> m_items;
};

struct Sample {
    std::shared_ptr<TabBarController> tabs = std::make_shared<TabBarController>();
    std::shared_ptr<Headlines> headlines = std::make_shared<Headlines>();
    std::shared_ptr<ControlPanel> panel = std::make_shared<ControlPanel>();
    std::shared_ptr<BarButtonItem> refresh = BarButtonItem::withSystemItem(BarButtonSystemItem::Refresh);

    explicit Sample(HeadlessScreen& screen)
    {
        headlines->setTitle("Headlines");
        // Appears in the bar of the news navigation stack that holds headlines.
        headlines->navigationItem().setRightBarButtonItem(refresh);
        panel->setTitle("Contact");
        auto third = std::make_shared<ViewController>();
        third->setTitle("Places");
        third->tabBarItem().setImage(glyph(2));
        // As the app does: each module's stack carries the tab item.
        auto news = std::make_shared<NavigationController>(headlines);
        news->tabBarItem().setTitle("News");
        news->tabBarItem().setImage(glyph(0));
        auto contact = std::make_shared<NavigationController>(panel);
        contact->tabBarItem().setTitle("Contact");
        contact->tabBarItem().setImage(glyph(1));
        // This order fixes the tab indices: news 0, contact 1, third 2; the control panel test
        // selects 1.
        tabs->setViewControllers({news, contact, third});
        screen.window()->setRootViewController(tabs);
        // Settled so the tab bar, stacks and table are laid out before any picture is taken.
        screen.settle();
    }
};

class ReferenceImage : public ::testing::Test {
protected:
    test::Screen screen;

    // Compares the screen with the reference picture, or writes it when updating.
    void expectMatches(const std::string& name, double scale)
    {
        // The canvas is kept beside its image because update mode and a mismatch both write its
        // PNG.
        auto canvas = screen->render(scale);
        auto drawn = canvas->takeImage();
        auto path = referenceFolder / (name + ".png");
        // Only the variable's presence is checked, so any value switches to writing pictures
        // instead of comparing.
        if (std::getenv("KW_UPDATE_REFERENCE_IMAGES")) {
            std::filesystem::create_directories(referenceFolder);
            // This ASSERT returns from expectMatches only, so a test with two pictures still
            // writes the second.
            ASSERT_TRUE(writeFileAtomically(path, *canvas->pngData()).ok());
            return;
        }
        auto reference = Image::imageWithContentsOfFile(path);
        ASSERT_TRUE(reference) << path << " is missing: run scripts/update-reference-images";
        // Sizes must match before the loop, which walks both buffers with one index.
        ASSERT_EQ(reference->width(), drawn->width());
        ASSERT_EQ(reference->height(), drawn->height());
        auto expected = reference->rgbaPixels();
        auto actual = drawn->rgbaPixels();
        // A shade of antialiasing may differ; a moved or recoloured element differs by far more.
        constexpr int tolerance = 8;
        std::size_t different = 0;
        std::vector<std::uint8_t> map(actual.size(), 255);
        // Steps four bytes, one RGBA pixel, at a time and keeps the largest channel difference.
        for (std::size_t i = 0; i < actual.size(); i += 4) {
            int worst = 0;
            for (int c = 0; c < 4; ++c)
                worst = std::max(worst, std::abs(int(actual[i + c]) - int(expected[i + c])));
            // E.g. a channel at 200 against 195 differs by 5 and passes; against 180 it differs by
            // 20 and counts.
            if (worst > tolerance) {
                ++different;
                // The map starts opaque white; each straying pixel turns red, with its alpha left
                // at 255.
                map[i] = 255, map[i + 1] = 0, map[i + 2] = 0;
            }
        }
        // At most one pixel in a thousand may stray beyond the tolerance.
        std::size_t allowed = actual.size() / 4 / 1000;
        // Integer division: a 100 by 100 picture allows 10 pixels, and one under 1000 pixels
        // allows none.
        if (different > allowed) {
            // Written under the system temp directory; a later mismatch of the same name
            // overwrites the files.
            auto folder = std::filesystem::temp_directory_path() / "kitewing-reference-mismatch";
            std::filesystem::create_directories(folder);
            (void)writeFileAtomically(folder / (name + ".drawn.png"), *canvas->pngData());
            // The difference map is written only if building the image succeeded. Write results
            // are ignored so they cannot mask the failure reported below.
            if (auto diff = Image::imageWithRGBAPixels(drawn->width(), drawn->height(), map))
                (void)writeFileAtomically(folder / (name + ".diff.png"), *diff->pngRepresentation());
            // Non-fatal, so the remaining pictures of the test are still compared.
            ADD_FAILURE() << name << ": " << different << " pixels differ (allowed " << allowed << "); see " << folder;
        }
    }
};

TEST_F(ReferenceImage, ListInANavigationStackInATab)
{
    Sample sample(*screen);
    // Selected without animation, so the highlight is fully drawn in the picture.
    sample.headlines->table->selectRowAtIndexPath(IndexPath{0, 1}, false);
    expectMatches("list", 1);
    // The same screen drawn at scale 2, compared with its own file.
    expectMatches("list@2x", 2);
}

TEST_F(ReferenceImage, ControlPanel)
{
    Sample sample(*screen);
    // Switches to the contact stack; the settle lets the switch and layout complete before
    // drawing.
    sample.tabs->setSelectedIndex(1);
    screen->settle();
    expectMatches("controls@2x", 2);
}

TEST_F(ReferenceImage, AlertOverTheList)
{
    Sample sample(*screen);
    AlertView::create("No Network Connection", "Please check your connection and try again.", {}, "OK", {"Retry"})->show();
    // Lets the alert's appearance run its course on the screen's clock before the picture is
    // taken.
    screen->wait(1);
    expectMatches("alert", 1);
}

} // namespace
} // namespace kw
