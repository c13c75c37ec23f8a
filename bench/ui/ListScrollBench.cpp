// Scrolling a feed-like list frame by frame at scale 2: the view toolkit (a table with reusable
// cells of labels and an image view, drawn through the window's dirty area) beside the floor, the
// same rows drawn straight with Cairo and Pango from material prepared once (text layouts,
// thumbnails at the canvas's pixel size), without a view tree. Both draw onto a 640 x 960 canvas;
// a frame moves the list 3 points.
#include "FeedScreenScroll.h"
#include "ListRows.h"

#include "platform/device/Reachability.h"
#include "platform/foundation/FileSystem.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/headless/HeadlessScreen.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/drawing/FontSystem.h"
#include "platform/ui/drawing/ImageCanvas.h"
#include "platform/ui/lists/TableView.h"
#include "screens/feed/VarietyView.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <cstdlib>
#include <filesystem>
#include <pango/pangocairo.h>

namespace kw::bench {
namespace {

constexpr int rowCount = 100;
constexpr double scale = 2;
constexpr double step = 3;
const Rect listFrame{0, 20, 320, 460};

const std::vector<ListRow>& rows()
{
    static const auto made = makeListRows(rowCount);
    return made;
}

// A feed row: title (bold 15, up to two lines), a two-line summary, the date and the thumbnail.
class RowCell : public TableViewCell {
public:
    RowCell()
        : TableViewCell(TableViewCellStyle::Default, "row")
    {
        m_title->setFont(Font::boldSystemFont(15));
        m_title->setNumberOfLines(2);
        m_title->setLineBreakMode(LineBreakMode::TailTruncation);
        m_summary->setFont(Font::fontWithName("GeezaPro", 11));
        m_summary->setTextColour(Colour::gray());
        m_summary->setNumberOfLines(2);
        m_summary->setLineBreakMode(LineBreakMode::TailTruncation);
        m_date->setFont(Font::systemFont(9));
        m_date->setTextColour(Colour::lightGray());
        m_thumbnail->setContentMode(ContentMode::Center);
        for (const auto& view : std::initializer_list<std::shared_ptr<View>>{m_thumbnail, m_title, m_summary, m_date})
            contentView()->addSubview(view);
    }

    void show(const ListRow& row)
    {
        m_thumbnail->setImage(row.thumbnail);
        m_thumbnail->setFrame({5, 10, thumbnailBox, thumbnailBox});
        m_title->setText(row.title);
        m_title->setFrame({85, 5, 200, 38});
        m_summary->setText(row.summary);
        m_summary->setFrame({85, 42, 200, 30});
        m_date->setText(row.date);
        m_date->setFrame({85, rowHeight - 15, 200, 12});
    }

private:
    std::shared_ptr<Label> m_title = std::make_shared<Label>();
    std::shared_ptr<Label> m_summary = std::make_shared<Label>();
    std::shared_ptr<Label> m_date = std::make_shared<Label>();
    std::shared_ptr<ImageView> m_thumbnail = std::make_shared<ImageView>();
};

class Rows : public TableViewDataSource {
public:
    int numberOfRowsInSection(TableView&, int) override { return rowCount; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, const IndexPath& indexPath) override
    {
        auto cell = std::dynamic_pointer_cast<RowCell>(table.dequeueReusableCellWithIdentifier("row"));
        if (!cell)
            cell = std::make_shared<RowCell>();
        cell->show(rows()[std::size_t(indexPath.row)]);
        return cell;
    }
};

// The toolkit: a table in the window; each frame scrolls it and redraws what changed.
struct ToolkitList {
    HeadlessScreen screen;
    std::shared_ptr<Rows> source = std::make_shared<Rows>();
    std::shared_ptr<TableView> table = std::make_shared<TableView>(listFrame);
    ImageCanvas canvas{{320, 480}, scale};
    double offset = 0;

    ToolkitList()
    {
        table->setRowHeight(rowHeight);
        table->setBackgroundColour(Colour::white());
        table->setDataSource(source);
        screen.window()->addSubview(table);
        table->reloadData();
        screen.displayIfNeeded(canvas);
    }

    void frame()
    {
        offset += step;
        if (offset > rowCount * rowHeight - listFrame.height())
            offset = 0;
        table->setContentOffset({0, offset});
        screen.displayIfNeeded(canvas);
    }
};

// The floor: the least work that repaints the same pixels of the scrolled list every frame. No view
// tree; each row's text is laid out once and its thumbnail made once at the canvas's pixel size
// (the same doubled pixels the toolkit keeps), so a frame only fills the background, copies the
// pictures and draws the glyphs of the rows in view.
struct StraightList {
    struct Row {
        PangoLayout* title;
        PangoLayout* summary;
        PangoLayout* date;
        cairo_surface_t* thumbnail; // at the canvas's scale
        const ListRow* source;
    };
    std::vector<Row> laidOut;
    ImageCanvas canvas{{320, 480}, scale};
    double offset = 0;
    // What a feed tab's row adds to the list's: its background picture instead of a white fill,
    // and the disclosure chevron, each at the canvas's pixel size (made once).
    cairo_surface_t* rowBackground = nullptr;
    cairo_surface_t* chevron = nullptr;

    static PangoLayout* layout(const std::string& text, const Font& font, int lines)
    {
        PangoLayout* l = pango_layout_new(fonts::context());
        pango_layout_set_font_description(l, fonts::description(font));
        pango_layout_set_text(l, text.data(), int(text.size()));
        pango_layout_set_width(l, 200 * PANGO_SCALE);
        pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
        if (lines > 0) {
            pango_layout_set_height(l, -lines);
            pango_layout_set_ellipsize(l, PANGO_ELLIPSIZE_END);
        }
        return l;
    }

    explicit StraightList(bool feedRows = false)
    {
        if (feedRows) {
            if (auto background = Image::imageNamed(VarietyView::backgroundImageName))
                rowBackground = background->cairoSurfaceDoubled();
            chevron = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(9 * scale), int(13 * scale));
            cairo_t* glyph = cairo_create(chevron);
            cairo_scale(glyph, scale, scale);
            cairo_move_to(glyph, 1.5, 1.5);
            cairo_line_to(glyph, 7, 6.5);
            cairo_line_to(glyph, 1.5, 11.5);
            cairo_set_source_rgb(glyph, 0.55, 0.55, 0.55);
            cairo_set_line_width(glyph, 2.5);
            cairo_stroke(glyph);
            cairo_destroy(glyph);
        }
        for (const auto& row : rows())
            laidOut.push_back({layout(row.title, Font::boldSystemFont(15), 2), layout(row.summary, Font::fontWithName("GeezaPro", 11), 2),
                               layout(row.date, Font::systemFont(9), 1), row.thumbnail->cairoSurfaceDoubled(), &row});
    }
    ~StraightList()
    {
        if (chevron)
            cairo_surface_destroy(chevron);
        for (auto& row : laidOut) {
            g_object_unref(row.title);
            g_object_unref(row.summary);
            g_object_unref(row.date);
        }
    }

    void frame()
    {
        offset += step;
        if (offset > rowCount * rowHeight - listFrame.height())
            offset = 0;
        cairo_t* cr = canvas.context().cairo();
        cairo_save(cr);
        cairo_rectangle(cr, listFrame.x(), listFrame.y(), listFrame.width(), listFrame.height());
        cairo_clip(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        int first = int(offset / rowHeight);
        int last = std::min(rowCount - 1, int((offset + listFrame.height()) / rowHeight));
        for (int i = first; i <= last; ++i) {
            const Row& row = laidOut[std::size_t(i)];
            double top = listFrame.y() + i * rowHeight - offset;
            if (rowBackground) {
                cairo_save(cr);
                cairo_translate(cr, 0, top);
                cairo_scale(cr, 1 / scale, 1 / scale);
                cairo_set_source_surface(cr, rowBackground, 0, 0);
                cairo_paint(cr);
                cairo_restore(cr);
            }
            const Image& thumbnail = *row.source->thumbnail;
            double x = 5 + (thumbnailBox - thumbnail.width()) / 2;
            double y = top + 10 + (thumbnailBox - thumbnail.height()) / 2;
            // Already at the canvas's pixel size (made once), so a frame copies it, unscaled.
            cairo_save(cr);
            cairo_translate(cr, x, y);
            cairo_scale(cr, 1 / scale, 1 / scale);
            cairo_set_source_surface(cr, row.thumbnail, 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_move_to(cr, 85, top + 5);
            pango_cairo_show_layout(cr, row.title);
            cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
            cairo_move_to(cr, 85, top + 42);
            pango_cairo_show_layout(cr, row.summary);
            cairo_set_source_rgb(cr, 2.0 / 3, 2.0 / 3, 2.0 / 3);
            cairo_move_to(cr, 85, top + rowHeight - 15);
            pango_cairo_show_layout(cr, row.date);
            if (chevron) {
                cairo_save(cr);
                cairo_translate(cr, 296, top + (rowHeight - 13) / 2);
                cairo_scale(cr, 1 / scale, 1 / scale);
                cairo_set_source_surface(cr, chevron, 0, 0);
                cairo_paint(cr);
                cairo_restore(cr);
            }
            cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
            cairo_rectangle(cr, 0, top + rowHeight - 1, 320, 1);
            cairo_fill(cr);
        }
        cairo_restore(cr);
    }
};

// With KW_BENCH_PNG_DIR set, each list leaves its last frame there, to compare by eye that both
// draw the same rows.
void keepLastFrame(const ImageCanvas& canvas, const char* name)
{
    const char* folder = std::getenv("KW_BENCH_PNG_DIR");
    if (!folder)
        return;
    if (auto png = canvas.pngData())
        (void)writeFileAtomically(std::filesystem::path(folder) / name, *png);
}

void scrollToolkit(benchmark::State& state)
{
    ToolkitList list;
    for (auto _ : state)
        list.frame();
    state.SetItemsProcessed(state.iterations());
    keepLastFrame(list.canvas, "toolkit.png");
}

void scrollStraight(benchmark::State& state)
{
    StraightList list(state.range(0) != 0);
    for (auto _ : state)
        list.frame();
    state.SetItemsProcessed(state.iterations());
    keepLastFrame(list.canvas, state.range(0) ? "straight-feed-rows.png" : "straight.png");
}

// A frame in which nothing changed: the window has nothing to draw.
void unchangedFrame(benchmark::State& state)
{
    ToolkitList list;
    list.frame();
    for (auto _ : state)
        benchmark::DoNotOptimize(list.screen.displayIfNeeded(list.canvas));
    state.SetItemsProcessed(state.iterations());
}

} // namespace
} // namespace kw::bench

int main(int argc, char** argv)
{
    kw::useFontConfiguration(KW_FONT_CONFIGURATION);
    // Offline: the feed tab shows its archive and fetches nothing.
    kw::Platform::install(std::make_shared<kw::HeadlessPlatform>(
        kw::HeadlessRunLoop::ClockMode::Manual,
        std::make_shared<kw::FixedReachability>(kw::NetworkStatus::NotReachable, kw::NetworkStatus::NotReachable)));
    benchmark::RegisterBenchmark("ListScroll/toolkit_frame", kw::bench::scrollToolkit)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ListScroll/straight_cairo_pango_frame", kw::bench::scrollStraight)->Arg(0)->Unit(benchmark::kMicrosecond);
    // The floor of the feed tab below: the same list with a feed row's background and chevron.
    benchmark::RegisterBenchmark("ListScroll/straight_feed_rows_frame", kw::bench::scrollStraight)->Arg(1)->Unit(benchmark::kMicrosecond);
    kw::bench::registerFeedScreenScroll();
    benchmark::RegisterBenchmark("ListScroll/unchanged_frame", kw::bench::unchangedFrame)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
