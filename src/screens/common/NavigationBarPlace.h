#pragma once

namespace kw {

class NavigationController;

// The y, in the coordinates the stack places its navigation bar in, that puts the bar's top edge
// at `windowY` in the window. The entry screens and the in-app browser say where the bar rests
// in the window's terms (under the status bar, or at the top edge once an advertisement took the
// status bar away), while the stack's own view may already begin below the status bar.
double navigationBarY(NavigationController& navigation, double windowY);

} // namespace kw
