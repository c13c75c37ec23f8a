#include "platform/social/FacebookClient.h"

#include "platform/Platform.h"
#include "platform/crypto/MD5.h"
#include "platform/foundation/JSON.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ServiceSettings.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HTTPCall.h"
#include "platform/ui/Application.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Label.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

namespace kw {

namespace {

constexpr std::string_view successURL = "fbconnect://success";
constexpr std::string_view cancelURL = "fbconnect://cancel";

// The first value of `name` in a query ("a=1&b=2"); nothing when it is not there.
std::optional<std::string> queryValue(std::string_view query, std::string_view name)
{
    while (!query.empty()) {
        std::size_t end = query.find('&');
        std::string_view field = query.substr(0, end);
        std::size_t equals = field.find('=');
        if (removingPercentEscapes(field.substr(0, equals), true) == name)
            return equals == std::string_view::npos ? std::string() : removingPercentEscapes(field.substr(equals + 1), true);
        if (end == std::string_view::npos)
            break;
        query.remove_prefix(end + 1);
    }
    return std::nullopt;
}

// The part after "?" of an address that starts with `prefix` and then ends or goes on with a
// query; nothing for any other address.
std::optional<std::string> queryOfAddressAt(const std::string& url, std::string_view prefix)
{
    if (url.size() < prefix.size() || url.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    std::string_view rest = std::string_view(url).substr(prefix.size());
    if (rest.empty() || rest == "/")
        return std::string();
    if (rest.front() == '/')
        rest.remove_prefix(1);
    if (rest.front() != '?' && rest.front() != '#')
        return std::nullopt;
    rest.remove_prefix(1);
    return std::string(rest.substr(0, rest.find('#')));
}

std::string lowercase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A user id as the service writes it: a number, or the same digits as text.
std::optional<std::int64_t> userIdOf(const nlohmann::json& value)
{
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
        return static_cast<std::int64_t>(value.get<std::uint64_t>());
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        if (text.empty() || text.size() > 19 || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
            return std::nullopt;
        return std::strtoll(text.c_str(), nullptr, 10);
    }
    return std::nullopt;
}

double secondsOf(const nlohmann::json& value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string())
        return std::strtod(value.get_ref<const std::string&>().c_str(), nullptr);
    return 0;
}

double unixTimeNow()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Call ids only ever grow, as the service demands, even for two calls in the same millisecond.
std::string nextCallId()
{
    static std::int64_t last = 0;
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    last = std::max<std::int64_t>(last + 1, now);
    return std::to_string(last);
}

// The most a method call's answer may hold. The answers the app asks for (the user's first
// name) are under a kilobyte; a generic method's list of people or posts is tens of kilobytes.
constexpr std::size_t maximumAnswerBytes = 512 * 1024;

// The service's blue, which its dialogs wear in their title strip.
constexpr Colour serviceBlue = Colour::rgb255(59, 89, 152);
constexpr double titleStripHeight = 30;

} // namespace

// ---------------------------------------------------------------------------------------------
// Login dialog

namespace {

// The service's login page. It ends by sending the browser to fbconnect://success with the new
// session as JSON in the query, which begins the session.
class FacebookLoginDialog final : public FacebookDialog {
public:
    static std::shared_ptr<FacebookLoginDialog> create(std::shared_ptr<FacebookSession> session)
    {
        return std::shared_ptr<FacebookLoginDialog>(new FacebookLoginDialog(std::move(session)));
    }

private:
    explicit FacebookLoginDialog(std::shared_ptr<FacebookSession> session)
        : FacebookDialog(std::move(session), {})
    {
    }

    std::string pageURL() const override
    {
        auto base = ServiceSettings::baseURL(FacebookSession::baseURLSetting);
        if (!base)
            return {};
        return *base + "/login.php?"
            + formEncoded({ { "api_key", m_session->apiKey() }, { "v", "1.0" }, { "fbconnect", "1" }, { "connect_display", "touch" },
                             { "return_session", "1" }, { "session_key_only", "1" }, { "next", std::string(successURL) },
                             { "cancel_url", std::string(cancelURL) } });
    }

    void dialogDidSucceed(const std::string& query) override
    {
        auto self = shared_from_this();
        dismiss();
        auto text = queryValue(query, "session");
        auto read = text ? parseJSON(*text) : Result<nlohmann::json>::failure("no session");
        if (!read || !read->is_object()) {
            KW_LOG("The login page handed over no session: %@", redactingCredentials(query));
            return;
        }
        const nlohmann::json& session = *read;
        // 0 for none: no account has it.
        std::int64_t uid = session.contains("uid") ? userIdOf(session["uid"]).value_or(0) : 0;
        auto key = session.value("session_key", nlohmann::json()).is_string() ? session["session_key"].get<std::string>() : std::string();
        auto secret = session.value("secret", nlohmann::json()).is_string() ? session["secret"].get<std::string>() : std::string();
        if (uid == 0 || key.empty()) {
            KW_LOG("The login page handed over an unusable session: %@",
                   redactingCredentialMembers(session).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
            return;
        }
        m_session->begin(uid, std::move(key), std::move(secret), session.contains("expires") ? secondsOf(session["expires"]) : 0);
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Session

std::shared_ptr<FacebookSession> FacebookSession::sessionForApplication(std::string apiKey, std::string apiSecret,
                                                                        std::weak_ptr<FacebookSessionDelegate> delegate)
{
    return std::shared_ptr<FacebookSession>(new FacebookSession(std::move(apiKey), std::move(apiSecret), std::move(delegate)));
}

FacebookSession::FacebookSession(std::string apiKey, std::string apiSecret, std::weak_ptr<FacebookSessionDelegate> delegate)
    : m_apiKey(std::move(apiKey))
    , m_apiSecret(std::move(apiSecret))
    , m_delegate(std::move(delegate))
{
}

bool FacebookSession::resume()
{
    auto& defaults = UserDefaults::standardUserDefaults();
    auto saved = defaults.dictionaryForKey(userDefaultsKey);
    if (!saved)
        return false;
    Value stored(*saved);
    auto apiKey = stored["api_key"].asString();
    auto uid = stored["uid"].asInteger();
    auto sessionKey = stored["session_key"].asString();
    auto secret = stored["secret"].asString().value_or("");
    double expires = stored["expires"].asNumber().value_or(0);
    // A session belongs to the application it was opened for.
    if (apiKey != m_apiKey || !uid || *uid == 0 || !sessionKey || sessionKey->empty())
        return false;
    if (expires != 0 && expires <= unixTimeNow()) {
        defaults.removeObjectForKey(userDefaultsKey);
        defaults.synchronize();
        return false;
    }
    m_uid = *uid;
    m_sessionKey = *sessionKey;
    m_sessionSecret = secret;
    m_expires = expires;
    auto self = shared_from_this();
    if (auto delegate = m_delegate.lock())
        delegate->sessionDidLogin(*this);
    return true;
}

void FacebookSession::showLoginDialog()
{
    // One login page at a time.
    if (auto shown = m_loginDialog.lock(); shown && shown->isShown())
        return;
    auto dialog = FacebookLoginDialog::create(shared_from_this());
    m_loginDialog = dialog;
    dialog->show();
}

void FacebookSession::begin(std::int64_t uid, std::string sessionKey, std::string sessionSecret, double expires)
{
    m_uid = uid;
    m_sessionKey = std::move(sessionKey);
    m_sessionSecret = std::move(sessionSecret);
    m_expires = expires;
    m_loginDialog.reset();

    auto& defaults = UserDefaults::standardUserDefaults();
    defaults.setObject(userDefaultsKey, Dictionary { { "api_key", m_apiKey },
                                                     { "uid", m_uid },
                                                     { "session_key", m_sessionKey },
                                                     { "secret", m_sessionSecret },
                                                     { "expires", m_expires } });
    if (auto status = defaults.synchronize(); !status)
        KW_LOG("Could not save the Facebook session");
    auto self = shared_from_this();
    if (auto delegate = m_delegate.lock())
        delegate->sessionDidLogin(*this);
}

void FacebookSession::logout()
{
    auto self = shared_from_this();
    if (auto dialog = m_loginDialog.lock())
        dialog->dismiss();
    m_loginDialog.reset();
    m_uid = 0;
    m_sessionKey.clear();
    m_sessionSecret.clear();
    m_expires = 0;
    auto& defaults = UserDefaults::standardUserDefaults();
    defaults.removeObjectForKey(userDefaultsKey);
    defaults.synchronize();
    // The login page's own cookies would sign the next user straight in as this one.
    if (auto base = ServiceSettings::baseURL(FacebookSession::baseURLSetting))
        Platform::current()->webViews()->deleteCookiesForURL(*base);
    if (auto delegate = m_delegate.lock())
        delegate->sessionDidLogout(*this);
}

// ---------------------------------------------------------------------------------------------
// Login button

namespace {

// The dark grey of a bordered item on a black bar.
constexpr Colour loginButtonTint = Colour::white(0.28);

} // namespace

FacebookLoginButton::FacebookLoginButton(std::shared_ptr<FacebookSession> session)
    : Button(ButtonType::Custom)
    , m_session(std::move(session))
{
    setOpaque(false);
    titleLabel()->setFont(Font::boldSystemFont(12));
    setTitleColour(Colour::white());
    setContentEdgeInsets({ 0, 8, 0, 8 });
    addTarget(ControlEventTouchUpInside, [](Control& sender) {
        auto& button = static_cast<FacebookLoginButton&>(sender);
        auto current = button.m_session;
        if (current->isConnected())
            current->logout();
        else
            current->showLoginDialog();
        button.updateTitle();
    });
    updateTitle();
    setFrame({ 0, 0, sizeThatFits({}).width, 30 });
}

void FacebookLoginButton::updateTitle()
{
    setTitle(m_session->isConnected() ? "Log out" : "Connect");
}

void FacebookLoginButton::drawRect(GraphicsContext& context, const Rect& dirty)
{
    // A bordered bar button's box, as the bar's own items draw it.
    Colour base = isHighlighted() ? loginButtonTint.darker(0.35) : loginButtonTint;
    Rect box = bounds().insetBy(0.5, 0.5);
    Path shape;
    shape.addRoundedRect(box, 5);
    context.fillPathWithLinearGradient(shape, { box.x(), box.minY() }, { box.x(), box.maxY() },
                                       { { 0, base.lighter(0.22) }, { 0.5, base.lighter(0.05) }, { 0.51, base }, { 1, base.darker(0.08) } });
    context.strokePath(shape, base.darker(0.45), 1);
    Button::drawRect(context, dirty);
}

Size FacebookLoginButton::sizeThatFits(Size size) const
{
    Size fits = Button::sizeThatFits(size);
    return { std::max(fits.width, 60.0), 30 };
}

// ---------------------------------------------------------------------------------------------
// Requests

std::shared_ptr<FacebookRequest> FacebookRequest::requestWithDelegate(std::shared_ptr<FacebookSession> session,
                                                                      std::weak_ptr<FacebookRequestDelegate> delegate)
{
    return std::shared_ptr<FacebookRequest>(new FacebookRequest(std::move(session), std::move(delegate)));
}

FacebookRequest::FacebookRequest(std::shared_ptr<FacebookSession> session, std::weak_ptr<FacebookRequestDelegate> delegate)
    : m_session(std::move(session))
    , m_delegate(std::move(delegate))
{
}

void FacebookRequest::call(const std::string& method, std::map<std::string, std::string> params)
{
    m_method = method;
    m_params = std::move(params);
    auto self = shared_from_this();
    auto fail = [self](std::string error) {
        // Told on a later turn, as an answer from the network would be.
        RunLoop::main()->post([self, error = std::move(error)] {
            KW_LOG_AT(self.get(), "Facebook request %@ failed: %@", self->m_method, error);
            if (auto delegate = self->m_delegate.lock())
                delegate->requestDidFail(*self, error);
        });
    };
    auto base = ServiceSettings::baseURL(FacebookSession::baseURLSetting);
    if (!base) {
        fail("no address is configured for the service");
        return;
    }

    // The call's own parameters first, then the protocol's fields, which win over any of the same
    // name. Signed with the session's secret when there is a session, else the application's.
    std::map<std::string, std::string> fields = m_params;
    fields["method"] = method;
    fields["api_key"] = m_session->apiKey();
    fields["v"] = "1.0";
    fields["format"] = "JSON";
    fields["call_id"] = nextCallId();
    std::string secret = m_session->apiSecret();
    if (m_session->isConnected()) {
        fields["session_key"] = m_session->sessionKey();
        fields["ss"] = "1";
        secret = m_session->sessionSecret();
    }
    std::string signed_;
    for (const auto& [name, value] : fields)
        signed_ += name + "=" + value;
    fields["sig"] = lowercase(MD5::hash(signed_ + secret));

    HTTPRequest request;
    request.url = *base + "/restserver.php";
    request.method = "POST";
    request.headers.push_back({ "Content-Type", "application/x-www-form-urlencoded" });
    request.body = formEncoded({ fields.begin(), fields.end() });
    request.timeout = std::chrono::seconds(30);
    HTTPCall::start(std::move(request), maximumAnswerBytes, [self](const HTTPCallResult& result) {
        auto delegate = self->m_delegate.lock();
        auto failed = [&](const std::string& error) {
            KW_LOG_AT(self.get(), "Facebook request %@ failed: %@", self->m_method, error);
            if (delegate)
                delegate->requestDidFail(*self, error);
        };
        if (result.error)
            return failed(*result.error);
        auto read = parseJSON(result.body);
        if (!read)
            return failed(result.succeeded() ? read.error() : "HTTP status " + std::to_string(result.status));
        const nlohmann::json& answer = *read;
        if (answer.is_object() && answer.contains("error_code")) {
            auto text = answer.find("error_msg");
            auto message = text != answer.end() && text->is_string() ? text->get<std::string>() : std::string("an error");
            // The code as the service wrote it, quoted briefly: a number, or whatever else it sent.
            return failed(message + " (" + briefJSON(*answer.find("error_code")) + ")");
        }
        if (!result.succeeded())
            return failed("HTTP status " + std::to_string(result.status));
        if (delegate)
            delegate->requestDidLoad(*self, answer);
    });
}

// ---------------------------------------------------------------------------------------------
// Dialogs

struct FacebookDialog::Panel : WebViewDelegate {
    std::weak_ptr<FacebookDialog> dialog;
    // Owned by the window it is shown in; the panel's view owns the dialog in turn (below), so a
    // shown dialog lives as long as it is on screen and goes with the window.
    std::weak_ptr<View> view;
    std::shared_ptr<WebView> webView;
    std::shared_ptr<Button> closeButton;

    bool shouldStartLoadWithRequest(WebView&, const std::string& url, WebViewNavigationType) override
    {
        // The page's last step hands the outcome to the app; handled on the next turn, as the
        // web view must not go away inside its own callback.
        if (auto query = queryOfAddressAt(url, successURL)) {
            RunLoop::main()->post([weak = dialog, query = *query] {
                if (auto target = weak.lock(); target && target->isShown())
                    target->dialogDidSucceed(query);
            });
            return false;
        }
        if (queryOfAddressAt(url, cancelURL)) {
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

FacebookDialog::FacebookDialog(std::shared_ptr<FacebookSession> session, std::weak_ptr<FacebookDialogDelegate> delegate)
    : m_session(std::move(session))
    , m_delegate(std::move(delegate))
{
}

namespace {

// The panel over the window, keeping the dialog it shows alive while it is there.
class DialogPanelView final : public View {
public:
    using View::View;
    std::shared_ptr<FacebookDialog> keeper;
};

} // namespace

FacebookDialog::~FacebookDialog()
{
    if (m_panel) {
        m_panel->webView->setDelegate({});
        if (auto view = m_panel->view.lock())
            view->removeFromSuperview();
    }
}

void FacebookDialog::show()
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

void FacebookDialog::dismiss()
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

bool FacebookDialog::isShown() const
{
    return m_panel != nullptr;
}

std::shared_ptr<View> FacebookDialog::view() const
{
    return m_panel ? m_panel->view.lock() : nullptr;
}

const std::shared_ptr<WebView>& FacebookDialog::webView() const
{
    static const std::shared_ptr<WebView> none;
    return m_panel ? m_panel->webView : none;
}

const std::shared_ptr<Button>& FacebookDialog::closeButton() const
{
    static const std::shared_ptr<Button> none;
    return m_panel ? m_panel->closeButton : none;
}

void FacebookDialog::dialogDidSucceed(const std::string&)
{
    auto self = shared_from_this();
    dismiss();
    if (auto delegate = m_delegate.lock())
        delegate->dialogDidSucceed(*this);
}

void FacebookDialog::dialogDidCancel()
{
    auto self = shared_from_this();
    dismiss();
    if (auto delegate = m_delegate.lock())
        delegate->dialogDidCancel(*this);
}

std::shared_ptr<FacebookStreamDialog> FacebookStreamDialog::create(std::shared_ptr<FacebookSession> session,
                                                                   std::weak_ptr<FacebookDialogDelegate> delegate)
{
    return std::shared_ptr<FacebookStreamDialog>(new FacebookStreamDialog(std::move(session), std::move(delegate)));
}

std::string FacebookStreamDialog::pageURL() const
{
    auto base = ServiceSettings::baseURL(FacebookSession::baseURLSetting);
    if (!base)
        return {};
    std::vector<std::pair<std::string, std::string>> fields { { "api_key", m_session->apiKey() },
                                                              { "session_key", m_session->sessionKey() },
                                                              { "attachment", m_attachment },
                                                              { "message", m_message } };
    if (!m_userMessagePrompt.empty())
        fields.push_back({ "user_message_prompt", m_userMessagePrompt });
    fields.push_back({ "next", std::string(successURL) });
    fields.push_back({ "cancel_url", std::string(cancelURL) });
    fields.push_back({ "display", "touch" });
    return *base + "/connect/prompt_feed.php?" + formEncoded(fields);
}

} // namespace kw
