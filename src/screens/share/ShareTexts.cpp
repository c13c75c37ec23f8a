/*
 * Builds the texts the share screens send: mail bodies, the social network's attachment JSON and
 * the microblog status. Length is counted in UTF-8 characters rather than bytes. characterCount
 * and firstCharacters share the rule that a byte of the form 10xxxxxx continues a character, so a
 * cut always lands on a character's first byte.
 */
#include "screens/share/ShareTexts.h"

#include "feed/text/XMLEntities.h"
#include "platform/foundation/ServiceSettings.h"
#include "platform/net/URL.h"

#include <nlohmann/json.hpp>

namespace kw::ShareTexts {

namespace {

constexpr const char* publisherURLKey = "publisher_url";
constexpr const char* defaultPublisherURL = "https://www.kitewing.app";

constexpr bool isContinuationByte(char c)
{
    // True for bytes 0x80 to 0xBF, the trailing bytes of a multi-byte UTF-8 character.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Where the character after the first `count` ones starts: the text's size when it has no more.
size_t offsetOfCharacter(std::string_view text, size_t count)
{
    // For example, in "héllo", where é takes two bytes, count 2 returns 3, so the first two
    // characters are the three bytes of "hé".
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (isContinuationByte(text[i]))
            continue;
        if (seen == count)
            return i;
        ++seen;
    }
    return text.size();
}

std::string html(std::string_view text)
{
    return stringByEncodingXMLEntities(text);
}

} // namespace

size_t characterCount(std::string_view text)
{
    size_t count = 0;
    for (char c : text) {
        if (!isContinuationByte(c))
            ++count;
    }
    return count;
}

std::string_view firstCharacters(std::string_view text, size_t count)
{
    return text.substr(0, offsetOfCharacter(text, count));
}

std::string publisherURL()
{
    // An absent or empty publisher_url setting gives the default address.
    return ServiceSettings::nonEmptyValue(publisherURLKey).value_or(defaultPublisherURL);
}

std::string publisherHost()
{
    std::string url = publisherURL();
    // The whole address is used when no host can be read from it.
    return hostOfURL(url).value_or(url);
}

std::string mailBody(std::string_view title, std::string_view linkAddress, std::string_view linkText,
                     std::string_view applicationName, bool credited)
{
    std::string body = "I thought you would find this interesting:<br /><br />";
    // Every inserted value is entity-encoded, so a title holding "<" or a quote cannot break the
    // markup or the href attribute.
    body += html(title);
    body += " - <a href=\"";
    body += html(linkAddress);
    body += "\">";
    body += html(linkText);
    body += "</a><br /><br />Shared from ";
    body += html(applicationName);
    // Without credit the body ends with the plain sentence; with credit, a link to the publisher
    // follows.
    if (!credited)
        return body + ", a desktop app.";
    body += ", a desktop app made with <a href=\"";
    body += html(publisherURL());
    body += "\">";
    body += html(publisherHost());
    body += "</a>";
    return body;
}

std::string shortenedDescription(std::string_view description)
{
    if (characterCount(description) <= descriptionLimit)
        return std::string(description);
    std::string_view cut = firstCharacters(description, descriptionLimit);
    // The last blank among the first 150 characters ends the text; a cut there never falls
    // inside a character, since a blank is one byte of its own in UTF-8.
    size_t blank = cut.rfind(' ');
    // A cut that contains no blank gives an empty description rather than half a word.
    if (blank == std::string_view::npos)
        return std::string();
    return std::string(cut.substr(0, blank)) + "...";
}

std::string facebookAttachment(std::string_view title, std::string_view linkURL, std::string_view description,
                               std::string_view thumbnailURL, bool credited)
{
    using Json = nlohmann::ordered_json;
    // ordered_json keeps the keys in the order they are set.
    Json media = Json::object();
    media["type"] = "image";
    media["src"] = thumbnailURL;
    media["href"] = linkURL;
    Json attachment = Json::object();
    attachment["name"] = title;
    attachment["href"] = linkURL;
    attachment["description"] = description;
    attachment["media"] = Json::array({media});
    if (credited) {
        Json credit = Json::object();
        credit["text"] = publisherHost();
        credit["href"] = publisherURL();
        // operator[] creates the "properties" object on first use.
        attachment["properties"]["Brought to you by"] = credit;
    }
    // A stray byte in a feed's text must not stop the post: it goes as U+FFFD.
    return attachment.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Tweet tweet(std::string_view title, std::string_view address)
{
    size_t addressLength = characterCount(address);
    std::string text;
    std::string cutTitle(title);
    // The title is cut only when the address leaves room for it; an address longer than
    // tweetTitleRoom leaves the title whole. The first test also keeps the subtraction from going
    // below zero.
    if (addressLength <= tweetTitleRoom && characterCount(title) > tweetTitleRoom - addressLength)
        cutTitle = std::string(firstCharacters(title, tweetTitleRoom - addressLength)) + "...";
    text = cutTitle + ": " + std::string(address);
    return {cutTitle, text};
}

std::string limitedTweetText(std::string_view text)
{
    // Keeps the first tweetLimit characters whole; a shorter text comes back unchanged.
    return std::string(firstCharacters(text, tweetLimit));
}

} // namespace kw::ShareTexts
