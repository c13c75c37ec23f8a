#include "screens/feed/FeedViewController.h"

#include "app/ConfigReaders.h"
#include "app/GlobalVariables.h"
#include "app/HeaderBackground.h"
#include "app/NetworkCheck.h"
#include "feed/fetch/FetchProblem.h"
#include "feed/fetch/URLDownload.h"
#include "feed/model/Feed.h"
#include "feed/store/FeedArchiver.h"
#include "feed/store/SavedStories.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/containers/NavigationBar.h"
#include "platform/ui/containers/NavigationController.h"
#include "platform/ui/containers/TabBar.h"
#include "platform/ui/containers/TabBarController.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/controls/ProgressView.h"
#include "platform/ui/core/Animation.h"
#include "platform/ui/core/Application.h"
#include "platform/ui/drawing/Font.h"
#include "platform/ui/lists/ScrollView.h"
#include "screens/common/ProgressBarView.h"
#include "screens/common/RefreshTableHeaderView.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace kw {

namespace {

std::string spacesAsUnderscores(std::string text)
{
    std::replace(text.begin(), text.end(), ' ', '_');
    return text;
}

AnimationOptions named(const char* name, double duration)
{
    AnimationOptions options;
    options.name = name;
    options.duration = duration;
    return options;
}

std::string numStoriesKey(int index)
{
    return stringWithFormat("numStoriesKey_%d", index);
}

std::string feedTotalKey(int index)
{
    return stringWithFormat("feedTotalKey_%d", index);
}

} // namespace

// Hears one fetch's parser. The parser holds it weakly and the screen holds the receiver of the
// fetch under way only, so a parser whose screen went away (or whose fetch was replaced) finds
// nobody to call and its late callbacks are dropped. It reaches the screen through a weak
// reference too: a callback never touches a screen that is gone.
class FeedViewController::ParserReceiver final : public FeedParserDelegate {
public:
    explicit ParserReceiver(std::weak_ptr<ViewController> owner)
        : m_owner(std::move(owner))
    {
    }

    void feedParserStartedCallback(FeedParser& parser) override
    {
        if (auto owner = screen())
            owner->feedParserStartedCallback(parser);
    }
    void feedParserLoadingCallback(FeedParser& parser) override
    {
        if (auto owner = screen())
            owner->feedParserLoadingCallback(parser);
    }
    void feedParserProcessingCallback(FeedParser& parser) override
    {
        if (auto owner = screen())
            owner->feedParserProcessingCallback(parser);
    }
    void feedParserIncrementProcessingProgress() override
    {
        if (auto owner = screen())
            owner->feedParserIncrementProcessingProgress();
    }
    void feedParserDoneCallback(std::shared_ptr<Feed> feed) override
    {
        if (auto owner = screen())
            owner->feedParserDoneCallback(std::move(feed));
    }
    void feedParserDidEndWithError() override
    {
        if (auto owner = screen())
            owner->feedParserDidEndWithError();
    }

private:
    std::shared_ptr<FeedViewController> screen() const
    {
        return std::static_pointer_cast<FeedViewController>(m_owner.lock());
    }

    std::weak_ptr<ViewController> m_owner;
};

FeedViewController::FeedViewController(std::string rssFeedUrl, std::string title)
    : m_rssFeedUrl(std::move(rssFeedUrl))
    , m_feedKey(title)
    , m_cleanTitle(spacesAsUnderscores(title))
{
    setTitle(title);
    m_progressBarView = std::make_shared<ProgressBarView>(Rect { 0, 0, 320, 49 });
    // This screen's feed is the live one of its archive, the one later merges and thumbnails
    // change: a story saved from another copy of it (the favourites list's) is marked here and
    // stored from here, so the next merge keeps the mark and no copy writes over the other.
    m_savedObserver = NotificationCenter::defaultCenter().addObserver(SavedStories::changedNotification, nullptr,
                                                                       [this](const Notification& notification) {
        auto* change = SavedStories::change(notification);
        if (!change || !m_feed || change->archiveTitle != m_feedKey)
            return;
        SavedStories::apply(*m_feed, *change);
        if (!change->stored) {
            FeedArchiver::archiveWithFeed(m_feed, m_feedKey);
            change->stored = true;
        }
    });
    // A placeholder until the subclass installs its list.
    m_internalScrollView = std::make_shared<ScrollView>();
}

FeedViewController::~FeedViewController() = default;

void FeedViewController::viewDidLoad()
{
    MasterController::viewDidLoad();
    m_beforeAdLoaded = true;
    Size size = view()->bounds().size;
    m_refreshHeaderView = std::make_shared<RefreshTableHeaderView>(Rect { 0, -size.height, size.width, size.height });
    m_refreshHeaderView->setBackgroundColour(Colour::rgb255(226, 231, 237, 0.5));
    view()->addSubview(m_progressBarView);
    m_internalScrollView->addSubview(m_refreshHeaderView);

    m_problemLine = std::make_shared<Label>(Rect { 0, 0, size.width, problemLineHeight });
    m_problemLine->setFont(Font::boldSystemFont(13));
    m_problemLine->setTextColour(Colour::rgb255(120, 40, 30));
    m_problemLine->setBackgroundColour(Colour::rgb255(250, 236, 200));
    m_problemLine->setTextAlignment(TextAlignment::Center);
    m_problemLine->setAdjustsFontSizeToFitWidth(true);
}

void FeedViewController::viewWillAppear(bool animated)
{
    MasterController::viewWillAppear(animated);
    styleModuleBar();

    m_feed = nullptr;
    KW_LOG("$$$$$ %@", m_feedKey);
    m_feed = FeedArchiver::unarchiveWithTitle(m_feedKey);
    if (!m_feed)
        m_feed = Feed::create();
    resize();

    if (!m_didOnloadRefresh && NetworkCheck::hasInternet()) {
        m_reloading = true;
        if (m_refreshHeaderView)
            m_refreshHeaderView->animateActivityView(true);
        m_internalScrollView->setContentOffset({ 0, pullThreshold });
        m_internalScrollView->setContentInset({ loadingInset, 0, 0, 0 });
        m_checkForRefresh = false;
        refreshEntries();
    }
}

void FeedViewController::viewDidAppear(bool animated)
{
    MasterController::viewDidAppear(animated);
    // The ad manager comes with the advertising screens; until then no banner arrives and the
    // list keeps its height without one.
}

void FeedViewController::viewWillDisappear(bool animated)
{
    MasterController::viewWillDisappear(animated);
    URLDownload::downloadQueue().cancelAllOperations();
    // Thumbnails that came while the tab was up are stored now rather than after their pause.
    FeedArchiver::archiveWaitingWrites();
}

void FeedViewController::viewDidDisappear(bool animated)
{
    MasterController::viewDidDisappear(animated);
    auto* tabs = tabBarController();
    if (tabs && tabs->hasMoreSlot())
        removeBackgroundWithTag(*tabs->moreNavigationController()->navigationBar(), headerBackgroundTag);
}

void FeedViewController::refreshEntries()
{
    if (!NetworkCheck::hasInternet())
        return;
    m_checkForRefresh = false;
    m_progressBarView->setFeedStarted(false);
    // A receiver per fetch: whatever an earlier parser still has to say goes nowhere.
    m_parserReceiver = std::make_shared<ParserReceiver>(weak_from_this());
    m_parser = FeedParser::create(m_rssFeedUrl, m_parserReceiver);
    m_parser->parse();
    m_progressBarView->progressView()->setProgress(0);
    m_progressBarView->setAlpha(1);
    m_progressBarView->setHidden(false);
    m_progressBarView->dataLabel()->setText("Downloading...");
    Application::shared().setNetworkActivityIndicatorVisible(true);
}

bool FeedViewController::performCommand(KeyCommand command)
{
    if (command != KeyCommand::Refresh || !isViewLoaded() || !m_internalScrollView)
        return MasterController::performCommand(command);
    if (!m_reloading) {
        // Pulled to the threshold and let go.
        m_internalScrollView->setContentOffset({m_internalScrollView->contentOffset().x, pullThreshold});
        scrollViewDidEndDragging(*m_internalScrollView, false);
    }
    return true;
}

void FeedViewController::feedParserStartedCallback(FeedParser&)
{
    KW_LOG("started feed parsing");
}

void FeedViewController::feedParserLoadingCallback(FeedParser& parser)
{
    auto& bar = *m_progressBarView;
    if (!bar.feedStarted()) {
        bar.setFeedStarted(true);
        if (parser.feedTotal() != -1) {
            m_feedTotal = parser.feedTotal();
            parser.setKnownFeedLength(true);
        } else {
            // The server announced no length: expect what this module's last download weighed.
            m_feedTotal = UserDefaults::standardUserDefaults().doubleForKey(feedTotalKey(m_tabBarIndex));
            // Nothing recorded, or a record no download could have left (negative, not a
            // number): the bar would never move, so the usual guess stands in.
            if (!(m_feedTotal > 0) || !std::isfinite(m_feedTotal))
                m_feedTotal = defaultFeedTotal;
            parser.setKnownFeedLength(false);
        }
        return;
    }
    double total = m_feedTotal;
    if (total <= 0)
        return;
    double ratio = parser.feedDone() / total;
    if (parser.knownFeedLength())
        bar.progressView()->setProgress(ratio);
    else
        bar.progressView()->setProgress(std::min(ratio, 0.95));
}

void FeedViewController::feedParserProcessingCallback(FeedParser& parser)
{
    auto& defaults = UserDefaults::standardUserDefaults();
    defaults.setString(feedTotalKey(m_tabBarIndex), stringWithFormat("%f", static_cast<double>(parser.feedDone())));
    m_progressBarView->progressView()->setProgress(1);
    m_startProcessing.start(std::chrono::seconds(1), [weak = weak_from_this()] {
        if (auto self = std::static_pointer_cast<FeedViewController>(weak.lock()))
            self->startProcessing();
    });
}

void FeedViewController::startProcessing()
{
    m_progressBarView->progressView()->setProgress(0);
    m_progressBarView->dataLabel()->setText("Processing...");
    // A count no merge could have left (negative, or past what an int holds) counts as none: a
    // negative step would run the bar backwards.
    auto recorded = UserDefaults::standardUserDefaults().integerForKey(numStoriesKey(m_tabBarIndex));
    m_numStories = recorded > 0 && recorded <= std::numeric_limits<int>::max() ? static_cast<int>(recorded) : 0;
}

void FeedViewController::feedParserIncrementProcessingProgress()
{
    if (m_numStories <= 0)
        m_numStories = defaultNumStories;
    auto& progress = *m_progressBarView->progressView();
    double step = 1.0 / m_numStories;
    double value = progress.progress();
    if (value < 1 - step)
        progress.setProgress(value + step);
}

void FeedViewController::feedParserDoneCallback(std::shared_ptr<Feed> feed)
{
    // An error page or a page that is no feed parses into a feed without entries: it is a failed
    // fetch, said as one, and it merges nothing.
    auto problem = m_parser && feed ? kw::fetchProblem(*m_parser, feed.get()) : std::nullopt;
    if (m_feed && feed && !problem) {
        Application::shared().setNetworkActivityIndicatorVisible(false);
        // The merge changes the feed on screen here, on the main thread; the archive is written
        // from a copy taken now, so a write still encoding an earlier state is never disturbed.
        m_feed->mergeFeed(feed, maxStories(GlobalVariables::getPlist()));
        KW_LOG("%@ feed entries after merge %i", m_feedKey, m_feed->entryCount());
        FeedArchiver::archiveWithFeed(m_feed, m_feedKey);
        m_progressBarView->progressView()->setProgress(1);
        m_progressBarView->setFeedStarted(false);
        m_didOnloadRefresh = true;
        auto& defaults = UserDefaults::standardUserDefaults();
        defaults.setString(numStoriesKey(m_tabBarIndex), stringWithFormat("%d", m_feed->entryCount()));
        std::ignore = defaults.synchronize();
        // Only a fetch that brought a feed counts as an update.
        if (m_refreshHeaderView)
            m_refreshHeaderView->setCurrentDate();
        setFetchProblem(std::nullopt);
    } else if (problem) {
        Application::shared().setNetworkActivityIndicatorVisible(false);
        KW_LOG("%@ fetch gave no feed: %@", m_feedKey, problem->shortText());
        setFetchProblem(problem);
    }
    m_parser = nullptr;
    hideProgressBar();
}

void FeedViewController::feedParserDidEndWithError()
{
    if (m_parser)
        setFetchProblem(kw::fetchProblem(*m_parser, nullptr));
    m_parser = nullptr;
    Application::shared().setNetworkActivityIndicatorVisible(false);
    resetRefreshHeader();
    hideProgressBar();
    KW_LOG("parser ended with error");
}

void FeedViewController::setFetchProblem(std::optional<FetchProblem> problem)
{
    m_fetchProblem = std::move(problem);
    if (!m_problemLine)
        return;
    if (m_fetchProblem)
        m_problemLine->setText(m_fetchProblem->shortText());
    showProblemLine(m_problemLine, m_fetchProblem.has_value());
}

void FeedViewController::showProblemLine(const std::shared_ptr<Label>& line, bool shown)
{
    // Over the top of the list: a screen whose list has no header of its own.
    if (!shown) {
        line->removeFromSuperview();
        return;
    }
    line->setFrame({ 0, m_internalScrollView->frame().y(), view()->bounds().width(), problemLineHeight });
    view()->addSubview(line);
}

void FeedViewController::hideProgressBar()
{
    m_reloading = false;
    m_checkForRefresh = true;
    m_startProcessing.cancel();
    auto bar = m_progressBarView;
    Animation::animate(named("hideProgressBar", 1.0), [&] { bar->setAlpha(0); });
    bar->setHidden(true);
    resetRefreshHeader();
}

void FeedViewController::resetRefreshHeader()
{
    if (!m_refreshHeaderView)
        return;
    auto header = m_refreshHeaderView;
    auto list = m_internalScrollView;
    header->flipImageAnimated(false);
    Animation::animate(named("resetRefreshHeader", 0.3), [&] {
        list->setContentInset({});
        // The list goes back up under the header, unless a finger holds it.
        if (!list->isDragging() && list->contentOffset().y < 0)
            list->setContentOffset({ list->contentOffset().x, 0 });
        header->setStatus(RefreshTableHeaderView::PullToRefresh);
        header->animateActivityView(false);
    });
}

void FeedViewController::scrollViewDidScroll(ScrollView& scrollView)
{
    double y = scrollView.contentOffset().y;
    auto& header = m_refreshHeaderView;
    if (!NetworkCheck::hasInternet()) {
        if (header)
            header->setStatus(RefreshTableHeaderView::NoNetwork);
    } else if (y > pullThreshold && y < 0 && !m_reloading && header) {
        header->setStatus(RefreshTableHeaderView::PullToRefresh);
    }
    if (!m_checkForRefresh || !header)
        return;
    if (header->isFlipped() && y > pullThreshold && y < 0 && !m_reloading) {
        header->flipImageAnimated(true);
        if (header->currentStatus() != RefreshTableHeaderView::NoNetwork)
            header->setStatus(RefreshTableHeaderView::PullToRefresh);
    } else if (!header->isFlipped() && y < pullThreshold) {
        header->flipImageAnimated(true);
        if (header->currentStatus() != RefreshTableHeaderView::NoNetwork)
            header->setStatus(RefreshTableHeaderView::ReleaseToRefresh);
    }
}

void FeedViewController::scrollViewDidEndDragging(ScrollView& scrollView, bool)
{
    if (scrollView.contentOffset().y > pullThreshold)
        return;
    if (NetworkCheck::hasInternet() && !m_reloading) {
        m_reloading = true;
        refreshEntries();
        if (m_refreshHeaderView)
            m_refreshHeaderView->animateActivityView(true);
        auto list = m_internalScrollView;
        Animation::animate(named("pullToRefresh", 0.2), [&] { list->setContentInset({ loadingInset, 0, 0, 0 }); });
    } else if (!NetworkCheck::hasInternet()) {
        m_resetHeader.start(std::chrono::seconds(1), [weak = weak_from_this()] {
            if (auto self = std::static_pointer_cast<FeedViewController>(weak.lock()))
                self->resetRefreshHeader();
        });
    }
}

void FeedViewController::resize()
{
    if (!isViewLoaded())
        return;
    // The stack gives the screen its frame (all of it, without the bar, in landscape); the list's
    // height is the subclass's, and everything else hangs off the list.
    if (auto* navigation = navigationController())
        navigation->setNavigationBarHidden(isLandscape(Application::shared().deviceOrientation()), false);
    Rect list = m_internalScrollView->frame();
    double width = view()->bounds().width();
    if (m_refreshHeaderView) {
        m_refreshHeaderView->setFrame({ 0, -list.height(), width, list.height() });
        m_refreshHeaderView->setNeedsDisplay();
    }
    m_progressBarView->setFrame({ 0, list.height() - 49, list.width(), 49 });
    m_progressBarView->setNeedsDisplay();
}

} // namespace kw
