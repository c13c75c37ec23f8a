#pragma once

// Local stand-ins for the social services, speaking their protocols on 127.0.0.1: the microblog's
// OAuth 1.0a provider (checks every signature) and the social network's REST endpoint (checks
// every sig). The reading of the protocols here is the tests' own, kept apart from the clients',
// but for the percent-encoding of single values, which is the app's shared one.

#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/core/View.h"
#include "platform/ui/web/WebView.h"
#include "services/social/MicroblogClient.h"
#include "support/TestHTTPServer.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kw::test::social {

// Closes the social network's dialogs left open over the window (the login dialog a share screen
// opens as it appears) with their close boxes, as the user would.
inline void closeServiceDialogs(View& view)
{
    auto subviews = view.subviews();
    for (auto& subview : subviews) {
        if (auto* button = dynamic_cast<Button*>(subview.get()); button && button->currentTitle() == std::optional<std::string>("X"))
            button->sendActionsForControlEvents(ControlEventTouchUpInside);
        else
            closeServiceDialogs(*subview);
    }
}

// The captured lines that quote any of `secrets` (as written, or percent-encoded as a query or a
// form carries them). A log line never may, whatever it reports, also when verbose.
inline std::vector<std::string> linesQuoting(const LogCapture& log, const std::vector<std::string>& secrets)
{
    std::vector<std::string> found;
    for (auto& line : log.lines()) {
        for (auto& secret : secrets) {
            if (line.find(secret) != std::string::npos || line.find(percentEncodedComponent(secret)) != std::string::npos) {
                found.push_back(line);
                break;
            }
        }
    }
    return found;
}

// Percent-encoding of the OAuth kind: everything but letters, digits and "-._~", as the app's own
// component encoder does it (its output is pinned by the foundation and OAuth tests).
inline std::string encode(const std::string& text)
{
    return percentEncodedComponent(text);
}

// Form decoding: "+" is a blank, %XX a byte.
inline std::string decode(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The fields of a form body or a query, each decoded, repeats kept.
inline std::multimap<std::string, std::string> formFields(const std::string& text)
{
    std::multimap<std::string, std::string> fields;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('&', start);
        std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::size_t equals = part.find('=');
        if (!part.empty())
            fields.emplace(decode(part.substr(0, equals)), equals == std::string::npos ? "" : decode(part.substr(equals + 1)));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return fields;
}

// The same, one value a name (the last).
inline std::map<std::string, std::string> fieldsOf(const std::string& text)
{
    std::map<std::string, std::string> fields;
    for (auto& [name, value] : formFields(text))
        fields[name] = value;
    return fields;
}

// The fields of an address's query.
inline std::map<std::string, std::string> queryOf(const std::string& url)
{
    auto question = url.find('?');
    return question == std::string::npos ? std::map<std::string, std::string> {} : fieldsOf(url.substr(question + 1));
}

inline std::string hmacSHA1Base64(const std::string& key, const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest, &length);
    unsigned char base64[64] = {};
    EVP_EncodeBlock(base64, digest, static_cast<int>(length));
    return reinterpret_cast<char*>(base64);
}

inline std::string md5Hex(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

// The name="value" pairs of an Authorization: OAuth header, decoded.
inline std::map<std::string, std::string> authorizationFields(const std::string& header)
{
    std::map<std::string, std::string> fields;
    if (header.rfind("OAuth ", 0) != 0)
        return fields;
    std::size_t position = 6;
    while (position < header.size()) {
        std::size_t equals = header.find("=\"", position);
        std::size_t close = header.find('"', equals + 2);
        if (equals == std::string::npos || close == std::string::npos)
            break;
        std::string name = header.substr(position, equals - position);
        name.erase(0, name.find_first_not_of(" ,"));
        fields[decode(name)] = decode(header.substr(equals + 2, close - equals - 2));
        position = close + 1;
    }
    return fields;
}

// The microblog's credentials: the app's consumer pair, and the tokens the provider hands out.
namespace microblog {
inline constexpr const char* consumerKey = "xvz1evFS4wEEPTGEFPHBog";
inline constexpr const char* consumerSecret = "kAcSOqF21Fu85e7zjz7ZN2U4ZRhfV3WpwPAoE3Z7k";
inline constexpr const char* requestToken = "NPcudxy0yU5T3tBzho7iCotZ3cnetKwcTIRlX0iwRl0";
inline constexpr const char* requestTokenSecret = "veNRnAWe6inFuo8o2u8SLLZLjolYDmDP7SzL0YfYI";
inline constexpr const char* verifier = "uw7NjWHT6OJ1MpJOXsHfNxoAhPKpgI8BlYDhxEjIBY";
inline constexpr const char* accessToken = "7588892-kagSNqWge8gB1WwE3plnFsJHAZVfxWD7Vb57p0b4";
inline constexpr const char* accessTokenSecret = "PbKfYqSryyeKDWz4ebtY3o5ogNLG11WJuZBc9fQrQo";
inline constexpr const char* accessAnswer = "oauth_token=7588892-kagSNqWge8gB1WwE3plnFsJHAZVfxWD7Vb57p0b4&"
                                            "oauth_token_secret=PbKfYqSryyeKDWz4ebtY3o5ogNLG11WJuZBc9fQrQo&user_id=7588892&screen_name=kite_fan";
} // namespace microblog

// The microblog service: request token, access token and status updates, each refused with 401
// unless signed with the right secrets. The sign-in page itself is the web view's business: the
// tests send the view to the callback address the page would.
class MicroblogService {
public:
    MicroblogService()
        : server([this](const TestHTTPServer::Request& request, TestHTTPServer::Connection& connection) { answer(request, connection); })
    {
    }

    std::string base() const { return server.url(""); }
    std::string authorizeAddress() const { return base() + "/oauth/authorize?oauth_token=" + microblog::requestToken; }
    // Where the service's page sends the browser once the user has agreed.
    static std::string callbackAddress()
    {
        return std::string(MicroblogClient::callbackURL) + "?oauth_token=" + microblog::requestToken + "&oauth_verifier=" + microblog::verifier;
    }

    struct Seen {
        std::string path;
        std::map<std::string, std::string> oauth;
        std::multimap<std::string, std::string> form;
        bool signatureValid = false;
    };
    std::vector<Seen> seen() const
    {
        std::lock_guard lock(mutex);
        return m_seen;
    }
    std::vector<std::string> paths() const
    {
        std::vector<std::string> paths;
        for (auto& request : seen())
            paths.push_back(request.path);
        return paths;
    }

    // What an update answers with, and whether its answer waits until the test lets it go.
    std::atomic<int> updateStatus {200};
    std::atomic<bool> holdUpdates {false};
    std::atomic<bool> confirmCallback {true};

private:
    void answer(const TestHTTPServer::Request& request, TestHTTPServer::Connection& connection)
    {
        using namespace microblog;
        Seen seenRequest;
        seenRequest.path = request.target.substr(0, request.target.find('?'));
        seenRequest.oauth = authorizationFields(request.header("Authorization"));
        seenRequest.form = formFields(request.body);

        // Which token signed, and so which secret completes the key.
        std::string token = seenRequest.oauth.count("oauth_token") ? seenRequest.oauth["oauth_token"] : "";
        std::string tokenSecret = token == requestToken ? requestTokenSecret : token == accessToken ? accessTokenSecret : "";
        std::vector<std::string> pairs;
        for (auto& [name, value] : seenRequest.oauth) {
            if (name != "oauth_signature")
                pairs.push_back(encode(name) + "=" + encode(value));
        }
        for (auto& [name, value] : seenRequest.form)
            pairs.push_back(encode(name) + "=" + encode(value));
        std::sort(pairs.begin(), pairs.end());
        std::string joined;
        for (auto& pair : pairs)
            joined += (joined.empty() ? "" : "&") + pair;
        std::string baseString = request.method + "&" + encode(base() + seenRequest.path) + "&" + encode(joined);
        std::string expected = hmacSHA1Base64(encode(consumerSecret) + "&" + encode(tokenSecret), baseString);
        seenRequest.signatureValid = seenRequest.oauth["oauth_signature"] == expected && seenRequest.oauth["oauth_consumer_key"] == consumerKey
            && seenRequest.oauth["oauth_signature_method"] == "HMAC-SHA1" && !seenRequest.oauth["oauth_nonce"].empty();
        {
            std::lock_guard lock(mutex);
            m_seen.push_back(seenRequest);
        }

        if (request.method != "POST" || !seenRequest.signatureValid) {
            connection.respond(401, "Failed to validate oauth signature and token", "text/plain");
            return;
        }
        auto& oauth = seenRequest.oauth;
        if (seenRequest.path == "/oauth/request_token" && oauth["oauth_callback"] == MicroblogClient::callbackURL && token.empty()) {
            connection.respond(200,
                               std::string("oauth_token=") + requestToken + "&oauth_token_secret=" + requestTokenSecret
                                   + "&oauth_callback_confirmed=" + (confirmCallback ? "true" : "false"),
                               "text/html");
        } else if (seenRequest.path == "/oauth/access_token" && token == requestToken && oauth["oauth_verifier"] == verifier) {
            connection.respond(200, accessAnswer, "text/html");
        } else if (seenRequest.path == "/1/statuses/update.xml" && token == accessToken && seenRequest.form.count("status")) {
            while (holdUpdates && connection.pause(std::chrono::milliseconds(10))) {
            }
            connection.respond(updateStatus, "<status><id>1</id></status>", "application/xml");
        } else {
            connection.respond(401, "Invalid request", "text/plain");
        }
    }

    mutable std::mutex mutex;
    std::vector<Seen> m_seen;
    TestHTTPServer server;
};

// The social network's application credentials.
namespace network {
inline constexpr const char* apiKey = "0123456789abcdef0123456789abcdef";
inline constexpr const char* apiSecret = "fedcba9876543210fedcba9876543210";
} // namespace network

// The social network's REST endpoint as the client must find it: a POST to /restserver.php whose
// sig is the MD5 of the other fields, sorted, with the session's secret (the application's without
// a session) after them. The user query answers `firstNameAnswer`.
class RestServer {
public:
    explicit RestServer(std::string sessionSecret, std::string firstNameAnswer = R"([{"first_name":"Ada"}])")
        : m_server([secret = std::move(sessionSecret), answer = std::move(firstNameAnswer)](const TestHTTPServer::Request& request,
                                                                                          TestHTTPServer::Connection& connection) {
            if (request.method != "POST" || request.target != "/restserver.php") {
                connection.respond(404, "", "text/plain");
                return;
            }
            auto fields = fieldsOf(request.body);
            std::string signedText;
            for (const auto& [name, value] : fields) {
                if (name != "sig")
                    signedText += name + "=" + value;
            }
            std::string expectedSecret = fields.count("session_key") ? secret : network::apiSecret;
            if (fields["sig"] != md5Hex(signedText + expectedSecret)) {
                connection.respond(200, R"({"error_code":104,"error_msg":"Incorrect signature","request_args":[]})", "application/json");
                return;
            }
            if (fields["method"] == "facebook.fql.query" && fields["api_key"] == network::apiKey && fields["format"] == "JSON" && fields["v"] == "1.0")
                connection.respond(200, answer, "application/json");
            else
                connection.respond(200, R"({"error_code":3,"error_msg":"Unknown method"})", "application/json");
        })
    {
    }
    TestHTTPServer& server() { return m_server; }

private:
    TestHTTPServer m_server;
};

// The first web view in a view's tree: the page of a dialog the social network's client shows.
inline std::shared_ptr<WebView> findWebView(const std::shared_ptr<View>& view)
{
    if (!view)
        return nullptr;
    if (auto web = std::dynamic_pointer_cast<WebView>(view))
        return web;
    for (const auto& child : view->subviews()) {
        if (auto web = findWebView(child))
            return web;
    }
    return nullptr;
}

} // namespace kw::test::social
