/*
 * Runs raw bytes through one part of the app at a time (feed parsing and archiving, property-list
 * configuration, entity conversion, address policy, image decoding) and aborts through require
 * when an invariant breaks. Each target is a free function with the Target signature. targetNamed
 * picks one from a fixed table by the name given at build time, and silenceLog installs a log hook
 * that drops every line. Targets keep no state between inputs, and each input is parsed from
 * scratch. Round-trip checks compare the app's own outputs against each other, such as JSON dumps,
 * entry counts and re-read archives, rather than against fixed answers.
 */
#include "FuzzTargets.h"

#include "app/BundleCheck.h"
#include "app/ConfigReaders.h"
#include "feed/fetch/FeedParser.h"
#include "feed/model/FeedJSON.h"
#include "feed/parse/AbstractParser.h"
#include "feed/parse/FeedDecoding.h"
#include "feed/parse/FeedDocument.h"
#include "feed/text/HTMLEntitiesConverter.h"
#include "feed/text/XMLEntities.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/net/AddressPolicy.h"
#include "platform/net/URL.h"
#include "platform/ui/drawing/Image.h"

#include <cstdlib>
#include <cstdio>

namespace kw::fuzz {

namespace {

// A failed invariant is a finding: abort so the fuzzer keeps the input.
void require(bool condition, const char* what)
{
    // The reason goes to stderr before the abort, so a crash report names which invariant failed.
    // Aborting instead of throwing means no caller can catch and hide the finding.
    if (!condition) {
        std::fprintf(stderr, "fuzz invariant failed: %s\n", what);
        std::abort();
    }
}

// Views the bytes as text without copying them, so the view is valid only while the fuzzer's
// buffer is. Zero bytes stay inside the text.
std::string_view asText(std::span<const std::uint8_t> bytes)
{
    return { reinterpret_cast<const char*>(bytes.data()), bytes.size() };
}

// Calls every scalar reader on every value, and the colour readers on every dictionary, so each
// reader meets every value type at every depth. The root is depth 0. The depth check runs after
// the children, so it is first tested at the deepest value reached, and it allows up to
// maximumDepth + 1.
void readEveryValue(const Value& value, int depth)
{
    // The readers must answer for any type without crashing, at any depth.
    (void)readBoolean(value);
    (void)readNumber(value);
    (void)integerValue(value);
    (void)readText(value);
    if (auto* dictionary = value.asDictionary()) {
        (void)readColour(value, "header_bg_");
        (void)hasColour(value, "row_title_");
        for (auto& [key, item] : *dictionary)
            readEveryValue(item, depth + 1);
    } else if (auto* array = value.asArray()) {
        for (auto& item : *array)
            readEveryValue(item, depth + 1);
    }
    require(depth <= PropertyList::maximumDepth + 1, "a value nested deeper than property lists allow");
}

// Enough story elements for the parse to leave some out of its tree.
bool mayHaveStoriesPastTheLimit(std::string_view text)
{
    // Counts raw substring matches in tags, text and attributes alike, so the count can run high.
    // A high count only costs the extra whole-document parse in feedBody.
    size_t found = 0;
    for (std::string_view name : { "item", "entry" }) {
        // Each search restarts just past the previous match, so "itemitem" counts 2: one match at
        // 0, then one at 4.
        for (size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + name.size()))
            ++found;
    }
    // With N as maxEntriesDefault, the comparison runs once N + 1 matches are seen.
    return found > static_cast<size_t>(AbstractParser::maxEntriesDefault);
}

std::string dumpJSON(const Feed& feed)
{
    // A compact dump (indent -1) that replaces invalid UTF-8 instead of throwing, so two feeds can
    // be compared as strings even when the parsed text holds broken bytes.
    return feedToJSON(feed).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace

void feedBody(std::span<const std::uint8_t> bytes)
{
    // parseFeedBody must give a feed for any bytes at all, so a null result is itself a finding.
    auto feed = parseFeedBody(bytes);
    require(feed != nullptr, "parseFeedBody gave no feed");

    if (mayHaveStoriesPastTheLimit(asText(bytes))) {
        // Leaving the stories past the limit out of the tree must not change the feed.
        auto whole = feedDecoding::parseDocument(bytes);
        // Builds the feed from the whole document, which is parsed without the pruning, so it can
        // be compared with the pruned parse above.
        auto fromWhole = feedDecoding::feedFromDocument(whole.document);
        // The document is needed only to build fromWhole, so it is freed before the comparison.
        if (whole.document)
            xmlFreeDoc(whole.document);
        require(dumpJSON(*fromWhole) == dumpJSON(*feed), "the feed differs from the one the whole tree gives");
    }

    // What the tab does next: store it, read it back on the next launch, merge the next fetch.
    auto archived = feed->archivedData();
    // The archive must read back with every entry, just as it would on the next launch.
    auto restored = Feed::unarchive(archived);
    require(restored != nullptr, "a parsed feed did not read back from its archive");
    require(restored->entryCount() == feed->entryCount(), "the archive lost entries");
    // Merges the freshly parsed feed into its own restored copy, so the incoming entries are the
    // ones the copy already holds. Only crashes and sanitizer reports count here.
    restored->mergeFeed(feed, 100);
    (void)dumpJSON(*restored);
    // The per-entry renderers are called only for their side effects, and their output is not
    // checked.
    for (auto& entry : restored->entries()) {
        (void)entry->toJavascript();
        (void)entry->getDisplayContent();
        (void)entry->getMediaLink();
    }
}

void feedArchive(std::span<const std::uint8_t> bytes)
{
    // Any bytes may be offered as an archive. A rejection is fine, and only what is accepted must
    // survive a second write.
    auto feed = Feed::unarchive(bytes);
    if (!feed)
        return;
    // Whatever was accepted must store again and read back the same.
    auto again = Feed::unarchive(feed->archivedData());
    require(again != nullptr, "an accepted archive did not survive a second write");
    require(again->entryCount() == feed->entryCount(), "a second write lost entries");
    for (auto& entry : feed->entries()) {
        (void)entry->toJavascript();
        // Stored thumbnails decode when a row shows them: make that happen.
        if (auto& image = entry->thumbnailImage())
            require(image->rgbaPixels().size() == static_cast<size_t>(image->width()) * image->height() * 4, "thumbnail pixels do not match its size");
    }
}

void configuration(std::span<const std::uint8_t> bytes)
{
    auto parsed = PropertyList::read(bytes);
    // Only a dictionary root goes on, since that is how the configuration readers and the checker
    // take global.plist.
    if (!parsed || !parsed->asDictionary())
        return;
    const Value& plist = parsed.value();
    readEveryValue(plist, 0);
    (void)maxStories(plist);
    (void)checkConfiguration("/nonexistent-fuzz-bundle", plist).text();
    // What stores it again (user defaults, archives) must manage too.
    auto written = PropertyList::write(plist, PropertyList::Format::Binary);
    if (written)
        require(static_cast<bool>(PropertyList::read(written.value())), "a written property list did not read back");
}

void entities(std::span<const std::uint8_t> bytes)
{
    auto text = asText(bytes);
    HTMLEntitiesConverter converter;
    (void)converter.convertEntiesInString(text);
    // Every entity the encoding writes is in the table, and the decoding never reads what it
    // produced: decoding undoes the encoding exactly, whatever the text holds.
    require(converter.convertEntiesInString(stringByEncodingXMLEntities(text)) == text, "decoding the encoded text did not give the text back");
}

// Only checks that normaliseURL survives any text. The normalised address is not examined.
void feedURL(std::span<const std::uint8_t> bytes)
{
    (void)FeedParser::normaliseURL(std::string(asText(bytes)));
}

void addresses(std::span<const std::uint8_t> bytes)
{
    std::string_view text = asText(bytes);
    auto newline = text.find('\n');
    std::string_view address = text.substr(0, newline);
    std::string_view reference = newline == std::string_view::npos ? text : text.substr(newline + 1);

    // What a browser would read the scheme as: the text after the spaces and control characters
    // at its start, up to the first ":".
    auto schemeAsRead = [](std::string_view url) {
        while (!url.empty() && static_cast<unsigned char>(url.front()) <= 0x20)
            url.remove_prefix(1);
        std::string scheme(url.substr(0, url.find(':')));
        for (char& c : scheme)
            c = (c >= 'A' && c <= 'Z') ? char(c | 0x20) : c;
        return scheme;
    };
    // Both halves face every policy, since either one could be what arrives from a feed or a page.
    for (std::string_view url : {address, reference}) {
        std::string scheme = schemeAsRead(url);
        bool web = scheme == "http" || scheme == "https";
        if (addressPolicy::allowsPage(url))
            require(web || scheme == "about", "a page of another scheme is allowed");
        if (addressPolicy::allowsPageBase(url))
            require(web, "a base of another scheme is allowed");
        if (addressPolicy::allowsDesktop(url))
            require(web || scheme == "mailto", "the desktop is handed another scheme");
        // A rewritten browser link must be plain http and must also pass the desktop policy
        // itself.
        if (auto browserLink = addressPolicy::browserLinkAddress(url))
            require(browserLink->starts_with("http://") && addressPolicy::allowsDesktop(*browserLink), "a browser link is not a web address");
        if (auto origin = webOriginOfURL(url))
            require(isWebURL(*origin), "a web origin is not a web address");
        (void)addressPolicy::isOnHost(url, "itunes.apple.com");
        (void)addressPolicy::refusalMessage(url);
    }
    // Only a reference without a scheme of its own counts as relative. Whenever resolveWebURL
    // resolves one, the result must be http or https, whatever the address half holds.
    if (auto resolved = resolveWebURL(address, reference); resolved && !schemeOfURL(reference)) {
        std::string scheme = schemeAsRead(*resolved);
        require(scheme == "http" || scheme == "https", "a relative address resolved off the web");
    }
}

void image(std::span<const std::uint8_t> bytes)
{
    // Both sides must be positive and at most maximumDimension. The pixel count is taken in 64
    // bits, so two maximal sides cannot overflow int before the comparison with maximumPixels.
    auto withinLimits = [](const Image& decoded) {
        return decoded.width() > 0 && decoded.height() > 0 && decoded.width() <= Image::maximumDimension
            && decoded.height() <= Image::maximumDimension && std::int64_t(decoded.width()) * decoded.height() <= Image::maximumPixels;
    };
    // The same bytes go through both paths independently: an immediate decode, and a deferred PNG
    // built from its own copy of the bytes.
    if (auto decoded = Image::imageWithData(bytes))
        require(withinLimits(*decoded), "a decoded image is past the limits");
    if (auto deferred = Image::imageWithPNGData({ bytes.begin(), bytes.end() })) {
        require(withinLimits(*deferred), "a deferred PNG is past the limits");
        // Reading the pixels of the deferred image must give exactly four bytes for each pixel of
        // the size it reported.
        require(deferred->rgbaPixels().size() == static_cast<size_t>(deferred->width()) * deferred->height() * 4, "deferred pixels do not match its size");
    }
}

Target targetNamed(std::string_view name)
{
    struct Named {
        std::string_view name;
        Target target;
    };
    // Names are matched exactly and case-sensitively, and the first match in table order wins.
    static constexpr Named targets[] = {
        { "feed_body", feedBody },
        { "feed_archive", feedArchive },
        { "configuration", configuration },
        { "entities", entities },
        { "feed_url", feedURL },
        { "image", image },
        { "addresses", addresses },
    };
    for (auto& named : targets) {
        if (named.name == name)
            return named.target;
    }
    // LLVMFuzzerInitialize aborts on this null, so a build with an unknown target name fails at
    // start-up instead of running nothing.
    return nullptr;
}

void silenceLog()
{
    // The hook is installed once, at fuzzer initialisation, before any input runs.
    setLogHook([](const std::string&) {});
}

} // namespace kw::fuzz
