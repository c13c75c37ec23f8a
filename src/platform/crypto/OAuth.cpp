/*
 * Signs requests under OAuth 1.0a. splitURL normalises an address into the URI that is signed and
 * the query it carries. signatureBaseString merges the query's decoded pairs with the given
 * parameters, percent-encodes them, sorts them and joins them. signedOAuthParameters builds the
 * standard oauth_ values, taking a fresh nonce and the current time unless the request fixes them,
 * then signs the base string with HMAC-SHA1 and appends oauth_signature. authorizationHeader
 * formats those pairs. Percent-encoding comes from the shared text helpers and the crypto from
 * OpenSSL.
 */
#include "platform/crypto/OAuth.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <random>

namespace kw::oauth {

namespace {

// Only ASCII letters change and no locale is consulted, so a scheme or host lowers the same way
// everywhere.
char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

Parameters formDecode(std::string_view text)
{
    Parameters pairs;
    while (!text.empty()) {
        size_t end = text.find('&');
        std::string_view part = text.substr(0, end);
        // Without a further '&' the last part has been taken, and the empty view ends the loop.
        text = end == std::string_view::npos ? std::string_view {} : text.substr(end + 1);
        // Empty parts, as in "a=1&&b=2" or after a trailing '&', add no pair.
        if (part.empty())
            continue;
        size_t equals = part.find('=');
        // A part without '=' becomes a pair with an empty value: "c" gives ("c", "").
        if (equals == std::string_view::npos)
            pairs.emplace_back(removingPercentEscapes(part, true), std::string {});
        else
            pairs.emplace_back(removingPercentEscapes(part.substr(0, equals), true), removingPercentEscapes(part.substr(equals + 1), true));
    }
    return pairs;
}

// A linear scan that returns the first match, so later pairs with the same name are never seen.
std::optional<std::string> formValue(const Parameters& parameters, std::string_view name)
{
    for (auto& [key, value] : parameters) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

namespace {

// uri owns the normalised text, but query is a view into the caller's url and is valid only while
// that string lives.
struct SplitURL {
    std::string uri;
    std::string_view query;
};

SplitURL splitURL(std::string_view url)
{
    // The fragment is cut first, so a '?' inside it is not mistaken for the start of a query.
    if (size_t hash = url.find('#'); hash != std::string_view::npos)
        url = url.substr(0, hash);
    std::string_view query;
    if (size_t question = url.find('?'); question != std::string_view::npos) {
        query = url.substr(question + 1);
        url = url.substr(0, question);
    }
    std::string scheme;
    std::string_view rest = url;
    // Without "://" the scheme stays empty and the result starts with "://".
    if (size_t colon = url.find("://"); colon != std::string_view::npos) {
        for (char c : url.substr(0, colon))
            scheme += asciiLower(c);
        rest = url.substr(colon + 3);
    }
    size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    std::string_view path = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
    // Anything up to the last '@' is user information and is not signed.
    if (size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority = authority.substr(at + 1);
    std::string_view port;
    // The last colon after any bracketed IPv6 literal separates the port.
    size_t bracket = authority.rfind(']');
    size_t colon = authority.rfind(':');
    // For "[::1]:8080" the ']' is at 4 and the last ':' at 5, giving port "8080". For "[::1]" the
    // last ':' lies inside the brackets, so there is no port.
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        port = authority.substr(colon + 1);
        authority = authority.substr(0, colon);
    }
    std::string uri = scheme + "://";
    for (char c : authority)
        uri += asciiLower(c);
    bool defaultPort = port.empty() || (scheme == "http" && port == "80") || (scheme == "https" && port == "443");
    if (!defaultPort) {
        uri += ':';
        uri += port;
    }
    uri += path;
    return { std::move(uri), query };
}

} // namespace

std::string baseStringURI(std::string_view url)
{
    return splitURL(url).uri;
}

std::string signatureBaseString(std::string_view method, std::string_view url, const Parameters& parameters)
{
    SplitURL split = splitURL(url);
    // Query pairs are decoded and then re-encoded, so they end up in the same encoding as the
    // given parameters before sorting.
    std::vector<std::pair<std::string, std::string>> encoded;
    for (auto& [name, value] : formDecode(split.query))
        encoded.emplace_back(percentEncode(name), percentEncode(value));
    for (auto& [name, value] : parameters) {
        if (name != "oauth_signature")
            encoded.emplace_back(percentEncode(name), percentEncode(value));
    }
    // Pairs compare by encoded name, then by encoded value, byte by byte.
    std::sort(encoded.begin(), encoded.end());
    std::string normalised;
    for (auto& [name, value] : encoded) {
        if (!normalised.empty())
            normalised += '&';
        normalised += name + "=" + value;
    }
    std::string upperMethod;
    for (char c : method)
        upperMethod += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    // The joined pairs are encoded once more, so their '&' and '=' become %26 and %3D.
    return upperMethod + "&" + percentEncode(split.uri) + "&" + percentEncode(normalised);
}

std::string base64Encode(std::string_view bytes)
{
    // Base64 needs 4 characters for every 3 bytes, rounded up: 5 bytes need 8 characters.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    // A negative count from OpenSSL leaves an empty string.
    out.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return out;
}

std::string hmacSHA1Base64(std::string_view key, std::string_view text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // HMAC returns null on failure, and the caller then gets an empty signature.
    if (!HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest, &length))
        return {};
    return base64Encode(std::string_view(reinterpret_cast<const char*>(digest), length));
}

std::string makeNonce()
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[32];
    // Thirty-two random bytes give a 32-character nonce, one character from the 62-letter alphabet
    // per byte.
    if (RAND_bytes(random, sizeof random) != 1) {
        // Nonces need to be unique, not secret: a seeded engine will do if the system's randomness fails.
        static thread_local std::mt19937 engine(std::random_device {}());
        for (auto& byte : random)
            byte = static_cast<unsigned char>(engine());
    }
    std::string nonce;
    for (unsigned char byte : random)
        nonce += alphabet[byte % (sizeof alphabet - 1)];
    return nonce;
}

Parameters signedOAuthParameters(const Request& request)
{
    auto timestamp = request.timestamp.value_or(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    Parameters oauthParameters {
        { "oauth_consumer_key", request.consumerKey },
        { "oauth_nonce", request.nonce.value_or(makeNonce()) },
        { "oauth_signature_method", "HMAC-SHA1" },
        // oauth_version is optional and left out, as the protocol's own examples do.
        { "oauth_timestamp", std::to_string(timestamp) },
    };
    for (auto& parameter : request.oauthParameters)
        oauthParameters.push_back(parameter);

    // Form fields are signed along with the oauth_ values, but only the oauth_ values are
    // returned.
    Parameters all = oauthParameters;
    all.insert(all.end(), request.formParameters.begin(), request.formParameters.end());
    std::string base = signatureBaseString(request.method, request.url, all);
    // The key is built from the encoded consumer secret and token secret. With no token yet it
    // ends in a bare "&".
    std::string key = percentEncode(request.consumerSecret) + "&" + percentEncode(request.tokenSecret);
    // The signature is added last, after signing, so it never appears in its own base string.
    oauthParameters.emplace_back("oauth_signature", hmacSHA1Base64(key, base));
    return oauthParameters;
}

std::string authorizationHeader(const Request& request)
{
    std::string header = "OAuth ";
    bool first = true;
    for (auto& [name, value] : signedOAuthParameters(request)) {
        if (!first)
            header += ", ";
        first = false;
        header += percentEncode(name) + "=\"" + percentEncode(value) + "\"";
    }
    return header;
}

} // namespace kw::oauth
