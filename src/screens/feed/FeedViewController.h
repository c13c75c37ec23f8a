#pragma once

#include "feed/fetch/FeedParser.h"
#include "feed/fetch/FetchProblem.h"
#include "platform/foundation/NotificationCenter.h"
#include "screens/common/MasterController.h"

#include <memory>
#include <optional>
#include <string>

namespace kw {

class Feed;
class Label;
class ProgressBarView;
class RefreshTableHeaderView;
class ScrollView;

// The logic behind every feed tab: shows the archived feed at once, fetches the feed address the
// first time the screen comes on screen and whenever the user pulls the list past -65 and lets
// go, shows download and processing progress in the strip over the bottom of the list, merges
// the fresh entries into the stored ones and archives the result. It has no list of its own:
// FeedTableViewController adds one and installs it as internalScrollView().
//
// The screen hears its parser through a small receiver it owns (held by the parser weakly), so
// a parser that finishes after the screen went away is dropped.
class FeedViewController : public MasterController {
public:
    FeedViewController(std::string rssFeedUrl, std::string title);
    ~FeedViewController() override;

    const std::string& rssFeedUrl() const { return m_rssFeedUrl; }
    const std::string& feedKey() const { return m_feedKey; }
    const std::string& cleanTitle() const { return m_cleanTitle; }
    // The module's index in the configuration: the number in "numStoriesKey_%d" and
    // "feedTotalKey_%d". 0 for screens pushed from a row.
    int tabBarIndex() const { return m_tabBarIndex; }
    void setTabBarIndex(int index) { m_tabBarIndex = index; }

    // The entries shown; none once the view was unloaded.
    const std::shared_ptr<Feed>& feed() const { return m_feed; }
    const std::shared_ptr<RefreshTableHeaderView>& refreshHeaderView() const { return m_refreshHeaderView; }
    const std::shared_ptr<ProgressBarView>& progressBarView() const { return m_progressBarView; }
    const std::shared_ptr<ScrollView>& internalScrollView() const { return m_internalScrollView; }
    bool reloading() const { return m_reloading; }
    bool checkForRefresh() const { return m_checkForRefresh; }
    bool didOnloadRefresh() const { return m_didOnloadRefresh; }
    bool beforeAdLoaded() const { return m_beforeAdLoaded; }
    int numStories() const { return m_numStories; }
    double feedTotal() const { return m_feedTotal; }

    static constexpr double pullThreshold = -65;
    static constexpr double loadingInset = 60;
    static constexpr double defaultFeedTotal = 75000;
    static constexpr int defaultNumStories = 20;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // Starts a fetch (nothing without connectivity).
    void refreshEntries();
    // Ctrl+R or F5 refreshes the list the way a pull does, header and all.
    bool performCommand(KeyCommand command) override;
    void hideProgressBar();
    void resetRefreshHeader();
    // Lays the screen out for the device's orientation; FeedTableViewController sizes its list
    // first.
    virtual void resize();

    // The parser's callbacks, on the main thread.
    virtual void feedParserStartedCallback(FeedParser& parser);
    virtual void feedParserLoadingCallback(FeedParser& parser);
    virtual void feedParserProcessingCallback(FeedParser& parser);
    virtual void feedParserIncrementProcessingProgress();
    virtual void feedParserDoneCallback(std::shared_ptr<Feed> feed);
    virtual void feedParserDidEndWithError();

    // The list's scrolling, forwarded by the subclass that owns the list.
    void scrollViewDidScroll(ScrollView& scrollView);
    void scrollViewDidEndDragging(ScrollView& scrollView, bool willDecelerate);

    // Why the last fetch brought no feed, shown in a line at the top of the list until a fetch
    // succeeds; nothing after a fetch that did, or before the first.
    const std::optional<FetchProblem>& fetchProblem() const { return m_fetchProblem; }
    const std::shared_ptr<Label>& problemLine() const { return m_problemLine; }
    static constexpr double problemLineHeight = 28;

    // The parser of the fetch under way, if any (tests read its figures).
    const std::shared_ptr<FeedParser>& parser() const { return m_parser; }

protected:
    void setInternalScrollView(std::shared_ptr<ScrollView> scrollView) { m_internalScrollView = std::move(scrollView); }
    void setBeforeAdLoaded(bool before) { m_beforeAdLoaded = before; }
    // One second after the download completed: the bar starts counting entries.
    void startProcessing();
    // Puts the line saying why the fetch failed on screen, or takes it away. Here it lies over
    // the top of the list; a list with a header of its own shows it there instead.
    virtual void showProblemLine(const std::shared_ptr<Label>& line, bool shown);

private:
    class ParserReceiver;

    void setFetchProblem(std::optional<FetchProblem> problem);

    std::string m_rssFeedUrl;
    std::string m_feedKey;
    std::string m_cleanTitle;
    int m_tabBarIndex = 0;
    std::shared_ptr<Feed> m_feed;
    std::shared_ptr<RefreshTableHeaderView> m_refreshHeaderView;
    std::shared_ptr<ProgressBarView> m_progressBarView;
    std::shared_ptr<ScrollView> m_internalScrollView;
    bool m_beforeAdLoaded = true;
    bool m_reloading = false;
    bool m_checkForRefresh = true;
    bool m_didOnloadRefresh = false;
    int m_numStories = 0;
    // The length the running download is measured against: the announced one, else this module's
    // last download size, else defaultFeedTotal.
    double m_feedTotal = 0;
    std::shared_ptr<ParserReceiver> m_parserReceiver;
    std::shared_ptr<FeedParser> m_parser;
    Timer m_startProcessing;
    Timer m_resetHeader;
    std::optional<FetchProblem> m_fetchProblem;
    std::shared_ptr<Label> m_problemLine;
    // Stories of this feed saved or removed on any screen: see SavedStories.
    NotificationCenter::Subscription m_savedObserver;
};

} // namespace kw
