#include "app/NetworkCheck.h"
#include "platform/foundation/Log.h"
#include "platform/headless/HeadlessAlertPresenter.h"
#include "platform/headless/HeadlessReachability.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace kw {
namespace {

class NetworkCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Reachability::setShared(m_reachability);
        AlertPresenter::setShared(m_alerts);
        NetworkCheck::resetForTesting();
    }
    void TearDown() override
    {
        Reachability::setShared(nullptr);
        AlertPresenter::setShared(nullptr);
    }

    std::shared_ptr<HeadlessReachability> m_reachability = std::make_shared<HeadlessReachability>();
    std::shared_ptr<HeadlessAlertPresenter> m_alerts = std::make_shared<HeadlessAlertPresenter>();
};

TEST_F(NetworkCheckTest, OfflineAlertsOncePerRun)
{
    m_reachability->setOffline();
    EXPECT_FALSE(NetworkCheck::hasInternet());
    EXPECT_FALSE(NetworkCheck::hasInternet()) << "a second screen asking also gets false";
    ASSERT_EQ(m_alerts->shown().size(), 1u);
    auto& alert = *m_alerts->shown()[0];
    EXPECT_EQ(alert.title(), "http error");
    EXPECT_EQ(alert.message(), "Unable to download new content because your iphone does not have connectivity to the Internet.\n\n"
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
        void (HeadlessReachability::*set)();
        bool internet;
        bool wifi;
    };
    Case cases[] = {
        { &HeadlessReachability::setWiFi, true, true },
        { &HeadlessReachability::setCellular, true, false },
        { &HeadlessReachability::setOffline, false, false },
    };
    for (auto& c : cases) {
        ((*m_reachability).*c.set)();
        EXPECT_EQ(NetworkCheck::hasWiFi(), c.wifi);
        EXPECT_EQ(NetworkCheck::hasInternet(), c.internet);
    }
    EXPECT_EQ(m_alerts->shown().size(), 1u) << "hasWiFi never alerts; only the offline hasInternet did";
}

// With no service installed, the first caller gets the KITEWING_NETWORK override, and keeps it:
// the environment is read once, so changing it later does not flip a running app.
class ReachabilityOverride : public NetworkCheckTest {
protected:
    void SetUp() override
    {
        NetworkCheckTest::SetUp();
        Reachability::setShared(nullptr);
        if (const char* saved = std::getenv("KITEWING_NETWORK"))
            m_saved = saved;
    }
    void TearDown() override
    {
        if (m_saved)
            setenv("KITEWING_NETWORK", m_saved->c_str(), 1);
        else
            unsetenv("KITEWING_NETWORK");
        NetworkCheckTest::TearDown();
    }

    std::optional<std::string> m_saved;
};

TEST_F(ReachabilityOverride, IsWhatTheSharedServiceReports)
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
        Reachability::setShared(nullptr);
        setenv("KITEWING_NETWORK", c.value, 1);
        EXPECT_EQ(NetworkCheck::hasInternet(), c.hasInternet) << c.value;
        EXPECT_EQ(NetworkCheck::hasWiFi(), c.hasWiFi) << c.value;
        EXPECT_EQ(Reachability::shared().internetConnectionStatus(), c.internet) << c.value;
        EXPECT_EQ(Reachability::shared().localWiFiConnectionStatus(), c.wifi) << c.value;

        setenv("KITEWING_NETWORK", c.value == std::string("offline") ? "wifi" : "offline", 1);
        EXPECT_EQ(Reachability::shared().internetConnectionStatus(), c.internet) << c.value << ": the override is read once";
    }
    EXPECT_EQ(m_alerts->shown().size(), 1u) << "only the offline override alerted";
}

TEST_F(ReachabilityOverride, AnUnknownValueIsLoggedAndIgnored)
{
    setenv("KITEWING_NETWORK", "WiFi", 1);
    LogCapture capture;
    Reachability::shared();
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
