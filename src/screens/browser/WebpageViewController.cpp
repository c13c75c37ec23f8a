/*
 * Runs a full-screen browser pushed onto a navigation stack for a feed story. showWebPageView()
 * finds the entry from the feed and index, swaps in a fresh WebView once the old one has been
 * used, and loads m_entryURL if it passes an address-character check. viewDidLoad() builds the
 * page, a toolbar of back, forward, external-browser and reload items, a share button when the
 * share menu has choices, and a hidden failure panel laid over the page. As the page's delegate,
 * the controller drives the spinner, takes the reload item off while loading and puts it back
 * after, and shows the failure panel when a load ends in error. A share choice presents a modal
 * and sets m_toModalView, so viewDidDisappear() keeps the page.
 */
#include "screens/browser/WebpageViewController.h"

#include "app/AppState.h"
#include "app/ConfigReaders.h"
#include "app/GlobalVariables.h"
#include "app/HeaderBackground.h"
#include "feed/model/Entry.h"
#include "feed/model/Feed.h"
#include "feed/store/SavedStories.h"
#include "platform/foundation/Log.h"
#include "platform/net/AddressPolicy.h"
#include "platform/ui/containers/BarButtonItem.h"
#include "platform/ui/containers/NavigationBar.h"
#include "platform/ui/containers/NavigationController.h"
#include "platform/ui/containers/Toolbar.h"
#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/core/Animation.h"
#include "platform/ui/core/Application.h"
#include "platform/ui/drawing/Font.h"
#include "platform/ui/drawing/Image.h"
#include "screens/common/NavigationBarPlace.h"
#include "screens/share/MicroblogShareViewController.h"
#include "screens/share/ShareViewController.h"
#include "screens/share/SocialNetworkShareViewController.h"

#include <cctype>

namespace kw {

namespace {

// Weak, so shared() returns null once the last owner lets the controller go; setShared() does not
// keep it alive.
std::weak_ptr<WebpageViewController> s_shared;

constexpr double navigationBarSlideDuration = 0.5;
constexpr double fixedSpaceWidth = 20;
constexpr double forwardButtonWidth = 50;
// Loaded into the page on leaving, so the next opening does not show old content.
constexpr const char* blankPage = "<html></html>";

// Whether the text can be taken as an address at all: not empty, and only the characters an
// address may hold (escapes written out as %XX). Anything else would make no URL, and so no load.
bool canMakeURL(const std::string& text)
{
    if (text.empty())
        return false;
    // For "a%2Fb" the '%' at index 1 finds hex '2' and 'F', i jumps to 3 and the loop's ++i lands
    // on 'b'. "a%2" fails because i + 2 equals the size, and spaces fail because they are in no
    // allowed set.
    static constexpr std::string_view allowed = "-._~:/?#[]@!$&'()*+,;=";
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isalnum(c) || allowed.find(char(c)) != std::string_view::npos)
            continue;
        if (c == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1]))
            && std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            i += 2;
            continue;
        }
        return false;
    }
    return true;
}

// The plain panel over the page after a load failed: what happened, why, and where.
class LoadFailureView final : public View {
public:
    LoadFailureView(std::shared_ptr<Label> title, std::shared_ptr<Label> reason, std::shared_ptr<Label> address)
        : m_title(std::move(title))
        , m_reason(std::move(reason))
        , m_address(std::move(address))
    {
        // The white background covers the page beneath while the panel shows.
        setBackgroundColour(Colour::white());
        addSubview(m_title);
        addSubview(m_reason);
        addSubview(m_address);
    }

protected:
    void layoutSubviews() override
    {
        constexpr double margin = 20;
        double width = bounds().width() - 2 * margin;
        // Text starts 60 points down in a panel taller than 200 points, and 20 down in a shorter
        // one.
        double y = bounds().height() > 200 ? 60 : 20;
        for (auto* label : {m_title.get(), m_reason.get(), m_address.get()}) {
            // Each label is measured at the panel's width less both margins, with 1000 as the
            // height ceiling, and the labels are stacked 10 points apart.
            Size size = label->sizeThatFits({width, 1000});
            label->setFrame({margin, y, width, size.height});
            y += size.height + 10;
        }
    }

private:
    std::shared_ptr<Label> m_title;
    std::shared_ptr<Label> m_reason;
    std::shared_ptr<Label> m_address;
};

std::shared_ptr<Label> failureLabel(const Font& font, const Colour& colour, LineBreakMode mode)
{
    auto label = std::make_shared<Label>();
    label->setFont(font);
    label->setTextColour(colour);
    // Zero lines lets each label wrap onto as many lines as its text needs, in the break mode the
    // caller picks.
    label->setNumberOfLines(0);
    label->setLineBreakMode(mode);
    label->setTextAlignment(TextAlignment::Center);
    return label;
}

} // namespace

WebpageViewController::WebpageViewController()
{
    // The browser wants the whole height for the page and its own toolbar.
    setHidesBottomBarWhenPushed(true);
}

// Detaches the delegate so a page view still held elsewhere does not call back into a destroyed
// controller.
WebpageViewController::~WebpageViewController()
{
    if (m_webpageView)
        m_webpageView->setDelegate({});
}

std::shared_ptr<WebpageViewController> WebpageViewController::shared()
{
    return s_shared.lock();
}

void WebpageViewController::setShared(const std::shared_ptr<WebpageViewController>& controller)
{
    s_shared = controller;
}

bool WebpageViewController::admitsAddress(const std::string& address)
{
    // Returns true only for addresses the policy allows as a page; any other address is handed to
    // openURL and refused here.
    if (addressPolicy::allowsPage(address))
        return true;
    // A mail link goes to the mail program; the desktop door refuses the rest with an alert.
    Application::shared().openURL(address);
    return false;
}

std::shared_ptr<WebView> WebpageViewController::makePageView(const Rect& frame)
{
    // Every page view, whether made at load or at a fresh opening, gets this controller as
    // delegate and page scaling, so the callbacks below serve whichever view is current.
    auto page = std::make_shared<WebView>(frame);
    page->setDelegate(std::static_pointer_cast<WebViewDelegate>(self()));
    page->setScalesPageToFit(true);
    return page;
}

std::shared_ptr<WebpageViewController> WebpageViewController::self()
{
    // The controller must already be owned by a shared_ptr for this to work.
    return std::static_pointer_cast<WebpageViewController>(shared_from_this());
}

void WebpageViewController::loadView()
{
    // The root covers a 320 by 480 portrait screen and stretches with its parent; resize() places
    // the children for the actual orientation.
    auto root = std::make_shared<View>(Rect {0, 0, 320, 480});
    root->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    root->setBackgroundColour(Colour::white());
    setView(std::move(root));
}

void WebpageViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    const Value& plist = GlobalVariables::getPlist();
    const Value& configuration = plist["configuration"];

    // The page sits below a 44-point navigation bar and ends at the toolbar's top at 416.
    m_webpageView = makePageView(Rect {0, 44, 320, 372});

    m_toolbar = std::make_shared<Toolbar>(Rect {0, 416, 320, Toolbar::height});
    if (!configuration.isAbsent())
        m_toolbar->setTintColour(readColour(configuration, "header_bg_"));
    m_toolbar->setBarStyle(BarStyle::Default);

    // These flags are read before the share-button check, because shareMenu() builds its choices
    // from them.
    m_shareTwitter = readBoolean(configuration["share_twitter"]);
    m_shareFacebook = readBoolean(configuration["share_facebook"]);
    m_shareEmail = readBoolean(configuration["share_email"]);
    m_makeFavorite = readBoolean(configuration["favorites_tab"]);

    // A menu holding nothing but "Cancel" is not worth a button.
    if (!readBoolean(plist["hide_weblink_button"]) && !shareMenu().empty()) {
        navigationItem().setRightBarButtonItem(
            BarButtonItem::withSystemItem(BarButtonSystemItem::Action, [this](BarButtonItem&) { actionButtonTapped(); }));
        if (auto* navigation = navigationController())
            resetBackground(*navigation->navigationBar(), headerBackgroundTag);
    }

    m_backButton = BarButtonItem::withImage(Image::imageNamed("back.png"), BarButtonItemStyle::Plain,
                                            [this](BarButtonItem&) { goBack(); });
    m_backButton->setEnabled(false);
    auto space = BarButtonItem::withSystemItem(BarButtonSystemItem::FixedSpace);
    space->setWidth(fixedSpaceWidth);
    m_forwardButton = BarButtonItem::withImage(Image::imageNamed("forward.png"), BarButtonItemStyle::Plain,
                                               [this](BarButtonItem&) { goForward(); });
    m_forwardButton->setWidth(forwardButtonWidth);
    m_forwardButton->setEnabled(false);
    m_externalBrowserButton = BarButtonItem::withTitle(externalBrowserTitle, BarButtonItemStyle::Bordered, [this](BarButtonItem&) { openInExternalBrowser(); });
    auto flexible = BarButtonItem::withSystemItem(BarButtonSystemItem::FlexibleSpace);
    m_reloadButton = BarButtonItem::withSystemItem(BarButtonSystemItem::Refresh, [this](BarButtonItem&) { reload(); });
    // Seven items in this order. The load callbacks take off and put back the last one, the reload
    // button, by comparing the count with toolBarItemCount.
    m_toolbar->setItems({m_backButton, space, m_forwardButton, space, m_externalBrowserButton, flexible, m_reloadButton}, true);

    m_failureTitle = failureLabel(Font::boldSystemFont(17), Colour::darkText(), LineBreakMode::WordWrap);
    m_failureTitle->setText("This page could not be loaded");
    m_failureReason = failureLabel(Font::systemFont(14), Colour::darkGray(), LineBreakMode::WordWrap);
    m_failureAddress = failureLabel(Font::systemFont(12), Colour::gray(), LineBreakMode::CharacterWrap);
    // The panel shares its labels with the controller, which sets their text in showFailure() and
    // reads it in failureText().
    m_failureView = std::make_shared<LoadFailureView>(m_failureTitle, m_failureReason, m_failureAddress);
    m_failureView->setHidden(true);

    auto& root = *view();
    root.addSubview(m_webpageView);
    // Order gives the stacking: failure panel over the page, toolbar over both.
    root.addSubview(m_failureView);
    root.addSubview(m_toolbar);
}

void WebpageViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // Cleared at each appearance; presentModalScreen() sets it again just before a share screen
    // covers the browser.
    m_toModalView = false;
    // The spinner is made again at each appearance because viewWillDisappear() drops it; resize()
    // below gives it its frame.
    if (!m_progressView) {
        m_progressView = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::WhiteLarge);
        // Spinning says a page is on its way; back from a share screen over a page that has long
        // loaded, a spinner would turn over the reload button for nothing.
        if (m_webpageView->isLoading())
            m_progressView->startAnimating();
        m_toolbar->addSubview(m_progressView);
    }
    resize();
}

void WebpageViewController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    // Once the spinner is dropped, the load callbacks skip it until the next appearance makes a
    // new one.
    if (m_progressView) {
        m_progressView->stopAnimating();
        m_progressView->removeFromSuperview();
        m_progressView = nullptr;
    }
}

void WebpageViewController::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
    // The next opening must not show the last page while its own loads; a share screen over the
    // browser is not a leaving.
    if (!m_toModalView && m_webpageView)
        m_webpageView->loadHTMLString(blankPage);
}

// Every orientation is allowed; the rotation callback below lays the views out again.
bool WebpageViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation) const
{
    return true;
}

void WebpageViewController::willAnimateRotationToInterfaceOrientation(InterfaceOrientation orientation, double duration)
{
    ViewController::willAnimateRotationToInterfaceOrientation(orientation, duration);
    // Lays the views out again inside the rotation animation.
    resize();
}

void WebpageViewController::resize()
{
    if (!isViewLoaded())
        return;
    bool landscape = isLandscape(Application::shared().deviceOrientation());
    // Frames depend on the parent kind. descParent leaves room at the top (44 points in portrait,
    // 32 in landscape), rootParent starts at 0, and any other value leaves page and toolbar where
    // they are. In landscape under descParent, the page spans 32 to 268 and the toolbar 268 to
    // 300.
    if (m_parentController == descParent) {
        m_webpageView->setFrame(landscape ? Rect {0, 32, 480, 236} : Rect {0, 44, 320, 372});
        m_toolbar->setFrame(landscape ? Rect {0, 268, 480, 32} : Rect {0, 416, 320, 44});
    } else if (m_parentController == rootParent) {
        m_webpageView->setFrame(landscape ? Rect {0, 0, 480, 236} : Rect {0, 0, 320, 372});
        m_toolbar->setFrame(landscape ? Rect {0, 236, 480, 32} : Rect {0, 372, 320, 44});
    }
    if (m_progressView)
        m_progressView->setFrame(landscape ? Rect {448, 5, 25, 25} : Rect {287, 10, 25, 25});
    // Keeps the failure panel exactly over the page in every layout.
    m_failureView->setFrame(m_webpageView->frame());
}

void WebpageViewController::showWebPageView()
{
    // Called for its side effect: it loads the view, so viewDidLoad() has made the page and
    // toolbar used below.
    view();
    m_entry = nullptr;
    // No feed, a negative index or an index past the entries leaves m_entry null. The menu then
    // offers no favorites, and sharing uses an empty entry.
    if (m_feed && m_storyIndex >= 0 && std::size_t(m_storyIndex) < m_feed->entries().size())
        m_entry = m_feed->entries()[std::size_t(m_storyIndex)];
    hideFailure();
    // Each opening starts a history of its own: the last opening's pages and the blank page it
    // was left with must not be where Back leads.
    if (m_pageViewUsed) {
        // The new view takes the old frame and goes in below the old one, which is detached before
        // removal so its late callbacks do not reach this controller.
        auto fresh = makePageView(m_webpageView->frame());
        m_webpageView->setDelegate({});
        view()->insertSubviewBelow(fresh, *m_webpageView);
        m_webpageView->removeFromSuperview();
        m_webpageView = std::move(fresh);
    }
    m_pageViewUsed = true;
    // Text that fails the check loads nothing; after a swap, the page stays a fresh empty view.
    if (canMakeURL(m_entryURL))
        m_webpageView->loadRequest(m_entryURL);
    else
        KW_LOG("not an address, nothing to load: %@", m_entryURL);
    // The arrows go off at once because the new load's history is not yet known.
    m_backButton->setEnabled(false);
    m_forwardButton->setEnabled(false);
    if (auto* navigation = navigationController())
        navigation->setNavigationBarHidden(false, false);
}

void WebpageViewController::goBack()
{
    m_webpageView->goBack();
}

void WebpageViewController::goForward()
{
    m_webpageView->goForward();
}

void WebpageViewController::reload()
{
    m_webpageView->reload();
}

bool WebpageViewController::performCommand(KeyCommand command)
{
    // Before the view loads, every command goes to the base class.
    if (!m_webpageView)
        return ViewController::performCommand(command);
    if (command == KeyCommand::Refresh) {
        reload();
        return true;
    }
    // Alt+Left and BackSpace go back through the pages followed here, as the toolbar's arrow
    // does; from the first page they leave the browser. Escape always leaves.
    if (command == KeyCommand::Back && m_webpageView->canGoBack()) {
        goBack();
        return true;
    }
    // Back with no history, and every other command, falls through to the base class.
    return ViewController::performCommand(command);
}

void WebpageViewController::openInExternalBrowser()
{
    // Opens the address now on screen, not necessarily the one the browser opened with.
    Application::shared().openURL(shownAddress());
}

std::string WebpageViewController::shownAddress() const
{
    // Prefers the page's current URL and falls back to m_entryURL when there is no page view, no
    // URL, an empty one or about:blank, so a page still blank gives m_entryURL.
    std::string address = m_webpageView ? m_webpageView->url().value_or(m_entryURL) : m_entryURL;
    return address.empty() || address == "about:blank" ? m_entryURL : address;
}

ShareMenu WebpageViewController::shareMenu() const
{
    ShareMenu::Choices choices;
    choices.microblog = m_shareTwitter;
    choices.socialNetwork = m_shareFacebook;
    choices.email = m_shareEmail;
    // Favorites need the option, an entry and a feed key; saved carries whether the entry is
    // already saved.
    choices.favorites = m_makeFavorite && m_entry && !m_feedKey.empty();
    choices.saved = m_entry && m_entry->isSaved();
    return ShareMenu(choices);
}

void WebpageViewController::presentModalScreen(std::shared_ptr<ViewController> screen)
{
    // Set before presenting, so viewDidDisappear(), which runs once the modal covers the browser,
    // keeps the page.
    m_toModalView = true;
    presentModalViewController(std::move(screen), true);
}

void WebpageViewController::actionButtonTapped()
{
    // The menu is kept so clickedButtonAtIndex() maps the index against the same choices that were
    // shown.
    m_shareMenu = shareMenu();
    m_actionSheet = m_shareMenu.actionSheet(std::static_pointer_cast<ActionSheetDelegate>(self()));
    m_actionSheet->showInView(*view());
}

void WebpageViewController::clickedButtonAtIndex(ActionSheet& actionSheet, int buttonIndex)
{
    // The sheet is dropped only when the callback comes from the sheet this controller holds.
    if (m_actionSheet.get() == &actionSheet)
        m_actionSheet = nullptr;
    // "Cancel" only closes the menu.
    auto action = m_shareMenu.actionAt(buttonIndex);
    if (!action)
        return;
    // A browser opened without an entry (a feed without that story any more) shares the address
    // under no title.
    auto entry = m_entry ? m_entry : Entry::create();
    // The page on screen, not the first one the browser opened.
    std::pair<std::shared_ptr<Entry>, std::string> shared {m_entry, shownAddress()};
    switch (*action) {
    case ShareMenuAction::ShareOnMicroblog:
        if (!m_twitterShareController || m_twitterShares != shared)
            m_twitterShareController = ShareViewController::microblogScreen(*entry, shared.second);
        m_twitterShares = shared;
        presentModalScreen(m_twitterShareController);
        break;
    case ShareMenuAction::ShareOnSocialNetwork:
        if (!m_facebookShareController || m_facebookShares != shared)
            m_facebookShareController = ShareViewController::socialNetworkScreen(*entry, shared.second);
        m_facebookShares = shared;
        presentModalScreen(m_facebookShareController);
        break;
    case ShareMenuAction::SendInEmail:
        // A mail screen is made fresh for each choice, with this controller as the delegate that
        // dismisses it.
        presentModalScreen(ShareViewController::shareMail(*entry, shared.second, std::static_pointer_cast<MailComposeViewControllerDelegate>(self())));
        break;
    case ShareMenuAction::ViewInBrowser:
        // The browser's menu has no "View in Browser".
        break;
    case ShareMenuAction::AddToFavorites:
    case ShareMenuAction::RemoveFromFavorites:
        // The story the browser was opened for, whichever page it shows now.
        if (m_entry)
            SavedStories::setSaved(m_feed, m_feedKey, m_entry, *action == ShareMenuAction::AddToFavorites);
        break;
    }
}

void WebpageViewController::mailComposeControllerDidFinish(MailComposeViewController&, MailComposeResult)
{
    // Whatever the result, the controller takes first responder back and closes the mail screen.
    becomeFirstResponder();
    dismissModalViewControllerAnimated(true);
}

bool WebpageViewController::shouldStartLoadWithRequest(WebView&, const std::string&, WebViewNavigationType)
{
    // Lets every navigation go ahead, whatever its address or type.
    return true;
}

void WebpageViewController::slideNavigationBarIn(double duration)
{
    // Without a navigation controller there is no bar to move.
    auto* navigation = navigationController();
    if (!navigation)
        return;
    auto& bar = navigation->navigationBar();
    // Where the bar rests, in the window's terms: below the status bar, or at the top edge once an
    // advertisement took the status bar away.
    double y = navigationBarY(*navigation, AppState::adDidHideStatusBar() ? 0 : Application::statusBarHeight);
    Rect frame = bar->frame();
    // Only the bar's y changes; its x and size are kept.
    Animation::animate({"webpageNavigationBar", duration, 0, AnimationCurve::EaseInOut, true},
                       [&] { bar->setFrame({frame.x(), y, frame.width(), frame.height()}); });
}

void WebpageViewController::webViewDidStartLoad(WebView& webView)
{
    // Each load start slides the bar back in over half a second.
    slideNavigationBarIn(navigationBarSlideDuration);
    webView.setScalesPageToFit(true);
    hideFailure();
    if (m_progressView)
        m_progressView->startAnimating();
    auto items = m_toolbar->items();
    // Drops the last item only when the bar is full, so repeated start callbacks remove the reload
    // button once.
    if (items.size() == std::size_t(toolBarItemCount)) {
        items.pop_back();
        m_toolbar->setItems(std::move(items));
    }
}

void WebpageViewController::webViewDidFinishLoad(WebView& webView)
{
    m_backButton->setEnabled(webView.canGoBack());
    m_forwardButton->setEnabled(webView.canGoForward());
    if (m_progressView)
        m_progressView->stopAnimating();
    auto items = m_toolbar->items();
    // Appends m_reloadButton only when the bar is short, so a finish without a start does not add
    // a second one.
    if (items.size() < std::size_t(toolBarItemCount)) {
        items.push_back(m_reloadButton);
        m_toolbar->setItems(std::move(items));
    }
}

void WebpageViewController::didFailLoadWithError(WebView& webView, const std::string& error)
{
    // A newer load already under way replaced the failed one (the user touched another link):
    // nothing failed that the user asked to see.
    if (webView.isLoading())
        return;
    KW_LOG("page failed to load: %@", error);
    // The load is over: the toolbar goes back to its resting state, so the user can try again.
    webViewDidFinishLoad(webView);
    showFailure(error);
}

void WebpageViewController::showFailure(const std::string& error)
{
    // An empty error text gets a fixed reason.
    m_failureReason->setText(error.empty() ? std::string("The page did not answer.") : error);
    m_failureAddress->setText(shownAddress());
    m_failureView->setFrame(m_webpageView->frame());
    m_failureView->setHidden(false);
    m_failureView->setNeedsLayout();
    // Raises the toolbar above the failure panel, so its buttons stay reachable.
    view()->bringSubviewToFront(*m_toolbar);
}

void WebpageViewController::hideFailure()
{
    if (m_failureView)
        m_failureView->setHidden(true);
}

std::string WebpageViewController::failureText() const
{
    // Empty while no failure shows; otherwise the title, reason and address joined by newlines.
    if (!m_failureView || m_failureView->isHidden())
        return {};
    return m_failureTitle->text() + "\n" + m_failureReason->text() + "\n" + m_failureAddress->text();
}

} // namespace kw
