/*
 * Keeps the ad status-bar flag in one file-level bool behind AppState's static accessors.
 */
#include "app/AppState.h"

namespace kw {

namespace {
bool s_adDidHideStatusBar = false;
}

bool AppState::adDidHideStatusBar()
{
    return s_adDidHideStatusBar;
}

void AppState::setAdDidHideStatusBar(bool hidden)
{
    s_adDidHideStatusBar = hidden;
}

} // namespace kw
