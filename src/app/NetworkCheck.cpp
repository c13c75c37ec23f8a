#include "app/NetworkCheck.h"

#include "platform/Platform.h"
#include "platform/device/Reachability.h"
#include "platform/ui/alerts/AlertView.h"

namespace kw {

namespace {

// Goes from false to true once per process: a run that loses connectivity twice alerts once.
// Only the main thread touches it.
bool noConnectivityMessageShown = false;

} // namespace

bool NetworkCheck::hasInternet()
{
    if (Platform::current()->reachability()->internetConnectionStatus() != NetworkStatus::NotReachable)
        return true;
    if (!noConnectivityMessageShown) {
        noConnectivityMessageShown = true;
        AlertView::create(alertTitle, alertMessage, {}, alertButton)->show();
    }
    return false;
}

bool NetworkCheck::hasWiFi()
{
    return Platform::current()->reachability()->localWiFiConnectionStatus() == NetworkStatus::ReachableViaWiFiNetwork;
}

void NetworkCheck::resetForTesting()
{
    noConnectivityMessageShown = false;
}

} // namespace kw
