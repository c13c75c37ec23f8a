/*
 * Forwards to the clipboard of whichever platform is installed at the time of the call.
 */
#include "platform/ui/core/Clipboard.h"

#include "platform/Platform.h"

namespace kw {

Clipboard& clipboard()
{
    return *Platform::current()->clipboard();
}

} // namespace kw
