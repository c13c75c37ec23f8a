#include "screens/share/SocialNetworkDialog.h"

#include "platform/Platform.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ServiceSettings.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/core/Application.h"
#include "platform/ui/core/Window.h"
#include "platform/ui/drawing/Font.h"
#include "platform/ui/web/WebView.h"

namespace kw {

namespace {

// The service's blue, which its dialogs wear in their title strip.
constexpr Colour serviceBlue = Colour::rgb255(59, 89, 152);
constexpr double titleStripHeight = 30;

} // namespace

struct SocialNetworkDialog::Panel : WebViewDelegate {
    std::weak_ptr<SocialNetworkDialog> dialog;
    // Owned by the window it is shown in; the panel's view owns the dialog in turn (below), so a
    // shown dialog lives as long as it is on screen and goes with the window.
    std::weak_ptr<View> view;
    std::shared_ptr<WebView> webView;
    std::shared_ptr<Button> closeButton;

    bool shouldStartLoadWithRequest(WebView&, const std::string& url, WebViewNavigationType) override
    {
        // The page's last step hands the outcome to the app; handled on the next turn, as the
        // web view must not go away inside its own callback.
        if (auto query = SocialNetworkSession::successQueryOf(url)) {
            RunLoop::main()->post([weak = dialog, query = *query] {
                if (auto target = weak.lock(); target && target->isShown())
                    target->dialogDidSucceed(query);
            });
            return false;
        }
        if (SocialNetworkSession::isCancelAddress(url)) {
            RunLoop::main()->post([weak = dialog] {
                if (auto target = weak.lock(); target && target->isShown())
                    target->dialogDidCancel();
            });
            return false;
        }
        return true;
    }

    void didFailLoadWithError(WebView&, const std::string& error) override
    {
        // The close box stays for the user; the failure is only worth a line.
        KW_LOG("The Facebook page did not load: %@", error);
    }
};

SocialNetworkDialog::SocialNetworkDialog(std::shared_ptr<SocialNetworkSession> session, std::weak_ptr<SocialNetworkDialogDelegate> delegate)
    : m_session(std::move(session))
    , m_delegate(std::move(delegate))
{
}

namespace {

// The panel over the window, keeping the dialog it shows alive while it is there.
class DialogPanelView final : public View {
public:
    using View::View;
    std::shared_ptr<SocialNetworkDialog> keeper;
};

} // namespace

SocialNetworkDialog::~SocialNetworkDialog()
{
    if (m_panel) {
        m_panel->webView->setDelegate({});
        if (auto view = m_panel->view.lock())
            view->removeFromSuperview();
    }
}

void SocialNetworkDialog::show()
{
    if (m_panel)
        return;
    auto window = Application::shared().keyWindow();
    std::string url = pageURL();
    if (!window || url.empty()) {
        KW_LOG(window ? "No address is configured for Facebook" : "No window to show the Facebook dialog in");
        // As if the user had closed it: whoever waits for the dialog hears the end of it.
        RunLoop::main()->post([self = shared_from_this()] { self->dialogDidCancel(); });
        return;
    }
    auto panel = std::make_shared<Panel>();
    panel->dialog = weak_from_this();
    Rect frame = Application::shared().applicationFrame();
    auto view = std::make_shared<DialogPanelView>(frame);
    panel->view = view;
    view->setBackgroundColour(Colour::white());
    view->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);

    auto strip = std::make_shared<View>(Rect { 0, 0, frame.width(), titleStripHeight });
    strip->setBackgroundColour(serviceBlue);
    strip->setAutoresizingMask(AutoresizingFlexibleWidth);
    auto title = std::make_shared<Label>(Rect { 10, 0, frame.width() - 50, titleStripHeight });
    title->setText("Facebook");
    title->setFont(Font::boldSystemFont(15));
    title->setTextColour(Colour::white());
    title->setBackgroundColour(Colour::clear());
    strip->addSubview(title);
    panel->closeButton = std::make_shared<Button>(ButtonType::Custom);
    panel->closeButton->setTitle("X");
    panel->closeButton->setTitleColour(Colour::white());
    panel->closeButton->titleLabel()->setFont(Font::boldSystemFont(15));
    panel->closeButton->setFrame({ frame.width() - titleStripHeight - 4, 0, titleStripHeight, titleStripHeight });
    panel->closeButton->setAutoresizingMask(AutoresizingFlexibleLeftMargin);
    panel->closeButton->addTarget(ControlEventTouchUpInside, [weak = weak_from_this()](Control&) {
        if (auto target = weak.lock(); target && target->isShown())
            target->dialogDidCancel();
    });
    strip->addSubview(panel->closeButton);
    view->addSubview(strip);

    panel->webView = std::make_shared<WebView>(Rect { 0, titleStripHeight, frame.width(), frame.height() - titleStripHeight });
    panel->webView->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    panel->webView->setScalesPageToFit(true);
    panel->webView->setDelegate(std::static_pointer_cast<WebViewDelegate>(panel));
    view->addSubview(panel->webView);

    window->addSubview(view);
    m_panel = panel;
    // Shown, the dialog is kept by its panel: whoever opened it need not hold it.
    view->keeper = shared_from_this();
    panel->webView->loadRequest(url);
}

void SocialNetworkDialog::dismiss()
{
    if (!m_panel)
        return;
    auto panel = std::move(m_panel);
    panel->webView->stopLoading();
    panel->webView->setDelegate({});
    auto view = panel->view.lock();
    if (view)
        view->removeFromSuperview();
    // The panel (and with it this dialog, when nobody else holds it) goes on the next turn: this
    // may run inside its close box's action.
    RunLoop::main()->post([panel, view] { });
}

bool SocialNetworkDialog::isShown() const
{
    return m_panel != nullptr;
}

std::shared_ptr<View> SocialNetworkDialog::view() const
{
    return m_panel ? m_panel->view.lock() : nullptr;
}

const std::shared_ptr<WebView>& SocialNetworkDialog::webView() const
{
    static const std::shared_ptr<WebView> none;
    return m_panel ? m_panel->webView : none;
}

const std::shared_ptr<Button>& SocialNetworkDialog::closeButton() const
{
    static const std::shared_ptr<Button> none;
    return m_panel ? m_panel->closeButton : none;
}

void SocialNetworkDialog::dialogDidSucceed(const std::string&)
{
    auto self = shared_from_this();
    dismiss();
    if (auto delegate = m_delegate.lock())
        delegate->dialogDidSucceed(*this);
}

void SocialNetworkDialog::dialogDidCancel()
{
    auto self = shared_from_this();
    dismiss();
    if (auto delegate = m_delegate.lock())
        delegate->dialogDidCancel(*this);
}

std::shared_ptr<SocialNetworkStreamDialog> SocialNetworkStreamDialog::create(std::shared_ptr<SocialNetworkSession> session,
                                                                   std::weak_ptr<SocialNetworkDialogDelegate> delegate)
{
    return std::shared_ptr<SocialNetworkStreamDialog>(new SocialNetworkStreamDialog(std::move(session), std::move(delegate)));
}

std::string SocialNetworkStreamDialog::pageURL() const
{
    return m_session->streamPageURL(m_attachment, m_message, m_userMessagePrompt);
}

std::shared_ptr<SocialNetworkLoginDialog> SocialNetworkLoginDialog::create(std::shared_ptr<SocialNetworkSession> session)
{
    return std::shared_ptr<SocialNetworkLoginDialog>(new SocialNetworkLoginDialog(std::move(session), {}));
}

std::string SocialNetworkLoginDialog::pageURL() const
{
    return m_session->loginPageURL();
}

void SocialNetworkLoginDialog::logOut(SocialNetworkSession& session)
{
    session.logout();
    if (auto base = ServiceSettings::baseURL(SocialNetworkSession::baseURLSetting))
        Platform::current()->webViews()->deleteCookiesForURL(*base);
}

void SocialNetworkLoginDialog::dialogDidSucceed(const std::string& query)
{
    auto self = shared_from_this();
    dismiss();
    m_session->beginWithLoginPageQuery(query);
}

} // namespace kw
