/*
 * Converts a window y into the bar's container coordinates: the bar's superview, else the stack's
 * loaded view, else the window y unchanged.
 */
#include "screens/common/NavigationBarPlace.h"

#include "platform/ui/containers/NavigationBar.h"
#include "platform/ui/containers/NavigationController.h"

namespace kw {

double navigationBarY(NavigationController& navigation, double windowY)
{
    const View* container = navigation.navigationBar()->superview();
    if (!container && navigation.isViewLoaded())
        container = navigation.view().get();
    if (!container)
        return windowY;
    return container->convertPointFrom({0, windowY}, nullptr).y;
}

} // namespace kw
