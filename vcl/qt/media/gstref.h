// Owners for what GStreamer and GLib hand out: each kind let go the way its
// library says, once, whatever way the scope is left.
#pragma once

#include <gst/gst.h>

#include <memory>

namespace vcl::media::gst {

// How each kind is let go; a kind not listed here does not compile.
template <typename T>
struct Release;

#define GALVORIN_GST_RELEASE(Type, free)                                                                               \
    template <>                                                                                                        \
    struct Release<Type> {                                                                                             \
        void operator()(Type *p) const { free(p); }                                                                    \
    }

GALVORIN_GST_RELEASE(GstObject, gst_object_unref);
GALVORIN_GST_RELEASE(GstElement, gst_object_unref);
GALVORIN_GST_RELEASE(GstElementFactory, gst_object_unref);
GALVORIN_GST_RELEASE(GstBus, gst_object_unref);
GALVORIN_GST_RELEASE(GstPad, gst_object_unref);
GALVORIN_GST_RELEASE(GstClock, gst_object_unref);
GALVORIN_GST_RELEASE(GstMessage, gst_message_unref);
GALVORIN_GST_RELEASE(GstCaps, gst_caps_unref);
GALVORIN_GST_RELEASE(GstQuery, gst_query_unref);
GALVORIN_GST_RELEASE(GError, g_error_free);
GALVORIN_GST_RELEASE(gchar, g_free);
GALVORIN_GST_RELEASE(GFlagsClass, g_type_class_unref);

#undef GALVORIN_GST_RELEASE

// The one owner of a reference (or of a string, an error).
template <typename T>
using Ref = std::unique_ptr<T, Release<T>>;

// Takes over what a call returns with a reference of its own.
template <typename T>
Ref<T> adopt(T *p)
{
    return Ref<T>(p);
}

// For a call that hands its result out through a pointer to a pointer: the
// result is owned by ref once the statement is over.
//     gst_message_parse_error(message, out(error), out(debug));
template <typename T>
class Out {
public:
    explicit Out(Ref<T> &ref) : ref_(ref) {}
    ~Out() { ref_.reset(raw_); }
    Out(const Out &) = delete;
    Out &operator=(const Out &) = delete;
    operator T **() { return &raw_; }

private:
    Ref<T> &ref_;
    T *raw_ = nullptr;
};

template <typename T>
Out<T> out(Ref<T> &ref)
{
    return Out<T>(ref);
}

} // namespace vcl::media::gst
