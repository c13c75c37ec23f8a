/*
 * Checks a configuration bundle the way the app will read it, collecting findings that each hold a
 * severity, a key path and a message. A private Checker appends to the report's vector while
 * walking global.plist: the top-level flags, then application, build, configuration and each
 * module. For a whole bundle it then reads Info.plist and the services settings file.
 * checkConfiguration runs only the plist walk, on a value already parsed. checkBundle first checks
 * the folder, reads global.plist, and then runs root, info and services in that order. A report
 * counts errors and warnings and renders them as text lines or as JSON.
 */
#include "app/BundleCheck.h"

#include "app/BundleInfo.h"
#include "app/ConfigReaders.h"
#include "app/GlobalVariables.h"
#include "feed/store/FeedArchiver.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/QuotedText.h"
#include "platform/foundation/ServiceSettings.h"
#include "platform/foundation/Text.h"
#include "platform/net/URL.h"

#include <algorithm>
#include <array>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string_view>

namespace kw {

namespace {

using Severity = BundleFinding::Severity;

// Past this many stored stories a feed costs more than it gives: every fetch merges the new
// entries into all of the stored ones (about 0.2 ms a story) and the archive read at launch
// doubles the app's memory.
constexpr std::int64_t largestCheapStoryLimit = 1000;

// Matched exactly and case-sensitively against ad_type. An empty ad_type is never compared, since
// it switches ads off.
constexpr std::array knownAdTypes { "admob", "google_adsense", "dart", "medialets", "millennial", "custom" };
// The keys each level reads, so that unknownKeys can warn about the rest: a module, its fields,
// its settings, and the mail dictionary in settings.fields.
const std::set<std::string_view> moduleKeys { "fields", "use_google_mobilizer" };
const std::set<std::string_view> fieldKeys { "name", "type", "url", "icon", "js_snippet", "css_snippet", "settings" };
const std::set<std::string_view> settingsKeys { "fields" };
const std::set<std::string_view> mailKeys { "method", "server", "port", "username", "password" };

// The services that present keys, secrets or an account, by the setting holding their address.
struct KeyedService {
    // The setting that holds the service's address; only a plain-http value is reported.
    const char* urlKey;
    const char* name;
    const char* what;
};
// Each entry's name and what fill the plain-http warning, for example "the link shortener's login
// and API key".
constexpr std::array keyedServices {
    KeyedService { "twitter_url", "the microblog", "consumer key and secret and the user's sign-in" },
    KeyedService { "bitly_url", "the link shortener", "login and API key" },
    KeyedService { "facebook_url", "the social network", "application key and secret and the user's session" },
    KeyedService { "analytics_url", "the analytics service", "analytics key" },
};

// Collections are the type every scalar reader gets wrong, so several checks reject exactly these
// two.
bool isCollection(const Value& value)
{
    return value.type() == Value::Type::Dictionary || value.type() == Value::Type::Array;
}

// A value as a finding quotes it: see quotedForMessage.
std::string quotedValue(std::string_view text)
{
    return quotedForMessage(text);
}

// A key as a key path names it: a plain key as it is, any other quoted and shortened.
std::string keyName(std::string_view key)
{
    // A plain key is 1 to 40 ASCII letters, digits, '_', '-' or '$'. Anything else is quoted and
    // cut to 40, so "row_title_red" stays as it is and "a b" is quoted.
    bool plain = !key.empty() && key.size() <= 40 && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '$';
    });
    return plain ? std::string(key) : quotedForMessage(key, 40);
}

// An address whose traffic never leaves the machine: a local stand-in for a service.
bool isLoopback(std::string_view url)
{
    // Without a host the address cannot be shown to stay on this machine, so it is not treated as
    // loopback.
    auto host = hostOfURL(url);
    if (!host)
        return false;
    std::string name = asciiLowercase(*host);
    // The host is lowercased first, so LOCALHOST matches. IPv6 ::1 is accepted with or without
    // brackets.
    if (name == "localhost" || name == "[::1]" || name == "::1")
        return true;
    if (!name.starts_with("127."))
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// Walks configuration values and records findings. It holds a reference to the report's vector, so
// it must not outlive the report. It keeps the bundle path for its file lookups.
class Checker {
public:
    Checker(const std::filesystem::path& bundle, std::vector<BundleFinding>& findings)
        : m_bundle(bundle)
        , m_findings(findings)
    {
    }

    // Findings keep the order they were found in, and nothing is deduplicated.
    void error(std::string path, std::string message) { m_findings.push_back({ Severity::Error, std::move(path), std::move(message) }); }
    void warning(std::string path, std::string message) { m_findings.push_back({ Severity::Warning, std::move(path), std::move(message) }); }

    // A section the app reads as a dictionary; anything else loses all its keys.
    const Value& section(const Value& parent, const std::string& key, const std::string& path)
    {
        const Value& value = parent[key];
        // A missing section is not reported. The value is returned either way, so callers check
        // its keys regardless.
        if (!value.isAbsent() && !value.asDictionary())
            error(path, stringWithFormat("is %@, not a dictionary: every key in it is ignored", typeNameWithArticle(value.type())));
        return value;
    }

    void booleanKey(const Value& parent, const std::string& key, const std::string& path)
    {
        const Value& value = parent[key];
        // Only dictionaries and arrays are errors here; text and numbers are accepted.
        if (isCollection(value))
            error(path, stringWithFormat("is %@, but the app reads it as a boolean (it reads as false)", typeNameWithArticle(value.type())));
    }

    // Returns the number when the key holds one. Anything else reads as 0, which in a colour is a
    // component silently turned black: an error, like a number out of range.
    std::optional<double> numberKey(const Value& parent, const std::string& key, const std::string& path)
    {
        const Value& value = parent[key];
        if (value.isAbsent())
            return std::nullopt;
        // Booleans are rejected along with collections. For other scalars numberValue decides, and
        // a failure quotes the text when there is some and otherwise names the type.
        if (isCollection(value) || value.type() == Value::Type::Boolean) {
            error(path, stringWithFormat("is %@, but the app reads it as a number (it reads as 0)", typeNameWithArticle(value.type())));
            return std::nullopt;
        }
        auto number = numberValue(value);
        if (!number && value.asString())
            error(path, stringWithFormat("%@ is not a number (it reads as 0)", quotedValue(*value.asString())));
        else if (!number)
            error(path, stringWithFormat("is %@, not a number (it reads as 0)", typeNameWithArticle(value.type())));
        // Nothing comes back after an error, so range checks run only on real numbers.
        return number;
    }

    std::optional<std::string> textKey(const Value& parent, const std::string& key, const std::string& path)
    {
        const Value& value = parent[key];
        if (!value.isAbsent() && !value.asString())
            error(path, stringWithFormat("is %@, not text (the app reads it as missing)", typeNameWithArticle(value.type())));
        // A value of another type returns nothing, matching the app reading it as missing.
        return value.asString();
    }

    void identifier(const Value& section, const std::string& path)
    {
        const Value& value = section["pk"];
        if (value.isAbsent())
            return;
        // Only a stored number passes. Text holding digits is an error here, unlike in numberKey.
        if (!value.asNumber())
            error(path, stringWithFormat("is %@; it must be a number", typeNameWithArticle(value.type())));
    }

    void colour(const Value& configuration, const std::string& prefix)
    {
        // Each component key is the prefix plus the colour, such as header_bg_red. A value that
        // passes numberKey must also lie in 0 to 255, so 300 is an error.
        for (const char* component : { "red", "green", "blue" }) {
            std::string key = prefix + component;
            auto number = numberKey(configuration, key, "configuration." + key);
            if (number && (*number < 0 || *number > 255))
                error("configuration." + key, stringWithFormat("%g is outside 0 to 255", *number));
        }
    }

    void unknownKeys(const Value& dictionary, const std::set<std::string_view>& known, const std::string& path)
    {
        if (auto* entries = dictionary.asDictionary()) {
            // Only the key names are checked here, not their values.
            for (auto& [key, value] : *entries) {
                if (!known.contains(key))
                    warning(path + "." + keyName(key), "the app does not read this key");
            }
        }
    }

    void root(const Value& plist)
    {
        for (const char* key : { "display_details_title", "hide_weblink_button", "is_tessaly_publish" })
            booleanKey(plist, key, key);
        textKey(plist, "tessaly_host", "tessaly_host");

        const Value& application = section(plist, "application", "application");
        identifier(application, "application.pk");
        booleanKey(application, "show_intro_video", "application.show_intro_video");
        for (const char* key : { "display_name", "urbanairship_app_key", "urbanairship_app_secret" })
            textKey(application, key, std::string("application.") + key);

        const Value& build = section(plist, "build", "build");
        identifier(build, "build.pk");

        // The configuration section is checked even when it is not a dictionary, in which case
        // section has already reported it.
        configuration(section(plist, "configuration", "configuration"));
        modules(plist);
    }

    void configuration(const Value& configuration)
    {
        for (const char* key : { "login", "encryption", "share_twitter", "share_facebook", "share_email", "favorites_tab" })
            booleanKey(configuration, key, std::string("configuration.") + key);
        for (const char* prefix : { "header_bg_", "row_title_", "row_desc_" })
            colour(configuration, prefix);
        headerImage(configuration);

        // Login is decided with the app's own boolean reader, so the login_url and encryption
        // checks follow what the app will actually do.
        bool login = readBoolean(configuration["login"]);
        auto loginURL = textKey(configuration, "login_url", "configuration.login_url");
        if (login) {
            if (!loginURL || loginURL->empty())
                error("configuration.login_url", "login is on but there is no login_url to send the form to");
            else if (!isHTTPURL(*loginURL))
                error("configuration.login_url", stringWithFormat("%@ is not an http or https address", quotedValue(*loginURL)));
        }
        if (readBoolean(configuration["encryption"]) && !login)
            warning("configuration.encryption", "encryption is on without login: the key is never obtained, so message modules never appear");

        auto adType = textKey(configuration, "ad_type", "configuration.ad_type");
        textKey(configuration, "ad_tag", "configuration.ad_tag");
        if (adType && !adType->empty() && std::find(knownAdTypes.begin(), knownAdTypes.end(), *adType) == knownAdTypes.end())
            warning("configuration.ad_type", stringWithFormat("%@ matches no ad network, so no ad is shown (use admob, google_adsense, dart, medialets, millennial or custom; \"\" switches ads off)", quotedValue(*adType)));

        // Judged the way the app reads it: a collection is an error, and a non-integer or zero
        // means the default 100. E.g. "abc" gets a warning that feeds keep 100, -5 one that feeds
        // keep every entry, and 5000 one about cost past 1000.
        const Value& maxStories = configuration["max_stories"];
        if (!maxStories.isAbsent()) {
            if (isCollection(maxStories)) {
                error("configuration.max_stories", stringWithFormat("is %@, but the app reads it as a number (it reads as 100)", typeNameWithArticle(maxStories.type())));
            } else {
                auto limit = integerValue(maxStories);
                if (!limit || *limit <= 0)
                    warning("configuration.max_stories", stringWithFormat("%@ is not a positive number: %@",
                                                                          maxStories.asString() ? quotedValue(*maxStories.asString()) : maxStories.description(),
                                                                          limit && *limit < 0 ? "feeds keep every entry" : "feeds keep 100 entries"));
                else if (*limit > largestCheapStoryLimit)
                    warning("configuration.max_stories", stringWithFormat("%@ is more than %@: every fetch costs about 0.2 ms per stored story, and the app takes twice the memory at launch",
                                                                          *limit, largestCheapStoryLimit));
            }
        }
    }

    void modules(const Value& plist)
    {
        const Value& modules = plist["modules"];
        if (modules.isAbsent())
            return;
        auto* list = modules.asArray();
        if (!list) {
            // Without an array there are no tabs to check, so the walk stops here.
            error("modules", stringWithFormat("is %@, not an array: the app has no tabs", typeNameWithArticle(modules.type())));
            return;
        }
        // Maps each module name to the index of its first holder, so a duplicate's error can cite
        // the earlier module.
        std::map<std::string, size_t> names;
        for (size_t i = 0; i < list->size(); ++i) {
            std::string path = stringWithFormat("modules[%u]", i);
            const Value& module = (*list)[i];
            if (!module.asDictionary()) {
                error(path, stringWithFormat("is %@, not a dictionary", typeNameWithArticle(module.type())));
                // A module that is not a dictionary has no fields to check, so the loop moves to
                // the next one.
                continue;
            }
            unknownKeys(module, moduleKeys, path);
            booleanKey(module, "use_google_mobilizer", path + ".use_google_mobilizer");
            const Value& fields = section(module, "fields", path + ".fields");
            // Classified the way start-up does, so the findings describe the tab the user will get.
            this->module(fields, moduleKind(module), path + ".fields", names, i);
        }
    }

    void module(const Value& fields, ModuleKind kind, const std::string& path, std::map<std::string, size_t>& names, size_t index)
    {
        unknownKeys(fields, fieldKeys, path);
        auto name = textKey(fields, "name", path + ".name");
        // An absent name is an error and an empty one is too. A name of the wrong type was already
        // reported by textKey. Any other name is checked as a file name and for uniqueness.
        if (!name && fields["name"].isAbsent())
            error(path + ".name", "the module has no name (its tab title and archive name)");
        else if (name && name->empty())
            error(path + ".name", "the module's name is empty");
        else if (name) {
            nameAsFileName(*name, path + ".name");
            // emplace keeps the first index: with modules 0 and 3 both named "News", modules[3]
            // gets the error citing modules[0].
            auto [existing, inserted] = names.emplace(*name, index);
            if (!inserted)
                error(path + ".name", stringWithFormat("%@ is also the name of modules[%u]; names must be unique", quotedValue(*name), existing->second));
        }

        auto type = textKey(fields, "type", path + ".type");
        // A type is given, yet the module was classified as a feed. If the lowercased type names
        // another kind, only its case is wrong, so "Album" gets a warning that it is not "album".
        if (type && kind == ModuleKind::Feed) {
            auto lower = asciiLowercase(*type);
            if (moduleKindForType(lower) != ModuleKind::Feed)
                warning(path + ".type", stringWithFormat("%@ is not %@: types are compared exactly, so this module is a feed", quotedValue(*type), quotedValue(lower)));
            else
                warning(path + ".type", stringWithFormat("%@ is not a known type (album, georss, message, html), so this module is a feed", quotedValue(*type)));
        }

        auto url = textKey(fields, "url", path + ".url");
        // Albums and GeoRSS modules read a feed address just as feeds do, so they need url too.
        bool feedLike = kind == ModuleKind::Feed || kind == ModuleKind::Album || kind == ModuleKind::GeoRSS;
        if (feedLike && (!url || url->empty()))
            error(path + ".url", "the module has no feed address");

        textKey(fields, "js_snippet", path + ".js_snippet");
        textKey(fields, "css_snippet", path + ".css_snippet");
        if (auto icon = textKey(fields, "icon", path + ".icon"))
            this->icon(*icon, path + ".icon");

        const Value& settings = section(fields, "settings", path + ".settings");
        unknownKeys(settings, settingsKeys, path + ".settings");
        const Value& mail = section(settings, "fields", path + ".settings.fields");
        unknownKeys(mail, mailKeys, path + ".settings.fields");
        auto method = textKey(mail, "method", path + ".settings.fields.method");
        for (const char* key : { "server", "username", "password" })
            textKey(mail, key, path + ".settings.fields." + key);
        const Value& port = mail["port"];
        // Text and numbers are both accepted for the port; only collections and booleans are
        // errors.
        if (isCollection(port) || port.type() == Value::Type::Boolean)
            error(path + ".settings.fields.port", stringWithFormat("is %@; it must be a number or text", typeNameWithArticle(port.type())));

        // Without "email" the composer posts its form to url; with no url the post has nowhere to
        // go and every message the user writes fails.
        if (kind == ModuleKind::Message && method != "email" && (!url || url->empty()))
            error(path + ".url", "a message module needs the address that receives its form post in url "
                                 "(or settings.fields.method \"email\" to send it as mail)");
        // Comparing the optional method with "email" is false when it is missing, so a module
        // without a method takes the form-post branch above.
        if (kind == ModuleKind::Message && method == "email") {
            if (!url || url->empty())
                error(path + ".url", "an e-mail message module needs the recipient address in url");
            for (const char* key : { "server", "username", "password" }) {
                // Read directly rather than through textKey, which has already reported wrong
                // types above; here only a missing or empty value counts.
                auto value = mail[key].asString();
                if (!value || value->empty())
                    error(path + ".settings.fields." + key, stringWithFormat("an e-mail message module needs the mail %@", key));
            }
        }
    }

    // A module's name is its tab title and the name of its feed archive and of its pictures
    // (kitewing snapshot). Characters that act on a terminal instead of showing cannot be a
    // title; a name a file cannot carry is stored under a made-up file name (a prefix and a
    // digest), which the app copes with but nobody looking at the data folder would recognise.
    void nameAsFileName(const std::string& name, const std::string& path)
    {
        // Walks the name one UTF-8 character at a time. An undecodable byte (length 0) is skipped
        // one byte at a time, so the loop always advances. The two flags gather across the whole
        // name.
        std::string_view rest = name;
        bool notUTF8 = false;
        bool acting = false;
        while (!rest.empty()) {
            char32_t character = 0;
            std::size_t length = decodeUTF8Character(rest, character);
            notUTF8 = notUTF8 || length == 0;
            acting = acting || (length > 0 && isActingCharacter(character));
            rest.remove_prefix(std::max<std::size_t>(length, 1));
        }
        // A UTF-8 fault is reported before a control character, and either one ends the check, so
        // a name gets at most one of these errors.
        if (notUTF8) {
            error(path, stringWithFormat("%@ is not UTF-8 text: the tab cannot show it, and its archive is stored under a made-up file name", quotedValue(name)));
            return;
        }
        if (acting) {
            error(path, stringWithFormat("%@ holds a control character: the tab cannot show it, and its archive is stored under a made-up file name",
                                         quotedValue(name)));
            return;
        }
        // The caller passes only non-empty names, so front() is valid here. At most one warning is
        // given, in this order: length, then '/', then a leading dot.
        if (name.size() > FeedArchiver::maximumFileNameBytes)
            warning(path, stringWithFormat("%@ is %u bytes long, more than a file name may take (%u): its archive is stored under a shortened name "
                                           "and its pictures are named after its first characters",
                                           quotedValue(name), name.size(), FeedArchiver::maximumFileNameBytes));
        else if (name.find('/') != std::string::npos)
            warning(path, stringWithFormat("%@ holds \"/\", which a file name cannot: its archive is stored under a made-up file name", quotedValue(name)));
        else if (name.front() == '.')
            warning(path, stringWithFormat("%@ starts with \".\", which makes a hidden file: its archive is stored under a made-up file name", quotedValue(name)));
    }

    // The bundle's own services settings: a service that presents keys or accounts is pointed at
    // an address they would cross the network in the clear to. A stand-in on this machine (the
    // demo's) is fine: nothing leaves it.
    void services()
    {
        // An empty result ends the check without a finding. A contained failure is reported with
        // its own error text, and the check stops.
        auto settings = ServiceSettings::readIn(m_bundle);
        if (!settings)
            return;
        if (!*settings) {
            error(ServiceSettings::fileName, stringWithFormat("%@; the app uses the generic settings instead", (*settings).error()));
            return;
        }
        const Value& root = (*settings).value();
        if (!root.asDictionary()) {
            error(ServiceSettings::fileName, stringWithFormat("is %@, not a dictionary: the app uses the generic settings instead", typeNameWithArticle(root.type())));
            return;
        }
        for (auto& service : keyedServices) {
            std::string path = std::string(ServiceSettings::fileName) + "." + service.urlKey;
            const Value& value = root[service.urlKey];
            if (value.isAbsent())
                continue;
            auto url = value.asString();
            if (!url) {
                error(path, stringWithFormat("is %@, not text (the app reads it as missing)", typeNameWithArticle(value.type())));
                continue;
            }
            if (startsWithIgnoringASCIICase(*url, "http://") && !isLoopback(*url))
                warning(path, stringWithFormat("%@ is plain http: %@'s %@ would cross the network readable by anyone on the way (use https)",
                                               quotedValue(*url), service.name, service.what));
        }
    }

    // The key's presence alone puts header_image.png into every tab's bar in place of its title,
    // so a bundle without the file gets bars with neither.
    void headerImage(const Value& configuration)
    {
        // Any value switches the image on. An explicit false gets its own warning, and the file
        // check below runs either way.
        const Value& value = configuration["header_image"];
        if (value.isAbsent())
            return;
        if (value.type() == Value::Type::Boolean && !readBoolean(value))
            warning("configuration.header_image", "is false, but the key's presence alone switches the header image on (remove the key to switch it off)");
        auto file = Paths::resourceInside(m_bundle, headerImageFile);
        std::error_code ignored;
        // The error_code overload keeps a filesystem failure from throwing, and such a failure
        // counts as a missing file. No path from resourceInside counts as missing too.
        if (!file || !std::filesystem::is_regular_file(*file, ignored))
            warning("configuration.header_image", stringWithFormat("the header image is on but the bundle has no %@: every tab's bar shows neither an image nor its title", headerImageFile));
    }

    // An icon is a file name inside tabbar_images, found the way the app finds every bundle file:
    // a name or link that leads elsewhere on the machine is an error, not an icon.
    void icon(const std::string& icon, const std::string& path)
    {
        auto folder = Paths::resourceInside(m_bundle, "tabbar_images");
        // An empty icon skips the lookup and gets the "not in" error. With the folder found, a
        // name that yields no file leads outside it, so "../x" is reported as leading outside the
        // folder.
        auto file = folder && !icon.empty() ? Paths::resourceInside(*folder, icon) : std::nullopt;
        std::error_code ignored;
        if (!icon.empty() && folder && !file)
            error(path, stringWithFormat("%@ leads outside the bundle's tabbar_images folder", quotedValue(icon)));
        else if (!file || !std::filesystem::is_regular_file(*file, ignored))
            error(path, stringWithFormat("%@ is not in the bundle's tabbar_images folder", quotedValue(icon)));
    }

    void info()
    {
        // A read failure is reported with its own text. A read that succeeds although the file is
        // absent gets one warning in place of the three field checks.
        auto info = BundleInfo::read(m_bundle);
        if (!info) {
            error(BundleInfo::fileName, info.error());
            return;
        }
        std::error_code ignored;
        if (!std::filesystem::exists(m_bundle / BundleInfo::fileName, ignored)) {
            warning(BundleInfo::fileName, "missing: the app has no version, name or identifier");
            return;
        }
        if (!info->identifier)
            warning("Info.plist.CFBundleIdentifier", "missing: the app's data would share the generic data folder");
        if (!info->version)
            warning("Info.plist.CFBundleVersion", "missing: an update cannot be told apart, so stored feeds are never refreshed on upgrade");
        if (!info->name)
            warning("Info.plist.CFBundleName", "missing: share texts name the app as (null)");
    }

private:
    std::filesystem::path m_bundle;
    std::vector<BundleFinding>& m_findings;
};

const char* severityName(Severity severity)
{
    return severity == Severity::Error ? "error" : "warning";
}

} // namespace

std::string BundleFinding::line() const
{
    return stringWithFormat("%@: %@: %@", severityName(severity), keyPath, message);
}

size_t BundleCheckReport::errorCount() const
{
    // Counts only errors; every other finding is a warning.
    return static_cast<size_t>(std::count_if(findings.begin(), findings.end(), [](auto& f) { return f.severity == Severity::Error; }));
}

size_t BundleCheckReport::warningCount() const
{
    // Every finding is either an error or a warning, so the warnings are the remainder.
    return findings.size() - errorCount();
}

std::string BundleCheckReport::text() const
{
    if (findings.empty())
        return stringWithFormat("%@: no problems found\n", bundle.string());
    std::string out;
    for (auto& finding : findings)
        out += finding.line() + "\n";
    // Each count chooses singular or plural for itself, e.g. "1 error, 2 warnings".
    out += stringWithFormat("%@: %u error%@, %u warning%@\n", bundle.string(), errorCount(), errorCount() == 1 ? "" : "s",
                            warningCount(), warningCount() == 1 ? "" : "s");
    return out;
}

std::string BundleCheckReport::json() const
{
    // ordered_json keeps insertion order, so the output always lists bundle, errors, warnings and
    // then findings.
    nlohmann::ordered_json out;
    out["bundle"] = bundle.string();
    out["errors"] = errorCount();
    out["warnings"] = warningCount();
    out["findings"] = nlohmann::ordered_json::array();
    for (auto& finding : findings)
        out["findings"].push_back({ { "severity", severityName(finding.severity) }, { "path", finding.keyPath }, { "message", finding.message } });
    // Replace invalid UTF-8 from a damaged file rather than throw.
    return out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

BundleCheckReport checkConfiguration(const std::filesystem::path& bundle, const Value& root)
{
    BundleCheckReport report { bundle, {} };
    // Runs only the plist walk, so Info.plist and the services file are not examined. Icon and
    // header-image lookups still look inside the given path.
    Checker(bundle, report.findings).root(root);
    return report;
}

BundleCheckReport checkBundle(const std::filesystem::path& bundle)
{
    BundleCheckReport report { bundle, {} };
    Checker checker(bundle, report.findings);
    std::error_code ignored;
    // Without a folder nothing else can be read, so this is the only finding.
    if (!std::filesystem::is_directory(bundle, ignored)) {
        checker.error(bundle.string(), "not a folder");
        return report;
    }
    // A failed read is a single error and skips the plist walk. Info and services are checked
    // regardless.
    auto configuration = GlobalVariables::readConfiguration(bundle / "global.plist");
    if (!configuration)
        checker.error("global.plist", configuration.error());
    else
        checker.root(configuration.value());
    checker.info();
    checker.services();
    return report;
}

std::vector<std::string> bundleProblemLines(const std::filesystem::path& bundle)
{
    // One formatted line for each finding, in the order the check found them.
    std::vector<std::string> lines;
    for (auto& finding : checkBundle(bundle).findings)
        lines.push_back(finding.line());
    return lines;
}

} // namespace kw
