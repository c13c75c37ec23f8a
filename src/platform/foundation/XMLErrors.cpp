/*
 * Initialises libxml2 once per process under a once flag, then on each thread installs error
 * handlers that discard everything, skipping both after a thread's first call.
 */
#include "platform/foundation/XMLErrors.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <mutex>

namespace kw {

namespace {

void ignoreGeneric(void*, const char*, ...) { }
void ignoreStructured(void*, xmlErrorPtr) { }

} // namespace

void prepareXMLOnThisThread()
{
    thread_local bool prepared = false;
    if (prepared)
        return;
    static std::once_flag initialised;
    // Shared by all threads, unlike the per-thread flag above.
    std::call_once(initialised, [] { xmlInitParser(); });
    xmlSetGenericErrorFunc(nullptr, ignoreGeneric);
    xmlSetStructuredErrorFunc(nullptr, ignoreStructured);
    prepared = true;
}

} // namespace kw
