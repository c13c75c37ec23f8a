#include "platform/foundation/XMLErrors.h"

#include <libxml/xmlerror.h>

namespace kw {

namespace {

void ignoreGeneric(void*, const char*, ...) { }
void ignoreStructured(void*, xmlErrorPtr) { }

} // namespace

void silenceXMLErrorsOnThisThread()
{
    thread_local bool silenced = false;
    if (silenced)
        return;
    xmlSetGenericErrorFunc(nullptr, ignoreGeneric);
    xmlSetStructuredErrorFunc(nullptr, ignoreStructured);
    silenced = true;
}

} // namespace kw
