#include "private/sinkdeadline.h"

#include <gst/gst.h>

namespace vcl::media {

namespace {

constexpr char DeadlineProperty[] = "processing-deadline";

// Sees every element added to any bin in the process, on whichever thread
// adds it, before it has handled any data.
gboolean elementAdded(GSignalInvocationHint *, guint count, const GValue *values, gpointer)
{
    if (count < 2)
        return TRUE;
    auto *element = GST_ELEMENT(g_value_get_object(&values[1]));
    if (element && !GST_IS_BIN(element) && GST_OBJECT_FLAG_IS_SET(element, GST_ELEMENT_FLAG_SINK)) {
        GParamSpec *deadline = g_object_class_find_property(G_OBJECT_GET_CLASS(element), DeadlineProperty);
        if (deadline && deadline->value_type == G_TYPE_UINT64)
            g_object_set(element, DeadlineProperty, guint64(0), nullptr);
    }
    return TRUE; // stays installed
}

} // namespace

void RenderWithoutHeadroom()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // The framework initialises GStreamer the same way when it first needs it;
    // doing it here first changes nothing but the moment.
    gst_init(nullptr, nullptr);
    const guint signal = g_signal_lookup("element-added", GST_TYPE_BIN);
    if (signal != 0)
        g_signal_add_emission_hook(signal, 0, elementAdded, nullptr, nullptr);
}

} // namespace vcl::media
