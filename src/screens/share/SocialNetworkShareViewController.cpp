/*
 * Drives the share screen for the social network. create builds the controller, with an absent
 * template id becoming 0. setUpService places the preview label, opens a session that has this
 * controller as its delegate, and tries to resume a saved login. viewDidAppear then either focuses
 * the message or fires the login button. A login, resumed or new, sends a query for the user's
 * first name, and its answer animates the preview into place. send hands the message and a link
 * attachment to a stream dialog: success closes the screen, and a cancel shows an alert. The
 * controller must be owned by a shared_ptr, because each delegate hookup goes through self().
 */
#include "screens/share/SocialNetworkShareViewController.h"

#include "app/ConfigReaders.h"
#include "app/GlobalVariables.h"
#include "platform/ui/containers/BarButtonItem.h"
#include "platform/ui/containers/Toolbar.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/core/Animation.h"
#include "platform/ui/drawing/Font.h"
#include "screens/share/ShareTexts.h"

namespace kw {

namespace {

// Tags the first-name query. It goes out as the request's name parameter and is matched back in
// requestDidLoad, so answers to any other request are ignored.
constexpr const char* userQueryName = "user_query";

} // namespace

std::shared_ptr<SocialNetworkShareViewController> SocialNetworkShareViewController::create(std::optional<std::string> title,
                                                                                           std::optional<std::string> url, std::string apiKey,
                                                                                           std::string apiSecret,
                                                                                           std::optional<std::int64_t> templateId)
{
    // The constructor is private, so make_shared cannot reach it and the pointer is built from
    // new. self() depends on the object being owned this way.
    return std::shared_ptr<SocialNetworkShareViewController>(new SocialNetworkShareViewController(
        std::move(title), std::move(url), std::move(apiKey), std::move(apiSecret), templateId.value_or(0)));
}

SocialNetworkShareViewController::SocialNetworkShareViewController(std::optional<std::string> title, std::optional<std::string> url,
                                                                   std::string apiKey, std::string apiSecret, std::int64_t templateId)
    : ShareViewController(std::move(title), std::move(url))
    , m_apiKey(std::move(apiKey))
    , m_apiSecret(std::move(apiSecret))
    , m_facebookTemplateId(templateId)
{
    // The label starts with a zero-size frame and stays invisible until showPreview gives it a
    // full-width frame. Its two lines hold the heading and the quoted story.
    m_staticUpdateLabel = std::make_shared<Label>(Rect {0, 0, 0, 0});
    m_staticUpdateLabel->setBackgroundColour(Colour::black());
    m_staticUpdateLabel->setTextColour(Colour::white());
    m_staticUpdateLabel->setFont(Font::systemFont(13));
    m_staticUpdateLabel->setNumberOfLines(2);
}

std::shared_ptr<SocialNetworkShareViewController> SocialNetworkShareViewController::self()
{
    // This is valid only once create has put the object under a shared_ptr, which is why none of
    // the delegate hookups can run from the constructor.
    return std::static_pointer_cast<SocialNetworkShareViewController>(shared_from_this());
}

void SocialNetworkShareViewController::setUpService()
{
    // The preview slides in between the message and the line above it.
    view()->insertSubviewBelow(m_staticUpdateLabel, *m_messageTitleLabel);
    // The session gets only a weak pointer to this controller, so the controller holding m_session
    // makes no ownership cycle.
    m_session = SocialNetworkSession::sessionForApplication(m_apiKey, m_apiSecret, std::weak_ptr<SocialNetworkSessionDelegate>(self()));
    m_facebookLoginButton = std::make_shared<SocialNetworkLoginButton>(m_session);
    m_loginButton = BarButtonItem::withCustomView(m_facebookLoginButton);
    m_messageTitleLabel->setText("  Enter additional Facebook comments...");
    m_messageView->setText(std::string());
    setToolbarItems(false, false);
    // resume comes last because it may call sessionDidLogin at once, and that method needs the
    // login button, the message view and the toolbar already set up.
    m_session->resume();
}

void SocialNetworkShareViewController::viewDidAppear(bool animated)
{
    ShareViewController::viewDidAppear(animated);
    if (m_session && m_session->isConnected()) {
        m_messageView->becomeFirstResponder();
        setToolbarItems(true, false);
    } else {
        // With no saved session, or one that has expired, pressing the login button from code
        // opens its login flow as soon as the screen shows.
        if (m_facebookLoginButton)
            m_facebookLoginButton->sendActionsForControlEvents(ControlEventTouchUpInside);
        setToolbarItems(false, false);
    }
}

void SocialNetworkShareViewController::sessionDidLogin(SocialNetworkSession& session)
{
    m_session = session.shared_from_this();
    if (m_facebookLoginButton)
        m_facebookLoginButton->updateTitle();
    m_messageView->becomeFirstResponder();
    setToolbarItems(true, true);
    auto request = SocialNetworkRequest::requestWithDelegate(m_session, std::weak_ptr<SocialNetworkRequestDelegate>(self()));
    // The answer comes back through requestDidLoad. For uid 1234 the query reads "SELECT
    // first_name FROM user WHERE uid = 1234".
    request->call("facebook.fql.query", {{"query", "SELECT first_name FROM user WHERE uid = " + std::to_string(m_session->uid())}, {"name", userQueryName}});
    m_sendButton->setTitle(std::string("Post to Facebook"));
}

void SocialNetworkShareViewController::sessionDidLogout(SocialNetworkSession& session)
{
    if (m_facebookLoginButton)
        m_facebookLoginButton->updateTitle();
    setToolbarItems(false, true);
    m_session = session.shared_from_this();
}

// Shows a preview only for an answer shaped like [{"first_name": "…"}]. Another request's answer,
// a non-list, an empty list, or a missing or non-text name leaves the screen unchanged.
void SocialNetworkShareViewController::requestDidLoad(SocialNetworkRequest& request, const nlohmann::json& result)
{
    auto name = request.params().find("name");
    if (name == request.params().end() || name->second != userQueryName)
        return;
    if (!result.is_array() || result.empty() || !result.front().is_object())
        return;
    auto firstName = result.front().find("first_name");
    if (firstName == result.front().end() || !firstName->is_string())
        return;
    showPreview(firstName->get<std::string>());
}

void SocialNetworkShareViewController::showPreview(const std::string& firstName)
{
    // Inside an animation a frame reads where it is now, not where it is going: work the new
    // frames out first.
    Rect preview {0, Toolbar::height, view()->bounds().width(), 50};
    Rect label = m_messageTitleLabel->frame();
    label = {label.x(), preview.maxY(), label.width(), label.height()};
    Rect message = m_messageView->frame();
    // The preview is a 50-point band under the toolbar, and the title label moves to sit just
    // below it. The message view starts at the label's bottom and loses the same 50 points. For
    // example, a 320-wide view gives a preview of {0, Toolbar::height, 320, 50}, and a 200-high
    // message view becomes 150 high.
    message = {message.x(), label.maxY(), message.width(), message.height() - preview.height()};
    m_staticUpdateLabel->setText("  Message Preview:\n  \"" + firstName + " shared this link: " + m_linkTitle.value_or("") + "\"");
    Animation::animate({"showFacebookPreview", 0.25}, [&] {
        m_staticUpdateLabel->setFrame(preview);
        m_messageTitleLabel->setFrame(label);
        m_messageView->setFrame(message);
    });
}

void SocialNetworkShareViewController::send()
{
    if (m_messageView->isFirstResponder())
        m_messageView->resignFirstResponder();
    // Whether the attachment credits the publisher comes from the is_tessaly_publish entry of the
    // app's plist, read as a boolean.
    bool credited = readBoolean(GlobalVariables::getPlist()["is_tessaly_publish"]);
    std::string attachment = ShareTexts::facebookAttachment(m_linkTitle.value_or(""), m_linkUrl.value_or(""), m_description, m_thumbnailURL, credited);
    // The dialog is kept in m_streamDialog so it stays alive while shown. A second send replaces
    // it.
    m_streamDialog = SocialNetworkStreamDialog::create(m_session, std::weak_ptr<SocialNetworkDialogDelegate>(self()));
    m_streamDialog->setAttachment(std::move(attachment));
    m_streamDialog->setMessage(m_messageView->text());
    m_streamDialog->show();
}

void SocialNetworkShareViewController::dialogDidSucceed(SocialNetworkDialog&)
{
    close();
}

void SocialNetworkShareViewController::dialogDidCancel(SocialNetworkDialog&)
{
    // A cancel is treated as a failure: the message gets focus back so the user can post again,
    // and the alert says the post failed.
    m_messageView->becomeFirstResponder();
    showAlert("Post to Facebook Failed", "An error occured when posting this story to Facebook. Please try again later.");
}

} // namespace kw
