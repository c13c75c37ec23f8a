#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/web/WebView.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kw {

class Entry;
class Feed;
class Link;

// What a touched link in an entry page asks of the screen showing it.
class EntryPageActions {
public:
    virtual ~EntryPageActions() = default;
    virtual void playAudioWithLink(const Link& link) = 0;
    virtual void playVideoWithLink(const Link& link) = 0;
    // Opens an address in the in-app browser.
    virtual void gotoWebpageView(const std::string& address) = 0;
};

// One entry as the HTML page the entry screen shows, and the page's rules: which navigations it
// follows, what a touched link does instead, and the scripts run once it has loaded. Plain logic
// over the entry, the module of the tab showing it and the configuration; the screen owns the
// web view and calls in. Main thread.
//
// The page comes from the bundle's "entry_view_header.html", a format template whose eight %@
// placeholders take, in order: the entry object script, the title colour, the module's snippets,
// the title, the author, the date, the play button's address and the entry's content. The title,
// author and date go in as HTML text (escaped); the content is the feed's markup and goes in as
// it is.
class EntryPage {
public:
    static constexpr const char* templateName = "entry_view_header.html";
    static constexpr const char* playButtonName = "play-button.jpg";

    struct Page {
        std::string html;
        std::optional<std::string> baseURL;
    };

    // The whole page for the entry of `feed`; `module` is the element of the configuration's
    // modules for the tab showing it (absent when there is none), `plist` the configuration.
    static Page build(const Feed& feed, const Entry& entry, const Value& module, const Value& plist);

    // The parts of a page.
    // The module's fields -> js_snippet followed by fields -> css_snippet, without separator.
    static std::string snippetText(const Value& module);
    // configuration -> row_title_red / _green / _blue as six upper-case hex digits ("0080FF").
    static std::string colourText(const Value& plist);
    // The feed's host when the entry's markup uses relative images and the host is not empty.
    static std::optional<std::string> baseAddress(const Feed& feed, const Entry& entry);
    // The template as UTF-8 text; nothing (logged) when it cannot be found or read.
    static std::optional<std::string> readTemplate();
    // The template filled for the entry.
    static std::string fillTemplate(const std::string& pageTemplate, const Entry& entry, const std::string& colour,
                                    const std::string& snippets);
    // What shows when the template cannot be read: the title and the content on a plain page.
    static std::string fallbackPage(const Entry& entry);

    // Whether the page view has seen the first request since the last entry screen loaded its
    // view (the page's own load). One value for the whole process.
    static bool isPageLoaded();
    static void setIsPageLoaded(bool loaded);

    // The decision for one request of the page view: the first request after a reset and any
    // request the user did not start by touching a link load; a touched link never loads in the
    // page. It plays the entry's media ("play://"), opens outside the app ("browser://", as
    // http://) or goes to the in-app browser.
    static bool shouldStartLoad(const std::string& url, WebViewNavigationType type, const Entry& entry, EntryPageActions& actions);

    // The scripts to run once the page has loaded, in order: show the play button when the entry
    // has media; put the thumbnail in for microblog entries.
    static std::vector<std::string> scriptsAfterLoad(const Entry& entry);
    // Hides the network activity indicator and runs scriptsAfterLoad in the page.
    static void pageDidFinishLoad(WebView& webView, const Entry& entry);

    // The text as the inside of a quoted JavaScript string literal (either quote): backslashes,
    // quotes, line ends, U+2028/U+2029, other control characters and "<" (so no "</script>")
    // escaped.
    static std::string javascriptStringContent(std::string_view text);
    // The text as HTML text: & < > " ' as entities. Absent is "(null)".
    static std::string htmlText(const std::optional<std::string>& text);
    // The address pages use for a bundle resource.
    static std::string resourceAddress(const std::string& name);
};

} // namespace kw
