#include "private/sourcehold.h"

#include <gst/gst.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace vcl {

struct SourceHold::Held {
    std::thread::id thread = std::this_thread::get_id();
    // Pads blocked so far, each with its probe; a reference to each is kept.
    std::vector<std::pair<GstPad *, gulong>> pads;
};

namespace {

// The one hold in force, if any.
std::atomic<SourceHold::Held *> current{nullptr};
std::atomic<long> timesHeld{0};

// Runs on the streaming thread as it stops at the blocked pad.
GstPadProbeReturn keepBlocked(GstPad *, GstPadProbeInfo *, gpointer)
{
    ++timesHeld;
    return GST_PAD_PROBE_OK;
}

void blockSourcePads(SourceHold::Held *held, GstElement *element)
{
    GstIterator *it = gst_element_iterate_src_pads(element);
    GValue item = G_VALUE_INIT;
    bool done = false;
    while (!done) {
        switch (gst_iterator_next(it, &item)) {
        case GST_ITERATOR_OK: {
            auto *pad = GST_PAD(g_value_get_object(&item));
            // A blocked pad lets through no buffer and no stream event, in
            // push or pull mode; a flush or a stop still ends the wait.
            const gulong id = gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BLOCK_DOWNSTREAM, keepBlocked, nullptr, nullptr);
            if (id != 0)
                held->pads.emplace_back(GST_PAD(gst_object_ref(pad)), id);
            g_value_reset(&item);
            break;
        }
        case GST_ITERATOR_RESYNC:
            gst_iterator_resync(it);
            break;
        default:
            done = true;
            break;
        }
    }
    g_value_unset(&item);
    gst_iterator_free(it);
}

// Sees every element added to any bin in the process.
gboolean elementAdded(GSignalInvocationHint *, guint count, const GValue *values, gpointer)
{
    SourceHold::Held *held = current.load();
    if (!held || held->thread != std::this_thread::get_id() || count < 2)
        return TRUE;
    auto *element = GST_ELEMENT(g_value_get_object(&values[1]));
    if (element && GST_OBJECT_FLAG_IS_SET(element, GST_ELEMENT_FLAG_SOURCE))
        blockSourcePads(held, element);
    return TRUE; // stays installed
}

bool hookInstalled()
{
    // Once for the process, from the thread that loads clips; GStreamer is up
    // once the framework has made a player.
    static bool installed = false;
    if (!installed && gst_is_initialized()) {
        const guint signal = g_signal_lookup("element-added", GST_TYPE_BIN);
        installed = signal != 0 && g_signal_add_emission_hook(signal, 0, elementAdded, nullptr, nullptr) != 0;
    }
    return installed;
}

} // namespace

long SourceHold::TimesHeld()
{
    return timesHeld.load();
}

SourceHold::SourceHold()
{
    if (!hookInstalled())
        return;
    held_ = std::make_unique<Held>();
    Held *none = nullptr;
    if (!current.compare_exchange_strong(none, held_.get()))
        held_.reset(); // an outer hold already covers this thread
}

SourceHold::~SourceHold()
{
    if (!held_)
        return;
    current.store(nullptr);
    for (const auto &[pad, id] : held_->pads) {
        gst_pad_remove_probe(pad, id);
        gst_object_unref(pad);
    }
}

} // namespace vcl
