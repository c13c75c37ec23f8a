/*
 * Speaks the service's older REST interface through two objects. A session holds the user id,
 * session key, secret and expiry. A successful resume loads these from user defaults, or begin
 * takes them from the JSON the login page returns in its success address; either way the delegate
 * gets sessionDidLogin, while logout wipes memory and defaults and sends sessionDidLogout. A
 * request signs a method call with the session's secret when connected, or the application's
 * otherwise, posts it to restserver.php and gives the parsed JSON or an error text to its
 * delegate. Both objects hold their delegates weakly and keep themselves alive across those
 * callbacks.
 */
#include "services/social/SocialNetworkClient.h"

#include "platform/crypto/MD5.h"
#include "platform/foundation/JSON.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ServiceSettings.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HTTPCall.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace kw {

namespace {

// These are the addresses the login and stream pages are told to finish at. successQueryOf and
// isCancelAddress recognise them afterwards.
constexpr std::string_view successURL = "fbconnect://success";
constexpr std::string_view cancelURL = "fbconnect://cancel";

// The first value of `name` in a query ("a=1&b=2"); nothing when it is not there.
std::optional<std::string> queryValue(std::string_view query, std::string_view name)
{
    // Only the first matching field counts, and names are percent-decoded before comparing. For
    // "a=1&session=%7B%7D" and name "session" the result is "{}". A field without "=" matches with
    // an empty value, so name "b" in "a=1&b" gives an empty string, not nothing.
    while (!query.empty()) {
        std::size_t end = query.find('&');
        std::string_view field = query.substr(0, end);
        std::size_t equals = field.find('=');
        if (removingPercentEscapes(field.substr(0, equals), true) == name)
            return equals == std::string_view::npos ? std::string() : removingPercentEscapes(field.substr(equals + 1), true);
        if (end == std::string_view::npos)
            break;
        // Steps past the '&'. The last field has no '&' and ends the loop through the break above.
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
    // rest still holds at least one character here, since a lone '/' has already returned.
    if (rest.front() != '?' && rest.front() != '#')
        return std::nullopt;
    rest.remove_prefix(1);
    return std::string(rest.substr(0, rest.find('#')));
}

std::string lowercase(std::string text)
{
    // Works byte by byte through unsigned char, so bytes above 127 reach tolower as valid values.
    // It lowercases the MD5 hex digest that becomes the signature.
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
    // Text must be 1 to 19 plain digits with no sign or spaces. "1234" gives 1234, while "-5", "
    // 12" or "" give nothing.
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        if (text.empty() || text.size() > 19 || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
            return std::nullopt;
        return std::strtoll(text.c_str(), nullptr, 10);
    }
    return std::nullopt;
}

// The expiry may arrive as a number or as numeric text. Anything else, or text strtod cannot read,
// counts as 0, which resume treats as no expiry.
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
    // Kept across all requests in the run. Example: with last at 1000 and the clock at 1000, last
    // becomes 1001; a later reading of 999 still gives 1002.
    static std::int64_t last = 0;
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    last = std::max<std::int64_t>(last + 1, now);
    return std::to_string(last);
}

// The most a method call's answer may hold. The answers the app asks for (the user's first
// name) are under a kilobyte; a generic method's list of people or posts is tens of kilobytes.
constexpr std::size_t maximumAnswerBytes = 512 * 1024;

} // namespace

// ---------------------------------------------------------------------------------------------
// Session

std::shared_ptr<SocialNetworkSession> SocialNetworkSession::sessionForApplication(std::string apiKey, std::string apiSecret,
                                                                        std::weak_ptr<SocialNetworkSessionDelegate> delegate)
{
    // The constructor is private, and shared_from_this in resume, begin and logout needs the
    // session owned by a shared_ptr, so every session comes from here.
    return std::shared_ptr<SocialNetworkSession>(new SocialNetworkSession(std::move(apiKey), std::move(apiSecret), std::move(delegate)));
}

SocialNetworkSession::SocialNetworkSession(std::string apiKey, std::string apiSecret, std::weak_ptr<SocialNetworkSessionDelegate> delegate)
    : m_apiKey(std::move(apiKey))
    , m_apiSecret(std::move(apiSecret))
    , m_delegate(std::move(delegate))
{
}

bool SocialNetworkSession::resume()
{
    auto& defaults = UserDefaults::standardUserDefaults();
    auto saved = defaults.dictionaryForKey(userDefaultsKey);
    if (!saved)
        return false;
    // Fields that are missing or of the wrong type come back empty. The secret falls back to an
    // empty string and the expiry to 0, meaning none.
    Value stored(*saved);
    auto apiKey = stored["api_key"].asString();
    auto uid = stored["uid"].asInteger();
    auto sessionKey = stored["session_key"].asString();
    auto secret = stored["secret"].asString().value_or("");
    double expires = stored["expires"].asNumber().value_or(0);
    // A session belongs to the application it was opened for.
    if (apiKey != m_apiKey || !uid || *uid == 0 || !sessionKey || sessionKey->empty())
        return false;
    // An expired session is deleted from the defaults so later launches do not try it again.
    if (expires != 0 && expires <= unixTimeNow()) {
        defaults.removeObjectForKey(userDefaultsKey);
        std::ignore = defaults.synchronize();
        return false;
    }
    m_uid = *uid;
    m_sessionKey = *sessionKey;
    m_sessionSecret = secret;
    m_expires = expires;
    // Holding self keeps the session alive through sessionDidLogin even if the delegate drops its
    // last reference there.
    auto self = shared_from_this();
    if (auto delegate = m_delegate.lock())
        delegate->sessionDidLogin(*this);
    return true;
}

std::string SocialNetworkSession::loginPageURL() const
{
    // With no base address configured, the result is empty and callers get no login page.
    auto base = ServiceSettings::baseURL(baseURLSetting);
    if (!base)
        return {};
    // next and cancel_url name the two addresses the page finishes at. A success address carries
    // the session that beginWithLoginPageQuery reads from its "session" field.
    return *base + "/login.php?"
        + formEncoded({ { "api_key", m_apiKey }, { "v", "1.0" }, { "fbconnect", "1" }, { "connect_display", "touch" },
                         { "return_session", "1" }, { "session_key_only", "1" }, { "next", std::string(successURL) },
                         { "cancel_url", std::string(cancelURL) } });
}

bool SocialNetworkSession::beginWithLoginPageQuery(const std::string& query)
{
    // Suppose the session field decodes to {"uid":"42","session_key":"k"}. The uid is read from
    // text as 42, the secret becomes empty, the expiry 0, and begin runs.
    auto text = queryValue(query, "session");
    // A missing field becomes a failure so both cases take the same exit below. The query is
    // logged only after redactingCredentials.
    auto read = text ? parseJSON(*text) : Result<nlohmann::json>::failure("no session");
    if (!read || !read->is_object()) {
        KW_LOG("The login page handed over no session: %@", redactingCredentials(query));
        return false;
    }
    const nlohmann::json& session = *read;
    // 0 for none: no account has it.
    std::int64_t uid = session.contains("uid") ? userIdOf(session["uid"]).value_or(0) : 0;
    // value() with a null default does not throw on a missing key. A missing or non-text key gives
    // an empty string, and the check below then refuses it.
    auto key = session.value("session_key", nlohmann::json()).is_string() ? session["session_key"].get<std::string>() : std::string();
    auto secret = session.value("secret", nlohmann::json()).is_string() ? session["secret"].get<std::string>() : std::string();
    if (uid == 0 || key.empty()) {
        KW_LOG("The login page handed over an unusable session: %@",
               redactingCredentialMembers(session).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        return false;
    }
    begin(uid, std::move(key), std::move(secret), session.contains("expires") ? secondsOf(session["expires"]) : 0);
    return true;
}

std::string SocialNetworkSession::streamPageURL(const std::string& attachment, const std::string& message,
                                                const std::string& userMessagePrompt) const
{
    auto base = ServiceSettings::baseURL(baseURLSetting);
    if (!base)
        return {};
    std::vector<std::pair<std::string, std::string>> fields { { "api_key", m_apiKey },
                                                              { "session_key", m_sessionKey },
                                                              { "attachment", attachment },
                                                              { "message", message } };
    // The prompt field is sent only when non-empty. The session key is sent as stored, which is
    // empty when no session has begun.
    if (!userMessagePrompt.empty())
        fields.push_back({ "user_message_prompt", userMessagePrompt });
    fields.push_back({ "next", std::string(successURL) });
    fields.push_back({ "cancel_url", std::string(cancelURL) });
    fields.push_back({ "display", "touch" });
    return *base + "/connect/prompt_feed.php?" + formEncoded(fields);
}

std::optional<std::string> SocialNetworkSession::successQueryOf(const std::string& url)
{
    // Gives the success address's query, possibly empty, or nothing for any other address.
    // isCancelAddress answers only whether the address is the cancel one.
    return queryOfAddressAt(url, successURL);
}

bool SocialNetworkSession::isCancelAddress(const std::string& url)
{
    return queryOfAddressAt(url, cancelURL).has_value();
}

void SocialNetworkSession::begin(std::int64_t uid, std::string sessionKey, std::string sessionSecret, double expires)
{
    m_uid = uid;
    m_sessionKey = std::move(sessionKey);
    m_sessionSecret = std::move(sessionSecret);
    m_expires = expires;

    // The saved dictionary is exactly what resume reads back. It is saved before the delegate is
    // told, and a failed save is only logged, so the login still goes ahead.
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

void SocialNetworkSession::logout()
{
    // Taken before clearing, so the session stays alive through sessionDidLogout even if the
    // delegate releases it there.
    auto self = shared_from_this();
    m_uid = 0;
    m_sessionKey.clear();
    m_sessionSecret.clear();
    m_expires = 0;
    auto& defaults = UserDefaults::standardUserDefaults();
    defaults.removeObjectForKey(userDefaultsKey);
    std::ignore = defaults.synchronize();
    if (auto delegate = m_delegate.lock())
        delegate->sessionDidLogout(*this);
}

// ---------------------------------------------------------------------------------------------
// Requests

std::shared_ptr<SocialNetworkRequest> SocialNetworkRequest::requestWithDelegate(std::shared_ptr<SocialNetworkSession> session,
                                                                      std::weak_ptr<SocialNetworkRequestDelegate> delegate)
{
    return std::shared_ptr<SocialNetworkRequest>(new SocialNetworkRequest(std::move(session), std::move(delegate)));
}

SocialNetworkRequest::SocialNetworkRequest(std::shared_ptr<SocialNetworkSession> session, std::weak_ptr<SocialNetworkRequestDelegate> delegate)
    : m_session(std::move(session))
    , m_delegate(std::move(delegate))
{
}

void SocialNetworkRequest::call(const std::string& method, std::map<std::string, std::string> params)
{
    // The method and params are kept on the request, so a delegate can tell calls apart through
    // params(), as the share screen does with its name field.
    m_method = method;
    m_params = std::move(params);
    auto self = shared_from_this();
    // Captures self, so the request lives until the posted delegate call has run, even when
    // nothing else holds it.
    auto fail = [self](std::string error) {
        // Told on a later turn, as an answer from the network would be.
        RunLoop::main()->post([self, error = std::move(error)] {
            KW_LOG_AT(self.get(), "Facebook request %@ failed: %@", self->m_method, error);
            if (auto delegate = self->m_delegate.lock())
                delegate->requestDidFail(*self, error);
        });
    };
    auto base = ServiceSettings::baseURL(SocialNetworkSession::baseURLSetting);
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
    // Because fields is a std::map, the signed text joins raw name=value pairs in ascending name
    // order with no separator. For example, api_key=K, method=M and v=1.0 alone would give
    // "api_key=Kmethod=Mv=1.0". The secret is appended to that before hashing.
    std::string signed_;
    for (const auto& [name, value] : fields)
        signed_ += name + "=" + value;
    // sig is added after hashing, so it is never part of its own signature.
    fields["sig"] = lowercase(MD5::hash(signed_ + secret));

    HTTPRequest request;
    request.url = *base + "/restserver.php";
    request.method = "POST";
    request.headers.push_back({ "Content-Type", "application/x-www-form-urlencoded" });
    // The body carries the same map, form-encoded, so the fields go out in the order they were
    // signed.
    request.body = formEncoded({ fields.begin(), fields.end() });
    request.timeout = std::chrono::seconds(30);
    // The completion captures self, so the request stays alive while the call is under way;
    // nothing else here holds it.
    HTTPCall::start(std::move(request), maximumAnswerBytes, [self](const HTTPCallResult& result) {
        auto delegate = self->m_delegate.lock();
        auto failed = [&](const std::string& error) {
            KW_LOG_AT(self.get(), "Facebook request %@ failed: %@", self->m_method, error);
            if (delegate)
                delegate->requestDidFail(*self, error);
        };
        // Checks run in order. A transport error comes first. A body that is not JSON is reported
        // as the parse error on a 2xx status, or as the status otherwise. An error_code object
        // fails even with a 2xx status. Only JSON with a 2xx status reaches requestDidLoad.
        if (result.error)
            return failed(*result.error);
        auto read = parseJSON(result.body);
        if (!read)
            return failed(result.succeeded() ? read.error() : "HTTP status " + std::to_string(result.status));
        const nlohmann::json& answer = *read;
        if (answer.is_object() && answer.contains("error_code")) {
            auto text = answer.find("error_msg");
            // Without a text error_msg, the report reads "an error" followed by the brief code in
            // parentheses.
            auto message = text != answer.end() && text->is_string() ? text->get<std::string>() : std::string("an error");
            // The code as the service wrote it, quoted briefly: a number, or whatever else it sent.
            return failed(message + " (" + briefJSON(*answer.find("error_code")) + ")");
        }
        if (!result.succeeded())
            return failed("HTTP status " + std::to_string(result.status));
        // The answer may be any JSON value, list or object, so the delegate must check its shape.
        if (delegate)
            delegate->requestDidLoad(*self, answer);
    });
}

} // namespace kw
