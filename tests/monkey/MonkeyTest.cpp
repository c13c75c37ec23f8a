// Random use of the demo app, headless: taps, drags, pinches, rotations and tab switches, with the
// feeds, thumbnails and audio served by a local server that answers slowly and fails at random.
// Nothing may crash, trip a sanitizer or leave the main loop stuck.
//
// Seeded and reproducible as far as the network allows: the seed is printed first, and
// KITEWING_MONKEY_SEED plays that seed again. KITEWING_MONKEY_SECONDS runs events for that long
// (CI gives it a minute) instead of the fixed number of a normal test run.
#include "../support/MainLoop.h"
#include "../support/TempFolder.h"
#include "../support/TestHTTPServer.h"

#include "platform/foundation/FileSystem.h"
#include "platform/headless/HeadlessScreen.h"
#include "platform/ui/containers/TabBarController.h"
#include "screens/common/SnoopWindow.h"
#include "shell/AppLauncher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

namespace kw {
namespace {

std::filesystem::path demoBundle() { return std::filesystem::path(KW_SOURCE_DIR) / "examples/demo"; }

// A feed of `count` stories: every third with a thumbnail, every fourth with an audio enclosure,
// every seventh linking to another feed on the server.
std::string feedDocument(const std::string& base, const std::string& name, int count)
{
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\" xmlns:media=\"http://search.yahoo.com/mrss/\"><channel>"
        << "<title>" << name << "</title><link>" << base << "/</link>";
    for (int i = 0; i < count; ++i) {
        out << "<item><title>Story " << i << " of " << name << " &amp; a longer headline that wraps</title>"
            << "<link>" << base << (i % 7 == 3 ? "/nested-" + std::to_string(i) + ".xml" : "/story/" + std::to_string(i)) << "</link>"
            << "<guid>" << name << "-" << i << "</guid>"
            << "<pubDate>Sat, 12 Dec 2026 " << 10 + i % 10 << ":00:00 GMT</pubDate>"
            << "<description>&lt;p&gt;Summary of story " << i << " with some words to wrap over two lines of the row.&lt;/p&gt;</description>";
        if (i % 3 == 0)
            out << "<media:thumbnail url=\"" << base << "/thumb-" << i % 9 << ".png\"/>";
        if (i % 4 == 1)
            out << "<enclosure url=\"" << base << "/audio-" << i << ".mp3\" length=\"4000\" type=\"audio/mpeg\"/>";
        out << "</item>";
    }
    out << "</channel></rss>";
    return out.str();
}

// The server: feeds for every .xml address, images for .png and .jpg, bytes for the rest; a
// quarter of the answers wait up to a second, one in eight fails, one in sixteen breaks off.
class FlakyServer {
public:
    explicit FlakyServer(std::uint32_t seed)
        : m_random(seed)
        , m_server([this](const test::TestHTTPServer::Request& request, test::TestHTTPServer::Connection& connection) { answer(request, connection); })
    {
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(m_server.port()); }

private:
    int roll(int sides)
    {
        std::lock_guard lock(m_mutex);
        return std::uniform_int_distribution<int>(0, sides - 1)(m_random);
    }

    void answer(const test::TestHTTPServer::Request& request, test::TestHTTPServer::Connection& connection)
    {
        if (roll(4) == 0)
            connection.pause(std::chrono::milliseconds(roll(1000)));
        if (roll(8) == 0) {
            connection.respond(500, "broken");
            return;
        }
        std::string body;
        std::string type = "application/octet-stream";
        const auto& path = request.target;
        if (path.ends_with(".xml")) {
            body = feedDocument(base(), path, 5 + roll(40));
            type = "text/xml";
        } else if (path.ends_with(".png") || path.ends_with(".jpg")) {
            body = thumbnail();
            type = "image/png";
        } else {
            body.assign(4000, '\x55');
        }
        if (roll(16) == 0) {
            // Promise more than is sent, then hang up.
            connection.write("HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size() * 2) + "\r\n\r\n");
            connection.write(std::string_view(body).substr(0, body.size() / 2));
            return;
        }
        if (roll(3) == 0) {
            connection.beginChunked(200, type);
            for (std::size_t at = 0; at < body.size(); at += 1000)
                connection.chunk(std::string_view(body).substr(at, 1000));
            connection.endChunks();
            return;
        }
        connection.respond(200, body, type);
    }

    static const std::string& thumbnail()
    {
        static const std::string bytes = [] {
            auto read = readFileBytes(std::filesystem::path(KW_SOURCE_DIR) / "examples/demo/tabbar_images/news.png");
            return read.ok() ? std::string(read->begin(), read->end()) : std::string();
        }();
        return bytes;
    }

    std::mutex m_mutex;
    std::mt19937 m_random;
    test::TestHTTPServer m_server;
};

// The demo bundle with its feed addresses pointed at the flaky server.
std::filesystem::path bundlePointedAt(const std::filesystem::path& folder, const std::string& base)
{
    std::filesystem::copy(demoBundle(), folder, std::filesystem::copy_options::recursive);
    auto plist = folder / "global.plist";
    auto read = readFileBytes(plist);
    EXPECT_TRUE(read.ok());
    std::string text(read->begin(), read->end());
    for (std::size_t at; (at = text.find("http://127.0.0.1:8765")) != std::string::npos;)
        text.replace(at, std::strlen("http://127.0.0.1:8765"), base);
    std::ofstream(plist, std::ios::binary | std::ios::trunc) << text;
    return folder;
}

std::uint32_t chosenSeed()
{
    if (const char* given = std::getenv("KITEWING_MONKEY_SEED"))
        return std::uint32_t(std::strtoul(given, nullptr, 10));
    return std::random_device{}();
}

TEST(Monkey, RandomUseOfTheDemoAppCrashesNothing)
{
    const auto seed = chosenSeed();
    std::fprintf(stderr, "monkey: seed %u (KITEWING_MONKEY_SEED=%u replays it)\n", seed, seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    const char* secondsText = std::getenv("KITEWING_MONKEY_SECONDS");
    const double seconds = secondsText ? std::atof(secondsText) : 0;
    const int events = seconds > 0 ? INT32_MAX : 3000;

    FlakyServer server(seed);
    test::TempFolder folder;
    auto bundle = bundlePointedAt(folder.path() / "bundle", server.base());
    test::MainLoop loop;
    HeadlessScreen screen;
    auto launcher = AppLauncher::open(bundle, folder.path() / "data");
    ASSERT_TRUE(launcher.ok()) << launcher.error();
    auto& app = **launcher;
    screen.setWindow(app.window());
    app.launch();
    screen.settle();

    // A watchdog: an event that does not come back within half a minute is a stuck main loop.
    std::atomic<int> done{0};
    std::atomic<bool> finished{false};
    std::thread watchdog([&] {
        int seen = -1;
        auto since = std::chrono::steady_clock::now();
        while (!finished) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (done != seen) {
                seen = done;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since > std::chrono::seconds(30)) {
                std::fprintf(stderr, "monkey: the main loop is stuck after event %d (seed %u)\n", seen, seed);
                std::abort();
            }
        }
    });

    std::mt19937 random(seed);
    auto real = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    auto pick = [&](int sides) { return std::uniform_int_distribution<int>(0, sides - 1)(random); };
    const auto start = std::chrono::steady_clock::now();
    const InterfaceOrientation orientations[] = {InterfaceOrientation::Portrait, InterfaceOrientation::LandscapeLeft,
                                                 InterfaceOrientation::LandscapeRight};
    for (int event = 0; event < events; ++event) {
        if (seconds > 0 && std::chrono::steady_clock::now() - start > std::chrono::duration<double>(seconds))
            break;
        const Point anywhere{real(0, 320), real(0, 480)};
        switch (int kind = pick(100); true) {
        default:
            if (kind < 35) {
                screen.tap(anywhere);
            } else if (kind < 55) {
                // Up and down the list, sometimes far enough down to refresh.
                double x = real(20, 300), y = real(80, 400);
                screen.drag({{x, y}, {x, y + real(-250, 250)}}, real(0.05, 0.6), pick(2) ? 0 : 0.2);
            } else if (kind < 60) {
                double y = real(80, 400);
                screen.drag({{real(200, 310), y}, {real(10, 120), y + real(-10, 10)}}, real(0.05, 0.3));
            } else if (kind < 65) {
                screen.pinch(anywhere, real(20, 80), real(20, 200), real(0.1, 0.5));
            } else if (kind < 69) {
                screen.rotate(orientations[pick(3)]);
            } else if (kind < 80) {
                // The tab bar along the bottom, or the back button at the top left.
                screen.tap(pick(4) ? Point{real(5, 315), 455} : Point{30, 42});
            } else if (kind < 83) {
                if (auto* tabs = app.tabBarController())
                    tabs->setSelectedIndex(pick(int(tabs->viewControllers().size()) + 1) - 1);
            } else if (kind < 85) {
                screen.type("monkey");
            } else {
                // Let the clock and the network move on.
                screen.wait(real(0.01, 2));
                std::this_thread::sleep_for(std::chrono::milliseconds(pick(20)));
            }
        }
        screen.settle();
        if (event % 50 == 0)
            (void)screen.render(1);
        done = event;
    }
    app.terminate();
    finished = true;
    watchdog.join();
    std::fprintf(stderr, "monkey: %d events, seed %u\n", int(done) + 1, seed);
}

} // namespace
} // namespace kw
