#pragma once

#include "platform/foundation/Text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kw {

// OAuth 1.0a request signing with HMAC-SHA1, for the clients of services that want it.
namespace oauth {

using Parameters = std::vector<std::pair<std::string, std::string>>;

// The encoding OAuth signs with: every byte but the unreserved ones (letters, digits, "-", ".",
// "_", "~") escaped with upper-case hex digits, which is the URL component encoding.
inline std::string percentEncode(std::string_view text)
{
    return percentEncodedComponent(text);
}

// name=value pairs joined by "&", both percent-encoded: a form body or a query.
inline std::string formEncode(const Parameters& parameters)
{
    return formEncoded(parameters);
}
// The pairs of a form body or query ("a=1&b=&c"), decoded, in their order; empty parts skipped.
Parameters formDecode(std::string_view text);
// The first value named `name` in decoded form pairs.
std::optional<std::string> formValue(const Parameters& parameters, std::string_view name);

// The address as signed: scheme and host in lower case, the port only when not the scheme's
// default, the path ("/" when empty), without query or fragment.
std::string baseStringURI(std::string_view url);

// METHOD&uri&parameters: the parameters are the address's query pairs and `parameters` (form
// fields and oauth_ values, never oauth_signature), each encoded, sorted by name then value,
// joined as name=value with "&", and the whole encoded once more.
std::string signatureBaseString(std::string_view method, std::string_view url, const Parameters& parameters);

// HMAC-SHA1 of the text under the key, in Base64. Empty on the (unexpected) failure of the
// crypto library.
std::string hmacSHA1Base64(std::string_view key, std::string_view text);

std::string base64Encode(std::string_view bytes);

// A random text of letters and digits for oauth_nonce.
std::string makeNonce();

// One request to be signed.
struct Request {
    std::string method = "POST";
    // May carry a query; its pairs are signed.
    std::string url;
    // Decoded form fields of an application/x-www-form-urlencoded body.
    Parameters formParameters;
    // oauth_ values besides the standard ones: oauth_callback, oauth_verifier, oauth_token.
    Parameters oauthParameters;
    std::string consumerKey;
    std::string consumerSecret;
    // The secret of the request or access token signed with; empty before there is one.
    std::string tokenSecret;
    // Made fresh when absent; tests give fixed ones.
    std::optional<std::string> nonce;
    std::optional<std::int64_t> timestamp;
};

// The oauth_ parameters the request carries, oauth_signature included, in the order they are
// sent.
Parameters signedOAuthParameters(const Request& request);

// The value of the Authorization header: OAuth name="value", ... with every oauth_ parameter,
// oauth_signature included, percent-encoded.
std::string authorizationHeader(const Request& request);

} // namespace oauth

} // namespace kw
