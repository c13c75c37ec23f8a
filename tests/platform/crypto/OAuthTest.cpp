/*
 * Tests the OAuth 1.0 helpers in oauth: the signature base string built from method, normalized
 * URI and parameters, its HMAC-SHA1 signature in Base64, and the Authorization header. Smaller
 * tests pin percent and form encoding, URI normalization, HMAC and Base64, and nonces to known
 * values. photoRequest fixes every input, nonce and timestamp included, so its signature can be
 * compared with one computed ahead of time.
 */
#include "platform/crypto/OAuth.h"

#include <gtest/gtest.h>

#include <set>

using namespace kw;

namespace {

// The worked example of OAuth 1.0 (RFC 5849, 1.2): the printer fetches the user's photo with the
// access token; the service published the signature it expects.
oauth::Request photoRequest()
{
    // Nonce and timestamp are set by hand, so the signature is repeatable and the exact
    // comparisons in the tests below can hold.
    oauth::Request request;
    request.method = "GET";
    request.url = "http://photos.example.net/photos?file=vacation.jpg&size=original";
    request.oauthParameters = { { "oauth_token", "nnpp935s01sl7vtp" } };
    request.consumerKey = "dpf43f3p2l4k3l03";
    request.consumerSecret = "kd24iq12o263ja94";
    request.tokenSecret = "pfsferu6ol9j7j98";
    request.nonce = "chapoH";
    request.timestamp = 137131202;
    return request;
}

} // namespace

TEST(OAuth, SignsThePublishedPhotoRequestExample)
{
    auto parameters = oauth::signedOAuthParameters(photoRequest());
    // formValue gives the signature as computed; in the header it appears percent-encoded, with
    // "/" as %2F and "=" as %3D.
    EXPECT_EQ(oauth::formValue(parameters, "oauth_signature"), "MdpQcU8iPSUjWoN/UDMsK2sui9I=");
    EXPECT_EQ(oauth::formValue(parameters, "oauth_signature_method"), "HMAC-SHA1");

    std::string header = oauth::authorizationHeader(photoRequest());
    EXPECT_EQ(header.rfind("OAuth ", 0), 0u) << header;
    EXPECT_NE(header.find("oauth_signature=\"MdpQcU8iPSUjWoN%2FUDMsK2sui9I%3D\""), std::string::npos) << header;
    EXPECT_NE(header.find("oauth_token=\"nnpp935s01sl7vtp\""), std::string::npos) << header;
    EXPECT_NE(header.find("oauth_nonce=\"chapoH\""), std::string::npos) << header;
    EXPECT_NE(header.find("oauth_timestamp=\"137131202\""), std::string::npos) << header;
}

TEST(OAuth, SignatureChangesWithEverySecretAndSignedValue)
{
    const auto reference = oauth::formValue(oauth::signedOAuthParameters(photoRequest()), "oauth_signature");
    // Each entry changes one input of an otherwise identical request; a signature that stayed
    // equal would show it does not depend on that input. A fresh copy per entry keeps changes from
    // adding up.
    std::vector<std::pair<const char*, void (*)(oauth::Request&)>> changes = {
        { "consumer secret", [](oauth::Request& r) { r.consumerSecret = "kd32ny96f274oy22"; } },
        { "token secret", [](oauth::Request& r) { r.tokenSecret = ""; } },
        { "method", [](oauth::Request& r) { r.method = "POST"; } },
        { "query", [](oauth::Request& r) { r.url = "http://photos.example.net/photos?file=vacation.jpg&size=small"; } },
        { "form field", [](oauth::Request& r) { r.formParameters = { { "status", "hi" } }; } },
        { "verifier", [](oauth::Request& r) { r.oauthParameters.emplace_back("oauth_verifier", "v"); } },
        { "nonce", [](oauth::Request& r) { r.nonce = "chapoI"; } },
    };
    for (auto& [what, change] : changes) {
        auto request = photoRequest();
        change(request);
        EXPECT_NE(oauth::formValue(oauth::signedOAuthParameters(request), "oauth_signature"), reference) << what;
    }
}

// RFC 5849, 3.4.1.1: the query, a form body and the oauth_ values, with repeated names, empty
// values, "+" as a blank and encoded "=" signs.
TEST(OAuth, SignatureBaseStringOfThePublishedExample)
{
    // The oauth_signature entry must not show in the expected string, which merges the URL's
    // query, the decoded form body and the oauth_ values, sorted by name and then value: a3
    // appears twice, "2 q" before "a".
    oauth::Parameters parameters = {
        { "oauth_consumer_key", "9djdj82h48djs9d2" },
        { "oauth_token", "kkg2d1bg8f75shh5" },
        { "oauth_signature_method", "HMAC-SHA1" },
        { "oauth_timestamp", "137131201" },
        { "oauth_nonce", "7d8f3e4a" },
        { "oauth_signature", "left out of the base string" },
    };
    // formDecode turns "c2" into a name with an empty value and "+" into a blank, so a3 gets "2
    // q", which is encoded once as 2%20q and again within the whole string as 2%2520q.
    for (auto& field : oauth::formDecode("c2&a3=2+q"))
        parameters.push_back(field);
    // The query value %3D%253D is decoded once to "=%3D", encoded as a parameter to %3D%253D, then
    // again to %253D%25253D.
    EXPECT_EQ(oauth::signatureBaseString("POST", "http://example.com/request?b5=%3D%253D&a3=a&c%40=&a2=r%20b", parameters),
              "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%253D%25253D%26c%2540%3D%26c2%3D%26"
              "oauth_consumer_key%3D9djdj82h48djs9d2%26oauth_nonce%3D7d8f3e4a%26oauth_signature_method%3DHMAC-SHA1%26"
              "oauth_timestamp%3D137131201%26oauth_token%3Dkkg2d1bg8f75shh5");
}

TEST(OAuth, BaseStringURI)
{
    // Each case shows one normalization: scheme and host lower-cased, ports 80 and 443 dropped
    // while 8080 and 4711 stay, query, fragment and user info removed, an empty path made "/";
    // path case and %20 stay.
    struct Case {
        const char* url;
        const char* expected;
    } cases[] = {
        { "HTTP://EXAMPLE.COM:80/r%20v/X?id=123", "http://example.com/r%20v/X" },
        { "https://www.example.net:8080/?q=1", "https://www.example.net:8080/" },
        { "https://www.example.net:443/a#frag", "https://www.example.net/a" },
        { "http://127.0.0.1:4711", "http://127.0.0.1:4711/" },
        { "http://user:pw@example.com/p", "http://example.com/p" },
    };
    for (auto& c : cases)
        EXPECT_EQ(oauth::baseStringURI(c.url), c.expected) << c.url;
}

TEST(OAuth, PercentEncodingKeepsOnlyUnreservedCharacters)
{
    // Only letters, digits and "-._~" pass unchanged; blanks, "+", "*", each byte of a multibyte
    // character and an embedded NUL become %XX in upper-case hex.
    EXPECT_EQ(oauth::percentEncode("Ladies + Gentlemen"), "Ladies%20%2B%20Gentlemen");
    EXPECT_EQ(oauth::percentEncode("An encoded string!"), "An%20encoded%20string%21");
    EXPECT_EQ(oauth::percentEncode("Dogs, Cats & Mice"), "Dogs%2C%20Cats%20%26%20Mice");
    EXPECT_EQ(oauth::percentEncode("-._~azAZ09"), "-._~azAZ09");
    EXPECT_EQ(oauth::percentEncode("\xE2\x98\x83=*"), "%E2%98%83%3D%2A") << "UTF-8 bytes, upper-case hex";
    EXPECT_EQ(oauth::percentEncode(std::string("a\0b", 3)), "a%00b");
}

TEST(OAuth, FormRoundTripAndDecoding)
{
    // The value mixes non-ASCII bytes, "&", "=", "+" and "%", and the second field is empty, so
    // the round trip shows each is escaped and an empty value survives.
    oauth::Parameters fields = { { "status", "Caf\xC3\xA9 & cr\xC3\xA8me = 1+1 100%" }, { "empty", "" } };
    std::string body = oauth::formEncode(fields);
    EXPECT_EQ(body.find_first_of(" +"), std::string::npos) << body;
    EXPECT_EQ(oauth::formDecode(body), fields);

    // The empty piece between "&&" is dropped, "flag" without "=" gets an empty value, "+" becomes
    // a blank, and the broken escapes "%zz" and "%4" stay literal, leaving four fields.
    auto answer = oauth::formDecode("oauth_token=a%2Bb&&flag&oauth_token_secret=x+y&bad=%zz%4");
    ASSERT_EQ(answer.size(), 4u);
    EXPECT_EQ(oauth::formValue(answer, "oauth_token"), "a+b");
    EXPECT_EQ(oauth::formValue(answer, "flag"), "");
    EXPECT_EQ(oauth::formValue(answer, "oauth_token_secret"), "x y");
    EXPECT_EQ(oauth::formValue(answer, "bad"), "%zz%4") << "broken escapes stay as sent";
    EXPECT_EQ(oauth::formValue(answer, "missing"), std::nullopt);
}

TEST(OAuth, HMACAndBase64KnownValues)
{
    // RFC 2202 test case 2 (effcdf6ae5eb2fa2d27416d5f184df9c259a7c79) in Base64.
    EXPECT_EQ(oauth::hmacSHA1Base64("Jefe", "what do ya want for nothing?"), "7/zfauXrL6LSdBbV8YTfnCWafHk=");
    // The Base64 cases cover every padding length: one byte gives two "=", two bytes one, and six
    // bytes, a multiple of three, none.
    EXPECT_EQ(oauth::base64Encode(""), "");
    EXPECT_EQ(oauth::base64Encode("f"), "Zg==");
    EXPECT_EQ(oauth::base64Encode("fo"), "Zm8=");
    EXPECT_EQ(oauth::base64Encode("foobar"), "Zm9vYmFy");
}

TEST(OAuth, NoncesAreFreshAndPlain)
{
    std::set<std::string> seen;
    // Fifty nonces must each have at least 16 characters, pass percentEncode unchanged so they
    // need no escaping, and all differ.
    for (int i = 0; i < 50; ++i) {
        std::string nonce = oauth::makeNonce();
        EXPECT_GE(nonce.size(), 16u);
        EXPECT_EQ(oauth::percentEncode(nonce), nonce);
        seen.insert(nonce);
    }
    EXPECT_EQ(seen.size(), 50u);
}
