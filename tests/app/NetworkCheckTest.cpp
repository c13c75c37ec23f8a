/*
 * Tests the app's network check, which asks a reachability service for internet and Wi-Fi status
 * and, when offline, shows one alert per run. The fixtures install a FixedReachability whose state
 * each test flips, inside a test MainLoop that collects alerts without a screen. NetworkCheck is
 * reset before each test because its once-per-run alert state would otherwise carry over. The
 * override tests set KITEWING_NETWORK, build the app's service with createReachability, check the
 * variable is read once when the service is made, and restore it afterwards.
 */
#include "app/NetworkCheck.h"
#include "platform/foundation/Log.h"
#include "support/MainLoop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace kw {
namespace {

class NetworkCheckTest : public ::testing::Test {
protected:
    void SetUp() override { NetworkCheck::resetForTesting(); }

    // Members are initialised in declaration order, so the reachability must come before the
    // MainLoop that takes it, and m_alerts after the loop it points into.
    std::shared_ptr<FixedReachability> m_reachability = std::make_shared<FixedReachability>();
    test::MainLoop m_platform { m_reachability };
    HeadlessAlertPresenter* m_alerts = &m_platform.alerts();
};

TEST_F(NetworkCheckTest, OfflineAlertsOncePerRun)
{
    // Only the first offline answer raises the alert; the second call returns false without
    // showing another.
    m_reachability->setOffline();
    EXPECT_FALSE(NetworkCheck::hasInternet());
    EXPECT_FALSE(NetworkCheck::hasInternet()) << "a second screen asking also gets false";
    ASSERT_EQ(m_alerts->shown().size(), 1u);
    auto& alert = *m_alerts->shown()[0];
    EXPECT_EQ(alert.title(), "http error");
    EXPECT_EQ(alert.message(), "Unable to download new content because this computer does not have connectivity to the Internet.\n\n"
                               "Please retry when you establish connectivity.");
    EXPECT_EQ(alert.buttonTitles(), std::vector<std::string> { "OK" });

    // Connectivity comes back and goes again: still one alert in the run.
    alert.dismissWithClickedButtonIndex(0);
    m_reachability->setWiFi();
    EXPECT_TRUE(NetworkCheck::hasInternet());
    m_reachability->setOffline();
    EXPECT_FALSE(NetworkCheck::hasInternet());
    EXPECT_EQ(m_alerts->shown().size(), 1u);
    EXPECT_TRUE(m_alerts->visible().empty());
}

TEST_F(NetworkCheckTest, WiFiAndCellular)
{
    struct Case {
        void (FixedReachability::*set)();
        bool internet;
        bool wifi;
    };
    // Wi-Fi implies internet and cellular counts as internet without Wi-Fi. The offline row's
    // hasInternet raises the run's single alert.
    Case cases[] = {
        { &FixedReachability::setWiFi, true, true },
        { &FixedReachability::setCellular, true, false },
        { &FixedReachability::setOffline, false, false },
    };
    for (auto& c : cases) {
        ((*m_reachability).*c.set)();
        EXPECT_EQ(NetworkCheck::hasWiFi(), c.wifi);
        EXPECT_EQ(NetworkCheck::hasInternet(), c.internet);
    }
    EXPECT_EQ(m_alerts->shown().size(), 1u) << "hasWiFi never alerts; only the offline hasInternet did";
}

// The KITEWING_NETWORK override decides what the app's service reports, and is read when the
// service is made: changing the environment later does not flip a running app.
class ReachabilityOverride : public ::testing::Test {
protected:
    void SetUp() override
    {
        NetworkCheck::resetForTesting();
        if (const char* saved = std::getenv("KITEWING_NETWORK"))
            m_saved = saved;
    }
    void TearDown() override
    {
        if (m_saved)
            setenv("KITEWING_NETWORK", m_saved->c_str(), 1);
        else
            unsetenv("KITEWING_NETWORK");
    }

    std::optional<std::string> m_saved;
};

TEST_F(ReachabilityOverride, IsWhatTheAppsServiceReports)
{
    struct Case {
        const char* value;
        NetworkStatus internet;
        NetworkStatus wifi;
        bool hasInternet;
        bool hasWiFi;
    };
    using S = NetworkStatus;
    Case cases[] = {
        { "offline", S::NotReachable, S::NotReachable, false, false },
        { "cellular", S::ReachableViaCarrierDataNetwork, S::NotReachable, true, false },
        { "wifi", S::ReachableViaWiFiNetwork, S::ReachableViaWiFiNetwork, true, true },
    };
    for (auto& c : cases) {
        setenv("KITEWING_NETWORK", c.value, 1);
        auto service = createReachability();
        test::MainLoop platform(service);
        EXPECT_EQ(NetworkCheck::hasInternet(), c.hasInternet) << c.value;
        EXPECT_EQ(NetworkCheck::hasWiFi(), c.hasWiFi) << c.value;
        EXPECT_EQ(service->internetConnectionStatus(), c.internet) << c.value;
        EXPECT_EQ(service->localWiFiConnectionStatus(), c.wifi) << c.value;

        // Switching to a value with a different answer means an unchanged status proves the
        // override was read only once.
        setenv("KITEWING_NETWORK", c.value == std::string("offline") ? "wifi" : "offline", 1);
        EXPECT_EQ(service->internetConnectionStatus(), c.internet) << c.value << ": the override is read once";
        EXPECT_EQ(platform.alerts().shown().size(), c.hasInternet ? 0u : 1u) << c.value;
        // Reset so the next row's offline alert is counted afresh.
        NetworkCheck::resetForTesting();
    }
}

TEST_F(ReachabilityOverride, AnUnknownValueIsLoggedAndIgnored)
{
    // Matching is case-sensitive: "WiFi" is not "wifi", so it is logged and the system status is
    // used instead.
    setenv("KITEWING_NETWORK", "WiFi", 1);
    LogCapture capture;
    createReachability();
    EXPECT_TRUE(capture.containsMessage("KITEWING_NETWORK=WiFi is not offline, cellular or wifi; using the system's network status"))
        << ::testing::PrintToString(capture.messages());
}

TEST(Reachability, EnvironmentOverrideValues)
{
    using S = NetworkStatus;
    EXPECT_EQ(Reachability::parseOverride("offline")->internet, S::NotReachable);
    EXPECT_EQ(Reachability::parseOverride("cellular")->internet, S::ReachableViaCarrierDataNetwork);
    EXPECT_EQ(Reachability::parseOverride("cellular")->wifi, S::NotReachable);
    EXPECT_EQ(Reachability::parseOverride("wifi")->wifi, S::ReachableViaWiFiNetwork);
    // parseOverride gives an empty result for any value outside the three names.
    EXPECT_FALSE(Reachability::parseOverride("WiFi"));
}

TEST(Reachability, SystemServiceAnswersConsistently)
{
    // Whatever this machine's network is, Wi-Fi implies internet and the call does not hang.
    auto system = createSystemReachability();
    if (system->localWiFiConnectionStatus() == NetworkStatus::ReachableViaWiFiNetwork) {
        EXPECT_EQ(system->internetConnectionStatus(), NetworkStatus::ReachableViaWiFiNetwork);
    } else {
        EXPECT_NE(system->internetConnectionStatus(), NetworkStatus::ReachableViaWiFiNetwork);
    }
}

} // namespace
} // namespace kw
