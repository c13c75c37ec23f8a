#pragma once

#include <memory>

namespace kw {

class Image;
class NavigationBar;

// The header image behind a navigation bar's title and buttons: an image view inside the bar,
// found by its tag. Every caller uses headerBackgroundTag. Main thread.
constexpr int headerBackgroundTag = 1234;

// Installs `image` as the bar's background: an image view of (0, 0, 320, bar height) that
// stretches with the bar's height only, sent to the back, and the bar made opaque. It is the bar's
// backdrop: while a back button shows it starts right of the button. Nothing
// happens when the image is missing or the bar already holds a view with that tag.
void setBackgroundImage(NavigationBar& bar, std::shared_ptr<const Image> image, int tag);
// Sends the view with that tag behind everything else in the bar (after a push or pop put the
// new title and buttons in); nothing when there is none.
void resetBackground(NavigationBar& bar, int tag);
// Takes the view with that tag out of the bar, if there is one.
void removeBackgroundWithTag(NavigationBar& bar, int tag);

} // namespace kw
