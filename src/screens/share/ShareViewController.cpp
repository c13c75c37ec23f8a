/*
 * Sets up the base of both share screens, and turns an entry and an address into the microblog
 * screen, the social network screen or a share mail composer. The constructor builds every view
 * and button. viewDidLoad adds the views to the root view and hands over to the subclass's
 * setUpService. Every way out leads to close: the Cancel button, Escape and any dismissed alert.
 * close restores the status bar as it was at construction and asks the presenting controller to
 * dismiss this screen.
 */
#include "screens/share/ShareViewController.h"

#include "app/BundleInfo.h"
#include "app/ConfigReaders.h"
#include "app/GlobalVariables.h"
#include "feed/model/Entry.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/ServiceSettings.h"
#include "platform/ui/alerts/MailComposeViewController.h"
#include "platform/ui/containers/BarButtonItem.h"
#include "platform/ui/containers/NavigationBar.h"
#include "platform/ui/containers/Toolbar.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/core/Application.h"
#include "platform/ui/drawing/Font.h"
#include "screens/share/MicroblogShareViewController.h"
#include "screens/share/ShareTexts.h"
#include "screens/share/SocialNetworkShareViewController.h"

namespace kw {

namespace {

// Settings of services.plist, with the generic app's values should a bundle's file lack them.
std::string setting(const char* key, const char* fallback)
{
    return ServiceSettings::value(key).value_or(fallback);
}

} // namespace

std::shared_ptr<MicroblogShareViewController> ShareViewController::microblogScreen(const Entry& entry, const std::string& address)
{
    return MicroblogShareViewController::create(entry.title(), address);
}

std::shared_ptr<SocialNetworkShareViewController> ShareViewController::socialNetworkScreen(const Entry& entry, const std::string& address)
{
    // A missing key or secret setting reaches the screen as an empty string, since setting falls
    // back to "".
    auto screen = SocialNetworkShareViewController::create(entry.title(), address, setting("facebook_api_key", ""),
                                                           setting("facebook_api_secret", ""), std::nullopt);
    screen->setThumbnailURL(entry.thumbnail().value_or(""));
    // ShareTexts cuts the description before the stream dialog sees it: one over 150 characters is
    // cut at a blank and ends in "...", or is emptied when no blank falls inside the limit. An
    // entry without a description gives "".
    screen->setDescription(ShareTexts::shortenedDescription(entry.formattedDescription().value_or("")));
    screen->m_messageView->setText(std::string());
    return screen;
}

std::shared_ptr<MailComposeViewController> ShareViewController::shareMail(const Entry& entry, const std::string& address,
                                                                          std::weak_ptr<MailComposeViewControllerDelegate> delegate)
{
    // The app's name as the bundle gives it; "(null)" without one, as the other texts naming it.
    auto info = BundleInfo::read(Paths::bundleFolder());
    std::string applicationName = info && info->name ? *info->name : std::string("(null)");
    // Decides whether mailBody ends the body with the link to the publisher's site.
    bool credited = readBoolean(GlobalVariables::getPlist()["is_tessaly_publish"]);
    auto composer = std::make_shared<MailComposeViewController>();
    composer->setMailComposeDelegate(std::move(delegate));
    composer->setSubject(entry.title().value_or(""));
    // The address is both the link's target and its visible text. The final true marks the body as
    // HTML, which mailBody has escaped.
    composer->setMessageBody(ShareTexts::mailBody(entry.title().value_or(""), address, address, applicationName, credited), true);
    return composer;
}

ShareViewController::ShareViewController(std::optional<std::string> title, std::optional<std::string> url)
    : m_linkTitle(std::move(title))
    , m_linkUrl(std::move(url))
{
    // Read before the screen changes anything, so that close can put the status bar back exactly
    // as it was when the screen was made.
    m_hiddenStatusBar = Application::shared().isStatusBarHidden();

    m_titleBar = std::make_shared<NavigationBar>(Rect {0, 0, 320, NavigationBar::height});
    m_titleBar->setBarStyle(BarStyle::Black);
    // With the status bar hidden the toolbar starts 20 points down; otherwise it sits at the top,
    // like the title bar.
    m_toolBar = std::make_shared<Toolbar>(Rect {0, m_hiddenStatusBar ? 20.0 : 0.0, 320, Toolbar::height});
    m_toolBar->setBarStyle(BarStyle::Black);

    // The layout is a fixed 320 points wide: this prompt label runs from y 44 to 74, and the
    // message view starts right under it at 74.
    m_messageTitleLabel = std::make_shared<Label>(Rect {0, 44, 320, 30});
    m_messageTitleLabel->setBackgroundColour(Colour::gray());
    m_messageTitleLabel->setTextColour(Colour::white());
    m_messageTitleLabel->setFont(Font::systemFont(13));

    // The message view gains 20 points of height (190 instead of 170) when the status bar is
    // hidden.
    m_messageView = std::make_shared<TextView>(Rect {0, 74, 320, m_hiddenStatusBar ? 190.0 : 170.0});
    m_messageView->setBackgroundColour(Colour::white());
    m_messageView->setFont(Font::systemFont(16));

    // The buttons belong to the screen and never outlive it.
    m_sendButton = BarButtonItem::withTitle("Send", BarButtonItemStyle::Bordered, [this](BarButtonItem&) { send(); });
    m_cancelButton = BarButtonItem::withSystemItem(BarButtonSystemItem::Cancel, [this](BarButtonItem&) { cancel(); });
    m_spaceButton = BarButtonItem::withSystemItem(BarButtonSystemItem::FlexibleSpace);
    // The login button starts untitled; setUpService gives it the service's control.
    m_loginButton = BarButtonItem::withTitle("", BarButtonItemStyle::Plain);
}

ShareViewController::~ShareViewController()
{
    m_messageView->setDelegate({});
    // The title bar shows this screen's navigation item, which goes before the view holding it.
    m_titleBar->setItems(nullptr, nullptr);
    // The buttons' actions call this screen; a button still on the window after the screen is
    // gone (its bar in a closing animation) must do nothing when tapped.
    for (auto* button : {&m_sendButton, &m_cancelButton, &m_loginButton}) {
        if (*button)
            (*button)->setAction({});
    }
}

void ShareViewController::loadView()
{
    auto root = std::make_shared<View>(Rect {0, 0, 320, 480});
    root->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    root->setBackgroundColour(Colour::black());
    setView(std::move(root));
}

void ShareViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    setTitle(std::string("Share..."));
    // The title bar shows this controller's navigation item, titled "Share..." just above. The
    // destructor detaches it again.
    m_titleBar->setItems(&navigationItem(), nullptr);
    // The delegate is a weak pointer to this screen. shared_from_this therefore needs the screen
    // to be owned by a shared_ptr before viewDidLoad runs.
    m_messageView->setDelegate(std::weak_ptr<TextViewDelegate>(std::static_pointer_cast<ShareViewController>(shared_from_this())));
    auto& root = *view();
    root.addSubview(m_titleBar);
    root.addSubview(m_toolBar);
    root.addSubview(m_messageView);
    // Added last, so the label is drawn above the message view.
    root.addSubview(m_messageTitleLabel);

    // Runs once the views are in place, so the subclass can set texts and the first toolbar. An
    // empty title or address then raises the alert, while an absent one passes the check.
    setUpService();

    // Nothing to share: say so, then go.
    if ((m_linkUrl && m_linkUrl->empty()) || (m_linkTitle && m_linkTitle->empty()))
        showAlert("Invalid Data", "An error occured, either the article title or article URL is null.");
}

void ShareViewController::setToolbarItems(bool showSendButton, bool animated)
{
    // Recorded so that subclasses can tell whether Send is on the bar.
    m_sendButtonShown = showSendButton;
    // With showSendButton false the items are login, space, Cancel. With true they are login,
    // space, Send, Cancel, so Cancel is always rightmost.
    std::vector<std::shared_ptr<BarButtonItem>> items {m_loginButton, m_spaceButton};
    if (showSendButton)
        items.push_back(m_sendButton);
    items.push_back(m_cancelButton);
    m_toolBar->setItems(std::move(items), animated);
}

void ShareViewController::cancel()
{
    close();
}

bool ShareViewController::performCommand(KeyCommand command)
{
    // Commands other than Cancel go to the base class. Cancel is reported handled by returning
    // true.
    if (command != KeyCommand::Cancel)
        return ViewController::performCommand(command);
    cancel();
    return true;
}

void ShareViewController::showAlert(std::string title, std::string message)
{
    // The screen holds the alert in m_alert. The alert reports to this screen through a weak
    // pointer and has a single "Ok" button.
    m_alert = AlertView::create(std::move(title), std::move(message),
                                std::weak_ptr<AlertViewDelegate>(std::static_pointer_cast<ShareViewController>(shared_from_this())),
                                std::string("Ok"));
    m_alert->show();
}

void ShareViewController::didDismissWithButtonIndex(AlertView& alertView, int)
{
    // Only the alert this screen holds is released, but any dismissal closes the screen.
    if (m_alert.get() == &alertView)
        m_alert = nullptr;
    close();
}

void ShareViewController::close()
{
    Application::shared().setStatusBarHidden(m_hiddenStatusBar, false);
    auto* presenting = presentingViewController();
    // Dismisses only while this screen is still the presenter's modal controller, so a second
    // close does nothing.
    if (presenting && presenting->modalViewController().get() == this)
        presenting->dismissModalViewControllerAnimated(true);
}

} // namespace kw
