#pragma once

#include <memory>

namespace kw {

class ViewController;

// What `kitewing run` shows until the app's own screens arrive: two tabs, a list of 50 rows in a
// navigation stack (a row opens its detail screen) and a page with a text field whose text a
// button echoes into a label. Every screen turns with the device.
std::shared_ptr<ViewController> makeDemoScreen();

} // namespace kw
