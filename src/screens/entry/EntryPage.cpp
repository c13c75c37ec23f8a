/*
 * Turns one feed entry into the HTML page the entry screen shows, and decides what the page's
 * requests and touched links do. build reads the bundle's template and fills it with the entry's
 * script, the configured title colour, the tab module's snippets, the escaped title, author and
 * date, the play button's address and the raw content. If the template cannot be read, it uses a
 * plain fallback page, and it picks a base address either way. A process-wide flag lets exactly
 * one request, the page's own load, through after each reset. pageDidFinishLoad then runs the
 * follow-up scripts.
 */
#include "screens/entry/EntryPage.h"

#include "app/ConfigReaders.h"
#include "feed/model/Entry.h"
#include "feed/model/Feed.h"
#include "feed/model/Link.h"
#include "feed/text/XMLEntities.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Text.h"
#include "platform/net/AddressPolicy.h"
#include "platform/ui/core/Application.h"

#include <algorithm>
#include <cmath>

namespace kw {

namespace {

// One flag for the whole process, not one per screen. The entry screen clears it in viewDidLoad,
// and shouldStartLoad sets it on the next request it sees.
bool s_isPageLoaded = false;

// A template is a few kilobytes; anything near this is not one.
constexpr std::uint64_t maximumTemplateBytes = 1024 * 1024;

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

constexpr std::string_view browserScheme = "browser://";

// One colour component as the page's colour text takes it: 0 to 255, rounded half away from
// zero. A configuration value out of range would spill into the next component's digits.
long colourComponent(const Value& value)
{
    // Dividing, clamping to 0..1 and scaling back keeps each component within 0..255: 300 gives
    // 255, -5 gives 0. NaN or an infinity from the configuration gives 0, not a clamped end.
    double component = readNumber(value) / 255.0;
    if (!std::isfinite(component))
        return 0;
    return std::lround(std::clamp(component, 0.0, 1.0) * 255.0);
}

} // namespace

std::string EntryPage::resourceAddress(const std::string& name)
{
    // Pages never read local files: the web view serves the bundle's resources under the app's
    // own scheme.
    return WebView::bundleResourceURL(name);
}

std::string EntryPage::snippetText(const Value& module)
{
    std::string text;
    if (auto js = readText(module["fields"]["js_snippet"]))
        text += *js;
    if (auto css = readText(module["fields"]["css_snippet"]))
        text += *css;
    return text;
}

std::string EntryPage::colourText(const Value& plist)
{
    const Value& section = plist["configuration"];
    // Red takes the top byte, green the middle and blue the low one. Red 0, green 128, blue 255
    // pack to 0x0080FF, printed as "0080FF".
    long packed = colourComponent(section["row_title_red"]) * 65536 + colourComponent(section["row_title_green"]) * 256
        + colourComponent(section["row_title_blue"]);
    return stringWithFormat("%06lX", packed);
}

std::optional<std::string> EntryPage::baseAddress(const Feed& feed, const Entry& entry)
{
    auto& host = feed.host();
    if (!entry.useHost() || !host || host->empty())
        return std::nullopt;
    // The base is the page's origin: a feed's base of file:/// would let the story's scripts
    // reach the user's files. The parser ignores such bases already; archives written before it
    // did may still hold one.
    if (!addressPolicy::allowsPageBase(*host)) {
        // The logged host is cut to its first 200 characters.
        KW_LOG_AT(nullptr, "not a web address, no base for the page: %@", host->substr(0, 200));
        return std::nullopt;
    }
    return *host;
}

std::optional<std::string> EntryPage::readTemplate()
{
    auto path = Paths::resource(templateName);
    if (!path) {
        KW_LOG_AT(nullptr, "no page template %@", templateName);
        return std::nullopt;
    }
    // A read that fails, including one over maximumTemplateBytes, is logged with its error and
    // yields nothing, which makes build use fallbackPage.
    auto bytes = readFileBytes(*path, maximumTemplateBytes);
    if (!bytes) {
        KW_LOG_AT(nullptr, "cannot read the page template %@: %@", path->string(), bytes.error());
        return std::nullopt;
    }
    return std::string(bytes.value().begin(), bytes.value().end());
}

std::string EntryPage::htmlText(const std::optional<std::string>& text)
{
    if (!text)
        return "(null)";
    return stringByEncodingXMLEntities(*text);
}

std::string EntryPage::fillTemplate(const std::string& pageTemplate, const Entry& entry, const std::string& colour,
                                    const std::string& snippets)
{
    // The template is the bundle's file: only its %@ and %% are placeholders.
    std::string script = entry.toJavascript();
    // Only these three go through htmlText, so an absent title, author or date shows as "(null)".
    // The content below goes in as the feed's markup.
    std::string title = htmlText(entry.title());
    std::string author = htmlText(entry.author());
    std::string updated = htmlText(entry.updated());
    std::string playButton = resourceAddress(playButtonName);
    auto content = entry.getDisplayContent();
    // The eight values must stay in the order the template's placeholders expect.
    return fillTextTemplate(pageTemplate, {script, colour, snippets, title, author, updated, playButton,
                                           content ? std::optional<std::string_view>(*content) : std::nullopt});
}

std::string EntryPage::fallbackPage(const Entry& entry)
{
    // The fallback escapes the title but not the content; absent content gives an empty div.
    return "<html><head><meta name=\"viewport\" content=\"width=device-width\"></head>"
           "<body style=\"font-family:sans-serif;margin:10px\"><h2>"
        + htmlText(entry.title()) + "</h2><div>" + entry.getDisplayContent().value_or("") + "</div></body></html>";
}

EntryPage::Page EntryPage::build(const Feed& feed, const Entry& entry, const Value& module, const Value& plist)
{
    Page page;
    if (auto pageTemplate = readTemplate())
        page.html = fillTemplate(*pageTemplate, entry, colourText(plist), snippetText(module));
    else
        page.html = fallbackPage(entry);
    // The base address is chosen the same way whether the template or the fallback page was used.
    page.baseURL = baseAddress(feed, entry);
    return page;
}

bool EntryPage::isPageLoaded()
{
    return s_isPageLoaded;
}

void EntryPage::setIsPageLoaded(bool loaded)
{
    s_isPageLoaded = loaded;
}

bool EntryPage::shouldStartLoad(const std::string& url, WebViewNavigationType type, const Entry& entry, EntryPageActions& actions)
{
    // The first request after a reset is the page itself.
    if (!s_isPageLoaded) {
        // The indicator shown here is hidden again by pageDidFinishLoad.
        Application::shared().setNetworkActivityIndicatorVisible(true);
        s_isPageLoaded = true;
        return true;
    }
    // Form posts, reloads, history moves and other non-link navigations load in the page
    // unchanged.
    if (type != WebViewNavigationType::LinkClicked)
        return true;

    if (contains(url, "play://")) {
        KW_LOG_AT(nullptr, "here!");
        auto media = entry.getMediaLink();
        if (!media)
            return false;
        if (media->isAudio())
            actions.playAudioWithLink(*media);
        else
            actions.playVideoWithLink(*media);
        return false;
    }
    // Only a link that starts with browser:// is meant for the desktop's browser; the text
    // elsewhere in an address (file:///etc/passwd#browser://x) makes it nothing of the kind.
    if (startsWithIgnoringASCIICase(url, browserScheme)) {
        // browserLinkAddress decides the outside address. An address it refuses brings up the
        // refused-address alert, and nothing opens.
        if (auto address = addressPolicy::browserLinkAddress(url))
            Application::shared().openURL(*address);
        else
            Application::shared().showRefusedAddressAlert(url);
        return false;
    }
    // Any other touched link goes to the screen's in-app browser.
    actions.gotoWebpageView(url);
    return false;
}

std::string EntryPage::javascriptStringContent(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Each byte is handled on its own, so multi-byte UTF-8 passes through unchanged except for
        // the two line-separator sequences below. For example, "a</b" becomes "a\x3C/b" and a tab
        // becomes "\x09".
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\'':
            out += "\\'";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '<':
            out += "\\x3C";
            break;
        default:
            // A two-digit hex escape covers every remaining control byte and DEL.
            if (c < 0x20 || c == 0x7F) {
                out += stringWithFormat("\\x%02X", unsigned(c));
            } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80
                       && (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
                // E2 80 A8 and E2 80 A9 are the UTF-8 bytes of U+2028 and U+2029. The check needs
                // both following bytes present, and the two extra bytes are skipped once escaped.
                out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                i += 2;
            } else {
                out += char(c);
            }
        }
    }
    return out;
}

std::vector<std::string> EntryPage::scriptsAfterLoad(const Entry& entry)
{
    std::vector<std::string> scripts;
    if (entry.getMediaLink())
        scripts.push_back("document.getElementById('play-button-container').style.display='block';");
    auto& type = entry.type();
    // A search entry always gets the script; a user-timeline entry gets it only when it has a
    // thumbnail image.
    if (type && (*type == "twitterSearch" || (*type == "twitterUserTimeline" && entry.thumbnailImage()))) {
        KW_LOG_AT(nullptr, "adding thumbnail for twitter");
        std::string script = stringWithFormat("document.getElementById('tessaly-thumbnail-image').src='%@';",
                                              javascriptStringContent(entry.thumbnail().value_or("(null)")));
        KW_LOG_AT(nullptr, "js %@", script);
        scripts.push_back(std::move(script));
    }
    return scripts;
}

void EntryPage::pageDidFinishLoad(WebView& webView, const Entry& entry)
{
    Application::shared().setNetworkActivityIndicatorVisible(false);
    for (auto& script : scriptsAfterLoad(entry))
        webView.evaluateJavaScript(script);
}

} // namespace kw
