#pragma once

namespace kw {

// What the application delegate knows that the screens it creates read back: kept here, below the
// screens, so that they need not include the start-up that creates them. Main thread only.
class AppState {
public:
    // Set by the ad manager when a full-screen advertisement took the status bar away: screens
    // created afterwards place their navigation bar at the top edge instead of 20 points down.
    static bool adDidHideStatusBar();
    static void setAdDidHideStatusBar(bool hidden);
};

} // namespace kw
