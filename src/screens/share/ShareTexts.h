#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kw {

// The texts a shared story goes out with: the share mail's HTML body, the short description and
// the attachment the social network's stream dialog gets, and the status text of a tweet. Lengths
// count characters (code points of the UTF-8 text), never bytes, and a cut never splits one.
namespace ShareTexts {

// The characters in UTF-8 text (bytes of an ill-formed sequence count one each).
size_t characterCount(std::string_view text);
// The text's first `count` characters (all of it when it is shorter).
std::string_view firstCharacters(std::string_view text, size_t count);

// The web site of the service the app was made with (services setting "publisher_url"), and its
// host name as the credited texts name it.
std::string publisherURL();
std::string publisherHost();

// The share mail's HTML body: the title, then a link (its address and text), then the app's name.
// Every value goes in as HTML text (the address also as an attribute value), so a title with "<"
// or "&" reads as written and an address cannot break out of its attribute. The credited variant
// ends with a link to the publisher's site.
std::string mailBody(std::string_view title, std::string_view linkAddress, std::string_view linkText,
                     std::string_view applicationName, bool credited);

// A description for the stream dialog: up to 150 characters unchanged; a longer one cut at the
// last blank among its first 150 characters, followed by "..."; empty when there is no blank there.
std::string shortenedDescription(std::string_view description);
constexpr size_t descriptionLimit = 150;

// The stream dialog's attachment, JSON text with the members in this order: name, href,
// description, media (one image: type, src, href) and, credited, properties naming the publisher.
std::string facebookAttachment(std::string_view title, std::string_view linkURL, std::string_view description,
                               std::string_view thumbnailURL, bool credited);

// A tweet: the title, ": " and the address, in at most 140 characters when the title had to be
// cut. A title longer than the room the address leaves (135 characters less the address) is cut
// to that room and followed by "..."; with an address past 135 characters the title is kept whole.
struct Tweet {
    std::string title;
    std::string text;
};
Tweet tweet(std::string_view title, std::string_view address);
constexpr size_t tweetLimit = 140;
constexpr size_t tweetTitleRoom = 135;

// Typing: a status text past 140 characters keeps its first 140.
std::string limitedTweetText(std::string_view text);

} // namespace ShareTexts

} // namespace kw
