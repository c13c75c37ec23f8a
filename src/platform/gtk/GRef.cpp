/*
 * Out-of-line GObject ref, unref and ref-sink, so GRef's header needs no GLib include.
 */
#include "platform/gtk/GRef.h"

#include <glib-object.h>

namespace kw {

void gobjectRef(void* object)
{
    g_object_ref(object);
}

void gobjectUnref(void* object)
{
    g_object_unref(object);
}

void* gobjectRefSink(void* object)
{
    return g_object_ref_sink(object);
}

} // namespace kw
