/*
 * Shows a fixed list of tappable rows, one for each weakly held view controller, each drawn with
 * its tab icon, title and a chevron. The controller holds the rows and the edit, appear and
 * selected callbacks. Its MoreListView reads rows only through the controller's numberOfRows,
 * rowAt and rowRect, and reports a finished tap back through rowTapped. The view keeps a raw
 * pointer to its controller, so the controller's destructor detaches it. After that the view draws
 * only its background and ignores taps.
 */
#include "platform/ui/MoreListController.h"

#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/View.h"

#include <cmath>

namespace kw {

// Draws the rows itself: a handful of rows needs no scrolling on a 480-point screen.
class MoreListView : public View {
public:
    explicit MoreListView(MoreListController& owner, const Rect& frame)
        : View(frame)
        , m_owner(&owner)
    {
        setBackgroundColour(Colour::white());
        setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    }

    void detach() { m_owner = nullptr; }

    int rowAt(Point point) const
    {
        // Gives -1 once detached, for a point above the list, or for one past the last row; a
        // point 2.5 row heights down falls in row 2.
        if (!m_owner || point.y < 0)
            return -1;
        auto row = std::size_t(point.y / MoreListController::rowHeight);
        return row < m_owner->numberOfRows() ? int(row) : -1;
    }

    void touchesBegan(const TouchList& touches, const Event&) override { setPressed(rowAt(touches.front()->locationInView(this))); }
    void touchesMoved(const TouchList& touches, const Event&) override
    {
        // Sliding off the pressed row ends the press for good. Only touchesBegan sets a row, so
        // sliding back onto it does not light it again.
        if (rowAt(touches.front()->locationInView(this)) != m_pressed)
            setPressed(-1);
    }
    void touchesEnded(const TouchList& touches, const Event&) override
    {
        int row = rowAt(touches.front()->locationInView(this));
        // A tap counts only when the finger lifts on the row it went down on and no move has
        // cleared the press.
        bool tapped = row >= 0 && row == m_pressed;
        setPressed(-1);
        // The highlight is cleared before the callback runs, so the list is left unlit whatever
        // the callback does.
        if (tapped && m_owner)
            m_owner->rowTapped(std::size_t(row));
    }
    void touchesCancelled(const TouchList&, const Event&) override { setPressed(-1); }

protected:
    void drawRect(GraphicsContext& context, const Rect& dirty) override
    {
        View::drawRect(context, dirty);
        if (!m_owner)
            return;
        double width = bounds().width();
        for (std::size_t i = 0; i < m_owner->numberOfRows(); ++i) {
            Rect row = m_owner->rowRect(i);
            bool pressed = int(i) == m_pressed;
            if (pressed)
                context.fillLinearGradient(row, {0, row.minY()}, {0, row.maxY()},
                                           {{0, Colour::selection().lighter(0.15)}, {1, Colour::selection()}});
            Colour ink = pressed ? Colour::white() : Colour::darkText();
            auto controller = m_owner->rowAt(i);
            // A row whose controller is gone keeps its slot and its pressed gradient, but gets no
            // icon, title, chevron or separator line.
            if (!controller)
                continue;
            auto& item = controller->tabBarItem();
            Rect glyph{10, row.minY() + 7, 30, 30};
            if (item.image()) {
                Size size{double(item.image()->width()), double(item.image()->height())};
                // An icon that fits the 30-point box is centred at its own size; a larger one is
                // scaled down, keeping its aspect ratio.
                Rect placed = size.width <= 30 && size.height <= 30
                                  ? rectForContentMode(ContentMode::Center, size, glyph)
                                  : rectForContentMode(ContentMode::ScaleAspectFit, size, glyph);
                // The image is drawn as a mask, so only its shape shows: solid white when pressed,
                // faint white otherwise.
                context.drawImageMask(*item.image(), placed, pressed ? Colour::white() : Colour::white(0.35));
            }
            TextStyle style;
            style.font = Font::boldSystemFont(18);
            style.numberOfLines = 1;
            style.lineBreakMode = LineBreakMode::TailTruncation;
            // The title starts at x = 50 and leaves 30 points on the right for the chevron. The
            // tab item's title is preferred to the controller's, and an empty string is used when
            // neither has one.
            TextLayout title(item.title().value_or(controller->title().value_or("")), style, width - 50 - 30);
            title.draw(context, {50, std::round(row.midY() - title.size().height / 2)}, ink);
            // The disclosure chevron: this row leads on to another screen.
            Path chevron;
            chevron.moveTo({width - 20, row.midY() - 5}).lineTo({width - 15, row.midY()}).lineTo({width - 20, row.midY() + 5});
            context.strokePath(chevron, pressed ? Colour::white() : Colour::gray(), 2.5);
            context.drawLine({0, row.maxY() - 0.5}, {width, row.maxY() - 0.5}, Colour::white(0.87));
        }
    }

private:
    void setPressed(int row)
    {
        // Redraws only when the pressed row actually changes.
        if (row == m_pressed)
            return;
        m_pressed = row;
        setNeedsDisplay();
    }

    MoreListController* m_owner;
    int m_pressed = -1;
};

MoreListController::MoreListController()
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
    navigationItem().setRightBarButtonItem(nullptr);
    if (isViewLoaded())
        static_cast<MoreListView&>(*view()).detach();
}

void MoreListController::setRows(std::vector<std::weak_ptr<ViewController>> rows)
{
    m_rows = std::move(rows);
    if (isViewLoaded())
        view()->setNeedsDisplay();
}

std::shared_ptr<ViewController> MoreListController::rowAt(std::size_t row) const
{
    return row < m_rows.size() ? m_rows[row].lock() : nullptr;
}

Rect MoreListController::rowRect(std::size_t row) const
{
    // Rows are taken as 320 points wide until the view has been loaded.
    double width = isViewLoaded() ? const_cast<MoreListController*>(this)->view()->bounds().width() : 320;
    return {0, double(row) * rowHeight, width, rowHeight};
}

void MoreListController::loadView()
{
    setView(std::make_shared<MoreListView>(*this, Application::shared().applicationFrame()));
}

void MoreListController::viewWillAppear(bool)
{
    // This callback also runs from viewDidAppear, so it fires twice for each appearance and must
    // cope with being repeated.
    if (m_appear)
        m_appear();
    // Redraws so that titles changed, or controllers released, while the list was hidden show up.
    view()->setNeedsDisplay();
}

void MoreListController::viewDidAppear(bool)
{
    // A screen popped off the More stack has just been let go by it.
    if (m_appear)
        m_appear();
}

void MoreListController::rowTapped(std::size_t row)
{
    if (m_selected)
        m_selected(row);
}

} // namespace kw
