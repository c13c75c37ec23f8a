#include "platform/gtk/GtkWebView.h"

#include "platform/gtk/GRef.h"
#include "platform/gtk/SignalConnection.h"

#include "platform/Platform.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace kw {

namespace {

// The content type a resource is served with, from its name.
const char* contentTypeOf(const std::filesystem::path& file)
{
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static constexpr std::pair<std::string_view, const char*> types[] = {
        {".html", "text/html"},      {".htm", "text/html"},         {".css", "text/css"},      {".js", "text/javascript"},
        {".png", "image/png"},       {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},   {".gif", "image/gif"},
        {".svg", "image/svg+xml"},   {".m4v", "video/mp4"},         {".mp4", "video/mp4"},     {".mp3", "audio/mpeg"},
        {".wav", "audio/wav"},
    };
    for (auto& [name, type] : types) {
        if (extension == name)
            return type;
    }
    return "application/octet-stream";
}

// Answers a page asking for one of the app's resources: the file's bytes, or "not found" for an
// address that names no resource (or tries to name something else).
void serveBundleResource(WebKitURISchemeRequest* request, gpointer)
{
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    auto file = WebView::bundleResourcePath(uri ? uri : "");
    std::string bytes;
    bool read = false;
    if (file) {
        // These are small files (images, a template, scripts): read at once, on the main thread.
        std::ifstream in(*file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        read = !in.bad();
    }
    if (!read) {
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no resource at %s", uri ? uri : "");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    GBytes* data = g_bytes_new(bytes.data(), bytes.size());
    auto stream = GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(data));
    webkit_uri_scheme_request_finish(request, stream.get(), static_cast<gint64>(bytes.size()), contentTypeOf(*file));
    g_bytes_unref(data);
}

// The web engine every view of the app shares. One web context and one network session means one
// network process (and one memory cache) however many pages the screens show; it lives as long as
// the process, because WebKit does not cope well with contexts coming and going.
struct WebEngine {
    WebKitWebContext* context = nullptr;
    WebKitNetworkSession* session = nullptr;
    WebKitSettings* settings = nullptr;
    // Never shown: every view of the app is made related to it, so all of them share one web
    // process, and no view going away can take that process from the others.
    WebKitWebView* anchor = nullptr;

    static const WebEngine& shared()
    {
        static const WebEngine engine = make();
        return engine;
    }

private:
    static WebEngine make()
    {
        WebEngine engine;
        engine.context = webkit_web_context_new();
        // Pages are the feeds' entries and the links in them: nothing about them (cookies, cache)
        // is kept between runs, and nothing is written to the user's folders.
        engine.session = webkit_network_session_new_ephemeral();
        engine.settings = webkit_settings_new();
        // Each page's web process composites in software: with acceleration it brings up a GPU
        // process path and its buffers, about 44 MiB more per view, for pages that are articles.
        webkit_settings_set_hardware_acceleration_policy(engine.settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        // A page never reads the user's files: only what the app loads itself is shown.
        webkit_settings_set_allow_file_access_from_file_urls(engine.settings, FALSE);
        webkit_settings_set_allow_universal_access_from_file_urls(engine.settings, FALSE);
        webkit_settings_set_enable_developer_extras(engine.settings, FALSE);
        webkit_settings_set_javascript_can_open_windows_automatically(engine.settings, FALSE);
        // The app's resources, for pages of any origin (a feed's page shows the play button).
        // Secure, so https pages show them without mixed-content complaints; not local, because
        // web pages may not load from local schemes at all.
        webkit_web_context_register_uri_scheme(engine.context, WebView::bundleResourceScheme, serveBundleResource, nullptr, nullptr);
        webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(engine.context),
                                                              WebView::bundleResourceScheme);
        // Two pages open at once (an entry and the in-app browser) would otherwise each start a
        // web process of their own: about 28 MiB more for the second page, against nothing when
        // they share one.
        engine.anchor = WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", engine.context,
                                                                       "network-session", engine.session, "settings",
                                                                       engine.settings, nullptr)));
        return engine;
    }
};

// What keeps pages off the network while the device is offline: every http(s) and ws(s) load a
// page would make, the page itself included, is blocked by this content filter. Pages the app
// hands over as text and the app's own resources still show. WebKit compiles a filter
// asynchronously, once, into a store on disk; the compiled filter then serves every view for the
// rest of the process, and the store's folder goes (the filter keeps what it read).
class OfflineFilter {
public:
    using Ready = std::function<void(WebKitUserContentFilter*)>;

    static OfflineFilter& shared()
    {
        static OfflineFilter filter;
        return filter;
    }

    // Runs `ready` with the filter once it is compiled: at once when it is, else later on the main
    // loop, in the order asked. A filter WebKit could not compile is null (and logged).
    void whenReady(Ready ready)
    {
        if (m_compiled) {
            ready(m_filter);
            return;
        }
        m_waiting.push_back(std::move(ready));
        if (m_waiting.size() == 1)
            compile();
    }

    // The filter, if it is compiled by now.
    WebKitUserContentFilter* compiledFilter() const { return m_filter; }

private:
    static constexpr const char* rules = R"([
        { "trigger": { "url-filter": "^https?://" }, "action": { "type": "block" } },
        { "trigger": { "url-filter": "^wss?://" }, "action": { "type": "block" } }
    ])";

    void compile()
    {
        GError* error = nullptr;
        char* folder = g_dir_make_tmp("kitewing-offline-XXXXXX", &error);
        if (!folder) {
            finish(nullptr, error);
            return;
        }
        m_folder = folder;
        g_free(folder);
        m_store = GRef<WebKitUserContentFilterStore>::adopt(webkit_user_content_filter_store_new(m_folder.c_str()));
        GBytes* source = g_bytes_new_static(rules, std::char_traits<char>::length(rules));
        webkit_user_content_filter_store_save(m_store.get(), "offline", source, nullptr, +[](GObject* store, GAsyncResult* result, gpointer) {
            GError* failure = nullptr;
            WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &failure);
            shared().finish(filter, failure);
        }, nullptr);
        g_bytes_unref(source);
    }

    void finish(WebKitUserContentFilter* filter, GError* error)
    {
        if (error) {
            KW_LOG_AT(nullptr, "Cannot make the offline filter, pages may still load from the network: %s", error->message);
            g_error_free(error);
        }
        m_filter = filter;
        m_compiled = true;
        m_store = {};
        if (!m_folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_folder, ignored);
        }
        auto waiting = std::move(m_waiting);
        for (auto& ready : waiting)
            ready(m_filter);
    }

    GRef<WebKitUserContentFilterStore> m_store;
    std::string m_folder;
    WebKitUserContentFilter* m_filter = nullptr;
    bool m_compiled = false;
    std::vector<Ready> m_waiting;
};

WebViewNavigationType navigationType(WebKitNavigationType type)
{
    switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
        return WebViewNavigationType::LinkClicked;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
        return WebViewNavigationType::FormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
        return WebViewNavigationType::BackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
        return WebViewNavigationType::Reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
        return WebViewNavigationType::FormResubmitted;
    case WEBKIT_NAVIGATION_TYPE_OTHER:
        break;
    }
    return WebViewNavigationType::Other;
}

// A script's result as the app sees it: text, or none for undefined, null and failures.
std::optional<std::string> resultText(JSCValue* value)
{
    if (!value || jsc_value_is_undefined(value) || jsc_value_is_null(value))
        return std::nullopt;
    char* text = jsc_value_to_string(value);
    if (!text)
        return std::nullopt;
    std::string result(text);
    g_free(text);
    return result;
}

// One script on its way through the web process. It holds the view's cancellable, so an answer
// arriving after the backend is gone (the cancellable cancelled in its destructor) is dropped
// without touching the backend.
struct PendingScript {
    GRef<GCancellable> cancellable;
    std::function<void(JSCValue* value)> answer;

    static void finished(GObject* source, GAsyncResult* result, gpointer data)
    {
        std::unique_ptr<PendingScript> pending(static_cast<PendingScript*>(data));
        GError* error = nullptr;
        auto value = GRef<JSCValue>::adopt(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error));
        if (!g_cancellable_is_cancelled(pending->cancellable.get()))
            pending->answer(error ? nullptr : value.get());
        if (error)
            g_error_free(error);
    }
};

// WebKit refuses a web page's links to file: and data: addresses by its own rules, before the
// app is asked about the navigation: the touch would do nothing at all. This script, in every
// frame, tells the app of such a touch so the user hears why.
constexpr const char* refusedLinkHandler = "kitewingRefusedLink";
constexpr const char* refusedLinkScript = R"(addEventListener('click', function (event) {
    var link = event.target && event.target.closest ? event.target.closest('a[href]') : null;
    var scheme = link ? String(link.protocol).toLowerCase() : '';
    if (scheme === 'file:' || scheme === 'data:')
        window.webkit.messageHandlers.kitewingRefusedLink.postMessage(String(link.href));
}, true);)";

class GtkWebViewBackend final : public WebViewBackend {
public:
    explicit GtkWebViewBackend(WebViewClient& client)
        : m_client(client)
    {
        auto& engine = WebEngine::shared();
        m_content = GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
        WebKitUserScript* script = webkit_user_script_new(refusedLinkScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(m_content.get(), script);
        webkit_user_script_unref(script);
        webkit_user_content_manager_register_script_message_handler(m_content.get(), refusedLinkHandler, nullptr);
        m_signals.emplace_back(m_content.get(), (std::string("script-message-received::") + refusedLinkHandler).c_str(),
                               G_CALLBACK(refusedLinkTouched), this);
        // A related view takes the anchor's web context, network session and web process.
        m_view = GRef<WebKitWebView>::adoptFloating(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", engine.anchor, "settings",
                                                                                 engine.settings, "user-content-manager", m_content.get(), nullptr)));
        m_cancellable = GRef<GCancellable>::adopt(g_cancellable_new());
        m_signals.emplace_back(m_view.get(), "decide-policy", G_CALLBACK(decidePolicy), this);
        m_signals.emplace_back(m_view.get(), "load-changed", G_CALLBACK(loadChanged), this);
        m_signals.emplace_back(m_view.get(), "load-failed", G_CALLBACK(loadFailed), this);
        m_signals.emplace_back(m_view.get(), "web-process-terminated", G_CALLBACK(webProcessTerminated), this);
    }

    ~GtkWebViewBackend() override
    {
        // The widget may outlive us (its parent holds it until the screen lets it go): nothing it
        // says afterwards may reach this object or the client.
        m_signals.clear();
        g_cancellable_cancel(m_cancellable.get());
        webkit_web_view_stop_loading(m_view.get());
    }

    GtkWebViewBackend(const GtkWebViewBackend&) = delete;
    GtkWebViewBackend& operator=(const GtkWebViewBackend&) = delete;

    void loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL) override
    {
        whenNetworkFollowed([html, baseURL](GtkWebViewBackend& self) {
            webkit_web_view_load_html(self.m_view.get(), html.c_str(), baseURL ? baseURL->c_str() : nullptr);
        });
    }

    void loadRequest(const std::string& url) override
    {
        whenNetworkFollowed([url](GtkWebViewBackend& self) { webkit_web_view_load_uri(self.m_view.get(), url.c_str()); });
    }
    void stopLoading() override { webkit_web_view_stop_loading(m_view.get()); }
    void goBack() override
    {
        whenNetworkFollowed([](GtkWebViewBackend& self) { webkit_web_view_go_back(self.m_view.get()); });
    }
    void goForward() override
    {
        whenNetworkFollowed([](GtkWebViewBackend& self) { webkit_web_view_go_forward(self.m_view.get()); });
    }
    void reload() override
    {
        whenNetworkFollowed([](GtkWebViewBackend& self) { webkit_web_view_reload(self.m_view.get()); });
    }
    bool canGoBack() const override { return webkit_web_view_can_go_back(m_view.get()); }
    bool canGoForward() const override { return webkit_web_view_can_go_forward(m_view.get()); }
    bool isLoading() const override { return webkit_web_view_is_loading(m_view.get()); }

    std::optional<std::string> url() const override
    {
        const char* uri = webkit_web_view_get_uri(m_view.get());
        if (!uri || !*uri)
            return std::nullopt;
        return std::string(uri);
    }

    void evaluateJavaScript(const std::string& script, std::function<void(std::optional<std::string>)> completion) override
    {
        run(script, [completion = std::move(completion)](JSCValue* value) {
            if (completion)
                completion(resultText(value));
        });
    }

    void setScalesPageToFit(bool scales) override
    {
        m_scalesPageToFit = scales;
        if (!scales)
            webkit_web_view_set_zoom_level(m_view.get(), 1.0);
        else if (!webkit_web_view_is_loading(m_view.get()) && webkit_web_view_get_uri(m_view.get()))
            fitPage();
    }

    void* nativeHandle() const override { return GTK_WIDGET(m_view.get()); }

private:
    // Every load the app starts waits until the page's content filter matches the network: on
    // while the platform says the device is offline, off otherwise. Only the first offline load
    // of the process waits, for WebKit to compile the filter.
    void whenNetworkFollowed(std::function<void(GtkWebViewBackend&)> load)
    {
        followNetwork();
        if (m_filtering || !Platform::isOffline()) {
            load(*this);
            return;
        }
        OfflineFilter::shared().whenReady(whileAlive(std::weak_ptr(m_self), [load = std::move(load)](GtkWebViewBackend* self, WebKitUserContentFilter*) {
            self->followNetwork();
            load(*self);
        }));
    }

    // Puts the offline filter on or takes it off as the network is now, as far as it is compiled.
    void followNetwork()
    {
        bool offline = Platform::isOffline();
        WebKitUserContentFilter* filter = OfflineFilter::shared().compiledFilter();
        if (offline && !m_filtering && filter) {
            webkit_user_content_manager_add_filter(m_content.get(), filter);
            m_filtering = true;
        } else if (!offline && m_filtering) {
            webkit_user_content_manager_remove_filter(m_content.get(), filter);
            m_filtering = false;
        }
    }

    void run(const std::string& script, std::function<void(JSCValue*)> answer)
    {
        auto* pending = new PendingScript{GRef<GCancellable>(m_cancellable.get()), std::move(answer)};
        webkit_web_view_evaluate_javascript(m_view.get(), script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                            m_cancellable.get(), PendingScript::finished, pending);
    }

    // Scaling to fit shows the whole width of a page laid out for a wider screen: the page is
    // measured at 100% and, when its content is wider than the widget, zoomed out (never in) until
    // it fits. Pages that lay themselves out for the width they get (a viewport meta tag, fluid
    // layouts) measure as wide as the widget and stay at 100%.
    void fitPage()
    {
        webkit_web_view_set_zoom_level(m_view.get(), 1.0);
        run("Math.max(document.documentElement.scrollWidth, document.body ? document.body.scrollWidth : 0)",
            [this](JSCValue* value) {
                if (!value || !jsc_value_is_number(value) || !m_scalesPageToFit)
                    return;
                double content = jsc_value_to_double(value);
                int width = gtk_widget_get_width(GTK_WIDGET(m_view.get()));
                if (content <= 0 || width <= 0)
                    return;
                webkit_web_view_set_zoom_level(m_view.get(), std::min(1.0, width / content));
            });
    }

    static gboolean decidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
    {
        auto* self = static_cast<GtkWebViewBackend*>(data);
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
            return FALSE; // responses: WebKit shows what it can and refuses the rest
        // A page's own navigations (links, forms) follow the network as the app's loads do.
        self->followNetwork();
        WebKitNavigationAction* action
            = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        std::string url = webkit_uri_request_get_uri(request) ? webkit_uri_request_get_uri(request) : "";
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && self->m_approvedURL && *self->m_approvedURL == url) {
            // The page of a link meant for a new window, which the client already allowed.
            self->m_approvedURL.reset();
            webkit_policy_decision_use(decision);
            return TRUE;
        }
        bool allowed = self->m_client.decideNavigation(url, navigationType(webkit_navigation_action_get_navigation_type(action)));
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            // There are no other windows: an allowed "target=_blank" page opens in this view.
            webkit_policy_decision_ignore(decision);
            if (allowed) {
                self->m_approvedURL = url;
                webkit_web_view_load_request(view, request);
            }
            return TRUE;
        }
        if (allowed)
            webkit_policy_decision_use(decision);
        else
            webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    static void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data)
    {
        auto* self = static_cast<GtkWebViewBackend*>(data);
        switch (event) {
        case WEBKIT_LOAD_STARTED:
            self->m_failed = false;
            self->m_client.loadStarted();
            break;
        case WEBKIT_LOAD_COMMITTED:
            if (self->m_scalesPageToFit)
                webkit_web_view_set_zoom_level(self->m_view.get(), 1.0);
            break;
        case WEBKIT_LOAD_FINISHED:
            // WebKit finishes failed loads too; those were told as failures.
            if (self->m_failed)
                break;
            if (self->m_scalesPageToFit)
                self->fitPage();
            self->m_client.loadFinished();
            break;
        case WEBKIT_LOAD_REDIRECTED:
            break;
        }
    }

    static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data)
    {
        auto* self = static_cast<GtkWebViewBackend*>(data);
        self->m_failed = true;
        // Stopping, a newer load replacing this one and a refused redirect all end a load by
        // cancelling it: the app asked for that, so it is not a failure to tell.
        bool cancelled = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)
            || g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
        // Offline, the filter refused the page: say why the way the app's other requests do.
        if (!cancelled && self->m_filtering && Platform::isOffline())
            self->m_client.loadFailed(Platform::noNetworkMessage);
        else if (!cancelled)
            self->m_client.loadFailed(error && error->message ? error->message : "the page could not be loaded");
        // True: no WebKit error page; the screen tells the user in its own way.
        return TRUE;
    }

    static void refusedLinkTouched(WebKitUserContentManager*, JSCValue* value, gpointer data)
    {
        if (auto url = resultText(value))
            static_cast<GtkWebViewBackend*>(data)->m_client.linkRefusedByEngine(*url);
    }

    static void webProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data)
    {
        auto* self = static_cast<GtkWebViewBackend*>(data);
        if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
            return;
        self->m_failed = true;
        self->m_client.loadFailed(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "the page used too much memory"
                                                                                     : "the page stopped working");
    }

    WebViewClient& m_client;
    GRef<WebKitUserContentManager> m_content;
    GRef<WebKitWebView> m_view;
    GRef<GCancellable> m_cancellable;
    // The page's and the script handler's signals, which point here.
    std::vector<SignalConnection> m_signals;
    std::optional<std::string> m_approvedURL;
    bool m_failed = false;
    bool m_scalesPageToFit = false;
    // The offline filter is on this page's content manager.
    bool m_filtering = false;
    // What loads waiting for the offline filter hold weakly, so none runs once the view is gone.
    std::shared_ptr<GtkWebViewBackend*> m_self = std::make_shared<GtkWebViewBackend*>(this);
};

// The session's cookie store, shared by every page (a service's sign-in page leaves its session
// cookie there). WebKit answers asynchronously on the main context, which is the main thread.
class GtkWebViewProvider final : public WebViewProvider {
public:
    std::unique_ptr<WebViewBackend> createWebView(WebViewClient& client) override
    {
        return std::make_unique<GtkWebViewBackend>(client);
    }

    void cookiesForURL(const std::string& url, std::function<void(std::vector<WebCookie>)> completion) override
    {
        using Completion = std::function<void(std::vector<WebCookie>)>;
        webkit_cookie_manager_get_cookies(cookieManager(), url.c_str(), nullptr, +[](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Completion> answer(static_cast<Completion*>(data));
            GError* error = nullptr;
            GList* list = webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
            std::vector<WebCookie> cookies;
            if (error) {
                KW_LOG_AT(nullptr, "Cannot read the cookies: %s", error->message);
                g_error_free(error);
            }
            for (GList* item = list; item; item = item->next) {
                auto* cookie = static_cast<SoupCookie*>(item->data);
                auto text = [](const char* value) { return std::string(value ? value : ""); };
                cookies.push_back({ text(soup_cookie_get_name(cookie)), text(soup_cookie_get_value(cookie)),
                                    text(soup_cookie_get_domain(cookie)), text(soup_cookie_get_path(cookie)) });
            }
            g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
            if (*answer)
                (*answer)(std::move(cookies));
        }, new Completion(std::move(completion)));
    }

    void deleteCookie(const WebCookie& cookie, std::function<void()> done) override
    {
        using Done = std::function<void()>;
        // The store finds the cookie by its name, value, domain and path.
        SoupCookie* soupCookie = soup_cookie_new(cookie.name.c_str(), cookie.value.c_str(), cookie.domain.c_str(),
                                                 cookie.path.empty() ? "/" : cookie.path.c_str(), -1);
        webkit_cookie_manager_delete_cookie(cookieManager(), soupCookie, nullptr, +[](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Done> finished(static_cast<Done*>(data));
            GError* error = nullptr;
            if (!webkit_cookie_manager_delete_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, &error) && error) {
                KW_LOG_AT(nullptr, "Cannot delete a cookie: %s", error->message);
                g_error_free(error);
            }
            if (*finished)
                (*finished)();
        }, new Done(std::move(done)));
        soup_cookie_free(soupCookie);
    }

private:
    static WebKitCookieManager* cookieManager()
    {
        return webkit_network_session_get_cookie_manager(WebEngine::shared().session);
    }
};

} // namespace

std::shared_ptr<WebViewProvider> createGtkWebViewProvider()
{
    return std::make_shared<GtkWebViewProvider>();
}

} // namespace kw
