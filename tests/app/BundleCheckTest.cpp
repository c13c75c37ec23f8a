/*
 * Tests for the bundle checker. Each fixture bundle, or a copy of one altered on disk, goes
 * through checkBundle or checkConfiguration. The test then compares the key paths of the findings,
 * by severity, with an expected list and searches the report text for an expected phrase. Most
 * tests are driven by tables of cases, each labelled so that a failure names its bundle or
 * situation, and altered copies live in temporary folders so the fixtures stay unchanged. The last
 * test reads the generic bundle's own service settings rather than a fixture.
 */
#include "app/BundleCheck.h"

#include "feed/store/FeedArchiver.h"

#include "platform/foundation/Paths.h"
#include "platform/foundation/ServiceSettings.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>

namespace kw {
namespace {

// Fixture bundles sit under the build-provided fixtures directory, one folder per bundle named in
// the cases below.
const std::filesystem::path fixtures = std::filesystem::path(KW_FIXTURES_DIR) / "bundles";

// Returns the key paths in the report's order, so tests compare order as well as content, and
// duplicates count.
std::vector<std::string> paths(const BundleCheckReport& report, BundleFinding::Severity severity)
{
    std::vector<std::string> result;
    for (auto& finding : report.findings) {
        if (finding.severity == severity)
            result.push_back(finding.keyPath);
    }
    return result;
}

TEST(BundleCheck, EachErrorClassIsReportedWithItsKeyPath)
{
    struct Case {
        const char* bundle;
        std::vector<std::string> errors;
        const char* mentions;
    };
    // Each case lists every expected error key path in order, so an extra or missing error fails
    // it; mentions is a phrase searched for in the report text.
    Case cases[] = {
        { "missing-global", { "global.plist" }, "No such file" },
        { "not-a-plist", { "global.plist" }, "line 6" },
        { "root-not-dictionary", { "global.plist" }, "not a dictionary" },
        { "module-without-name", { "modules[0].fields.name" }, "no name" },
        { "duplicate-names", { "modules[2].fields.name" }, "modules[0]" },
        { "feed-without-url", { "modules[0].fields.url", "modules[1].fields.url", "modules[2].fields.url" }, "no feed address" },
        { "email-module-incomplete", { "modules[0].fields.url", "modules[0].fields.settings.fields.username", "modules[0].fields.settings.fields.password" }, "e-mail" },
        { "login-without-url", { "configuration.login_url" }, "login_url" },
        { "identifier-not-number", { "application.pk", "build.pk" }, "must be a number" },
        { "wrong-value-type", { "display_details_title", "configuration.share_email", "configuration.max_stories" }, "reads it as" },
        { "colour-out-of-range", { "configuration.header_bg_red", "configuration.header_bg_green" }, "outside 0 to 255" },
        // A text holding a number ("92") is a number; a word or a boolean turns the component black.
        { "colour-not-a-number", { "configuration.header_bg_red", "configuration.row_desc_blue" }, "\"dark\" is not a number" },
        // Posted forms need an address; a method other than "email" is still a form post.
        { "message-without-address", { "modules[0].fields.url", "modules[1].fields.url" }, "form post" },
        { "icon-missing", { "modules[1].fields.icon" }, "sport.png" },
        // An icon is a file inside the bundle, never a way to another file on the machine.
        { "icon-outside", { "modules[0].fields.icon", "modules[1].fields.icon" }, "\"/etc/passwd\" leads outside" },
        { "modules-not-array", { "modules" }, "not an array" },
    };
    for (auto& c : cases) {
        auto report = checkBundle(fixtures / c.bundle);
        EXPECT_EQ(paths(report, BundleFinding::Severity::Error), c.errors) << c.bundle << "\n" << report.text();
        EXPECT_NE(report.text().find(c.mentions), std::string::npos) << c.bundle << "\n" << report.text();
        // Every case here is a failing bundle, so hasErrors must be true as well as the key paths
        // matching.
        EXPECT_TRUE(report.hasErrors());
    }
}

TEST(BundleCheck, WarningsDoNotFailTheBundle)
{
    auto report = checkBundle(fixtures / "warnings-only");
    EXPECT_FALSE(report.hasErrors()) << report.text();
    // The list is exact and ordered, so the two findings on configuration.header_image each count.
    EXPECT_EQ(paths(report, BundleFinding::Severity::Warning),
              (std::vector<std::string> { "configuration.header_image", "configuration.header_image", "configuration.encryption",
                                          "configuration.ad_type", "configuration.max_stories", "modules[0].fields.type",
                                          "modules[1].fields.type", "modules[2].colour" }));
    // header_image is on by being there, even as false, and the bundle has no header_image.png.
    EXPECT_NE(report.text().find("presence alone"), std::string::npos) << report.text();
    EXPECT_NE(report.text().find("no header_image.png"), std::string::npos) << report.text();
}

// The story limit as the app reads it: what keeps no sensible number of stories, and what keeps
// so many that every fetch and every launch pays for it, is worth a line each; the rest is fine.
TEST(BundleCheck, StoryLimitsOutsideWhatFeedsCanCarry)
{
    // Each case rewrites max_stories in a fresh copy of the demo bundle, so one case's edit cannot
    // leak into the next.
    test::TempFolder root;
    const auto demo = std::filesystem::path(KW_FIXTURES_DIR) / ".." / ".." / "examples" / "demo";
    std::ifstream in(demo / "global.plist");
    const std::string plist((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // This is the demo's exact text for its limit of 50; the ASSERT below stops the test if the
    // demo's plist no longer contains it, since the replace would then have nothing to find.
    const std::string demoLimit = "<key>max_stories</key>\n\t\t<integer>50</integer>";
    ASSERT_NE(plist.find(demoLimit), std::string::npos);
    struct Case {
        const char* value; // as written in global.plist
        const char* mentions; // nothing: no warning
    };
    // 1 and 1000 are silent and 1001 warns, so 1000 is the largest limit without a warning; a
    // string holding 250000 is read as that number, and 0 and -1 warn with what feeds then keep.
    const Case cases[] = {
        { "<integer>1</integer>", nullptr },
        { "<integer>1000</integer>", nullptr },
        { "<integer>1001</integer>", "1001 is more than 1000: every fetch costs about 0.2 ms per stored story, and the app takes twice the memory at launch" },
        { "<string>250000</string>", "250000 is more than 1000" },
        { "<real>1000.5</real>", nullptr },
        { "<integer>0</integer>", "feeds keep 100 entries" },
        { "<integer>-1</integer>", "feeds keep every entry" },
    };
    for (auto& c : cases) {
        auto bundle = root / "bundle";
        // The previous case's copy is cleared first, because a recursive copy onto existing files
        // without overwrite options fails.
        std::filesystem::remove_all(bundle);
        std::filesystem::copy(demo, bundle, std::filesystem::copy_options::recursive);
        auto text = plist;
        text.replace(text.find(demoLimit), demoLimit.size(), std::string("<key>max_stories</key>") + c.value);
        std::ofstream(bundle / "global.plist") << text;
        auto report = checkBundle(bundle);
        EXPECT_FALSE(report.hasErrors()) << c.value << "\n" << report.text();
        if (!c.mentions) {
            EXPECT_TRUE(paths(report, BundleFinding::Severity::Warning).empty()) << c.value << "\n" << report.text();
            continue;
        }
        // When a warning is expected, it must be the only one and must be on
        // configuration.max_stories.
        EXPECT_EQ(paths(report, BundleFinding::Severity::Warning), std::vector<std::string> { "configuration.max_stories" }) << c.value;
        EXPECT_NE(report.text().find(c.mentions), std::string::npos) << c.value << "\n" << report.text();
    }
}

TEST(BundleCheck, TheDemoBundleIsCleanAndSaysSoInOneLine)
{
    auto report = checkBundle(std::filesystem::path(KW_FIXTURES_DIR) / ".." / ".." / "examples" / "demo");
    EXPECT_TRUE(report.findings.empty()) << report.text();
    auto text = report.text();
    // A clean report's text holds a single newline, so it prints as one line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

TEST(BundleCheck, JsonCarriesEveryFinding)
{
    auto report = checkBundle(fixtures / "duplicate-names");
    auto json = nlohmann::json::parse(report.json());
    // duplicate-names has one error and no warnings, so the JSON counts and the single finding's
    // path mirror the text report.
    EXPECT_EQ(json["errors"], 1);
    EXPECT_EQ(json["warnings"], 0);
    ASSERT_EQ(json["findings"].size(), 1u);
    EXPECT_EQ(json["findings"][0]["severity"], "error");
    EXPECT_EQ(json["findings"][0]["path"], "modules[2].fields.name");
}

// What may stand where a bundle file should be: each is an error naming the file, found without
// waiting on a FIFO, reading a huge file or showing what a link outside the bundle leads to.
TEST(BundleCheck, BundleFilesMustBeOrdinaryFilesInsideTheBundle)
{
    test::TempFolder root;
    std::filesystem::create_directories(root / "elsewhere");
    // A plist outside the bundle carries a recognisable marker; every case checks that the marker
    // never reaches the report.
    std::ofstream(root / "elsewhere" / "secret.plist")
        << "<plist><dict><key>configuration</key><dict><key>header_bg_red</key><string>OUTSIDE-SECRET</string></dict></dict></plist>";
    // Each case starts from a copy of icon-missing with its missing icon supplied, so the only
    // error left is the one the case plants.
    auto copyOfDemo = [&](const std::string& name) {
        auto bundle = root / name;
        std::filesystem::copy(fixtures / "icon-missing", bundle, std::filesystem::copy_options::recursive);
        std::ofstream(bundle / "tabbar_images" / "sport.png") << "png";
        return bundle;
    };
    struct Case {
        const char* name;
        const char* file;
        std::function<void(const std::filesystem::path&)> replace; // given the file's path
        const char* mentions;
    };
    // An ASSERT inside a lambda returns only from the lambda, so a failed mkfifo is recorded and
    // the case still runs.
    auto fifo = [](const std::filesystem::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); };
    Case cases[] = {
        { "fifo-global", "global.plist", fifo, "not a regular file" },
        { "fifo-info", "Info.plist", fifo, "not a regular file" },
        { "sparse-global", "global.plist", [](auto& path) { std::filesystem::resize_file(path, std::uint64_t(5) << 30); }, "too large" },
        { "zero-global", "global.plist", [](auto& path) { std::filesystem::create_symlink("/dev/zero", path); }, "outside the bundle" },
        { "outside-global", "global.plist", [&](auto& path) { std::filesystem::create_symlink(root / "elsewhere" / "secret.plist", path); }, "outside the bundle" },
        { "outside-info", "Info.plist", [&](auto& path) { std::filesystem::create_symlink("../elsewhere/secret.plist", path); }, "outside the bundle" },
    };
    for (auto& c : cases) {
        auto bundle = copyOfDemo(c.name);
        // Every case except sparse-global replaces the file, so the original is removed first; the
        // sparse case grows the file in place.
        if (std::string(c.name) != "sparse-global")
            std::filesystem::remove(bundle / c.file);
        c.replace(bundle / c.file);
        auto report = checkBundle(bundle);
        // The planted problem must be the only error, and it is named by the file itself rather
        // than by a key path.
        EXPECT_EQ(paths(report, BundleFinding::Severity::Error), std::vector<std::string> { c.file }) << c.name << "\n" << report.text();
        EXPECT_NE(report.text().find(c.mentions), std::string::npos) << c.name << "\n" << report.text();
        EXPECT_EQ(report.text().find("OUTSIDE-SECRET"), std::string::npos) << c.name << "\n" << report.text();
    }

    // A link that stays inside the bundle is the bundle's own business.
    auto linked = copyOfDemo("inside-link");
    std::filesystem::rename(linked / "global.plist", linked / "configuration.plist");
    // The relative link target keeps global.plist inside the bundle, and that must raise no error.
    std::filesystem::create_symlink("configuration.plist", linked / "global.plist");
    auto report = checkBundle(linked);
    EXPECT_FALSE(report.hasErrors()) << report.text();
}

// A module's name is its tab title and the file name of its archive and its pictures. A name that
// cannot be shown is an error; one a file name cannot carry is stored under a made-up name, which
// the check points out. Findings quote the name escaped and, when long, shortened.
TEST(BundleCheck, ModuleNamesThatCannotBeFileNames)
{
    using Severity = BundleFinding::Severity;
    struct Case {
        const char* what;
        std::string name;
        std::optional<Severity> severity;
        std::string mentions;
    };
    // A name of maximumFileNameBytes bytes is the longest accepted silently, while 303 bytes
    // warns; the expected phrase shows that the shortened message keeps the name's end.
    const Case cases[] = {
        { "plain", "Top Stories", std::nullopt, "" },
        { "beyond ASCII", "Caf\u00e9 \u2615", std::nullopt, "" },
        { "as long as a file name may be", std::string(FeedArchiver::maximumFileNameBytes, 'n'), std::nullopt, "" },
        { "a line break", "News\nSport", Severity::Error, "\"News\\nSport\" holds a control character" },
        { "a terminal escape", "\x1b[2JNews", Severity::Error, "\"\\x1B[2JNews\" holds a control character" },
        { "a direction override", "\u202Eswen", Severity::Error, "control character" },
        { "not UTF-8", "bad\xff", Severity::Error, "\"bad\\xFF\" is not UTF-8" },
        { "too long", std::string(300, 'n') + "END", Severity::Warning, "nEND\" is 303 bytes long" },
        { "a path separator", "News/Sport", Severity::Warning, "holds \"/\"" },
        { "a hidden file", ".News", Severity::Warning, "starts with \".\"" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The configuration is minimal: one module with the case's name and a feed url, so the
        // name is the only thing that can draw a finding.
        Value root(Dictionary { { "modules", Value::Array { Dictionary { { "fields", Dictionary { { "name", c.name }, { "url", "https://a.example/rss" } } } } } } });
        auto report = checkConfiguration(fixtures, root);
        auto errors = paths(report, Severity::Error);
        auto warnings = paths(report, Severity::Warning);
        auto expected = std::vector<std::string> { "modules[0].fields.name" };
        // The severity decides which list must hold modules[0].fields.name, and the other list
        // must be empty.
        EXPECT_EQ(errors, c.severity == Severity::Error ? expected : std::vector<std::string> {}) << report.text();
        EXPECT_EQ(warnings, c.severity == Severity::Warning ? expected : std::vector<std::string> {}) << report.text();
        // An empty mentions string is always found, so cases expecting no finding pass this check.
        EXPECT_NE(report.text().find(c.mentions), std::string::npos) << report.text();
        for (auto& finding : report.findings) {
            EXPECT_LT(finding.message.size(), 400u) << "a long name is shown shortened";
            // No message may carry a raw byte below 0x20 or equal to 0x7f, so names must reach the
            // report escaped.
            for (char byte : finding.message)
                EXPECT_FALSE(static_cast<unsigned char>(byte) < 0x20 || byte == 0x7f) << finding.message;
        }
    }
}

// Services that present keys or accounts must not be reached over plain http, where anyone on the
// way reads them; a stand-in on this machine (the demo's) is no such risk and is not reported.
TEST(BundleCheck, KeyedServicesOverPlainHTTPWarn)
{
    test::TempFolder root;
    struct Case {
        const char* what;
        std::string services;
        std::vector<std::string> warnings;
        std::vector<std::string> errors;
    };
    // Wraps the entries in a minimal plist dictionary to be written as services.plist.
    auto settings = [](const std::string& entries) { return "<plist><dict>" + entries + "</dict></plist>"; };
    const Case cases[] = {
        { "https everywhere",
          settings("<key>twitter_url</key><string>https://api.twitter.com</string><key>bitly_url</key><string>https://api.bit.ly</string>"),
          {}, {} },
        { "plain http",
          settings("<key>twitter_url</key><string>http://api.twitter.com</string><key>bitly_url</key><string>HTTP://api.bit.ly/</string>"
                   "<key>facebook_url</key><string>http://www.facebook.com</string><key>analytics_url</key><string>http://stats.example/s</string>"),
          { "services.plist.twitter_url", "services.plist.bitly_url", "services.plist.facebook_url", "services.plist.analytics_url" }, {} },
        { "stand-ins on this machine",
          settings("<key>twitter_url</key><string>http://127.0.0.1:8765/twitter</string><key>bitly_url</key><string>http://localhost:9/b</string>"
                   "<key>facebook_url</key><string>http://[::1]:9/f</string>"),
          {}, {} },
        { "a host that only starts like a loopback address", settings("<key>bitly_url</key><string>http://127.0.0.1.evil.example/</string>"),
          { "services.plist.bitly_url" }, {} },
        { "keyless services", settings("<key>mobilizer_url</key><string>http://www.google.com</string>"), {}, {} },
        { "not text", settings("<key>bitly_url</key><integer>7</integer>"), {}, { "services.plist.bitly_url" } },
        { "not a property list", "<plist><dict><key>a</dict>", {}, { "services.plist" } },
        { "not a dictionary", "<plist><array/></plist>", {}, { "services.plist" } },
    };
    int index = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto bundle = root / std::to_string(index++);
        std::filesystem::copy(fixtures / "warnings-only", bundle, std::filesystem::copy_options::recursive);
        auto before = checkBundle(bundle);
        std::ofstream(bundle / "services.plist") << c.services;
        auto report = checkBundle(bundle);
        auto warnings = paths(report, BundleFinding::Severity::Warning);
        // The warnings-only fixture already warns, so its earlier warning count is stripped from
        // the front; this compares only what services.plist adds and requires those warnings to
        // follow the fixture's own.
        warnings.erase(warnings.begin(), warnings.begin() + static_cast<long>(paths(before, BundleFinding::Severity::Warning).size()));
        EXPECT_EQ(warnings, c.warnings) << report.text();
        EXPECT_EQ(paths(report, BundleFinding::Severity::Error), c.errors) << report.text();
        // Only cases that expect plain-http warnings check the phrase.
        if (!c.warnings.empty()) {
            EXPECT_NE(report.text().find("plain http"), std::string::npos) << report.text();
        }
    }
}

// The generic app's own settings reach every service over https.
TEST(BundleCheck, TheGenericServicesUseHTTPS)
{
    auto settings = ServiceSettings::readIn(std::filesystem::path(KW_FIXTURES_DIR) / ".." / ".." / "bundle");
    // Both the outer result and the value it holds must be present before the entries can be read.
    ASSERT_TRUE(settings && *settings);
    auto* entries = (*settings)->asDictionary();
    ASSERT_TRUE(entries);
    int addresses = 0;
    for (auto& [key, value] : *entries) {
        // Only keys ending in _url with non-empty text are counted as addresses.
        if (!key.ends_with("_url") || value.asString().value_or("").empty())
            continue;
        ++addresses;
        EXPECT_TRUE(value.asString()->starts_with("https://")) << key << ": " << *value.asString();
    }
    // At least five addresses must be found, so settings with nothing to check cannot pass.
    EXPECT_GE(addresses, 5);
}

} // namespace
} // namespace kw
