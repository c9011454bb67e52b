// The media module: one GStreamer playbin a clip, its pictures handed to the
// window as images and its rounds joined by segment seeks. Loaded at the
// first Open (see mediamodule.cpp), so nothing else in the program maps
// GStreamer.
//
// A Playback's states (Status): Loading from load() to its first preroll,
// then Loaded; EndOfMedia at each round's end, Loaded again when play()
// starts the next; Invalid after an error, or a round of which nothing came,
// until the next load().
//
// Who sets what:
// - Playback's own fields: the GUI thread alone, the one that made it. The
//   bus is read there (a socket notifier), and the streaming threads' news
//   comes there as calls queued to context_.
// - Bridge: the picture sink's streaming thread hands the latest picture
//   over, and each sink's thread its round's ends, under its lock; pictured
//   is set on the GUI thread and read on the sinks' threads.
// - SinkRound: each sink's streaming thread, its own.
// - Pictures: the decoders' streaming threads, under its lock; the GUI
//   thread resets it in load(), while no decoder runs.
// - Teardowns: under its lock, the GUI thread, the teardown threads and the
//   process's end.
//
// The order of events:
// 1. load(): READY stops the last load's threads; PAUSED (PLAYING when
//    playing) opens the file on this thread, and streaming threads plug in
//    the decoders (a picture too large is refused there).
// 2. The preroll (ASYNC_DONE) while Loading: at the Playback's first load, a
//    clip that can be sought and has a length gets a flushing segment seek
//    over the whole of it, which prerolls again; its length and streams are
//    read, its first picture handed over, and it is Loaded.
// 3. Playing: each sink's probe moves each following segment on by the
//    clip's length, so that the rounds' times follow on, and passes its
//    SEGMENT_DONE on. The pipeline's SEGMENT_DONE on the bus says a round's
//    data has all been read: the next round's segment seek, without a flush,
//    goes ahead while the last one plays (queueAhead).
// 4. The round's end: once each sink in use has passed its end (one late by
//    the clock is waited for only a little), the end is waited for by the
//    clock, for what the sound output still holds; then EndOfMedia. The
//    next play() takes up the round gone ahead. A clip not looped by
//    segments ends by its end of stream instead, and is loaded afresh by the
//    caller (or, a still picture, looked at again).
// 5. Teardown: the destructor stops every delivery (the notifier, the signal
//    handlers, the bridge's context) and leaves the elements to a thread of
//    its own (tearDown), which takes them to NULL; the process's end waits
//    for those threads a while (WaitAtExit).
#include "media/gstref.h"
#include "media/libnoise.h"
#include "private/mediamodule.h"
#include "private/qtstring.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>
#include <gst/video/video.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

// What the module does, for GST_DEBUG=galvorin:6.
GST_DEBUG_CATEGORY_STATIC(galvorinDebug);
#define GST_CAT_DEFAULT galvorinDebug

namespace vcl::media {

namespace {

// How long past its end by the clock a round waits for a sink that has not
// taken its last data: a sound server can hold the first round's sound back
// for seconds, and the picture would stand still meanwhile.
constexpr qint64 StragglerGraceMs = 100;
// The sinks, as a round's end reports them.
enum Sink { PictureSink, SoundSink, SinkCount };

// The most a decoded picture may take, at four bytes a pixel; a larger one is
// refused before it is decoded.
constexpr qint64 MaxPictureBytes = qint64(512) << 20;
// How long a still picture waits after the last change of the window's size
// before it is decoded again for a larger one.
constexpr int StillResizeMs = 300;

// How long the process's end waits for pipelines still being taken down.
constexpr auto ExitWait = std::chrono::seconds(2);

// Pipelines being taken down on threads of their own. Never freed: a thread
// still running when the process ends may yet reach it.
struct Teardowns {
    std::mutex lock;
    std::condition_variable done;
    int running = 0;
    // Pipelines made and not yet being taken down.
    int live = 0;
    bool made = false;

    // On the thread that did one, at its end.
    void finished()
    {
        const std::lock_guard<std::mutex> guard(lock);
        --running;
        done.notify_all();
    }

    // Until none runs, or the process's end can wait no longer.
    bool awaitNoneRunning(std::unique_lock<std::mutex> &held)
    {
        return done.wait_for(held, ExitWait, [this] { return running == 0; });
    }
};

Teardowns &teardowns()
{
    static Teardowns *const all = new Teardowns;
    return *all;
}

// At the process's end, lets the last pipelines stop their threads before
// the libraries they run in are finalised.
struct WaitAtExit {
    ~WaitAtExit()
    {
        Teardowns &t = teardowns();
        std::unique_lock<std::mutex> lock(t.lock);
        if (!t.awaitNoneRunning(lock) || !t.made || t.live != 0)
            return;
        // With no pipeline left, GStreamer's worker threads have nothing to
        // do: they are ended here rather than left running into the end,
        // where their thread-local memory shows as leaked. Waited for as a
        // teardown, only so long: a task left paused, never to be joined
        // (seen under heavy load: a demuxer's, after GStreamer warned that
        // stopping it from its own thread would deadlock), would hold it for ever.
        g_thread_pool_set_max_unused_threads(0);
        ++t.running;
        std::thread([] {
            gst_task_cleanup_all();
            teardowns().finished();
        }).detach();
        t.awaitNoneRunning(lock);
    }
} waitAtExit;

// Works around GStreamer 1.22 (seen there; no later version is known to be
// fixed, so the bound is the next release series): a pipeline taken down
// while it still builds its decoders can lose what its Ogg demuxer has read
// of the file, or stop a demuxer's task from that task's own thread and leave
// it never to be joined. One dropped while it loads is let finish loading
// first, paused.
#if !GST_CHECK_VERSION(1, 23, 0)
constexpr bool PrerollBeforeTeardown = true;
#else
constexpr bool PrerollBeforeTeardown = false;
#endif

// Until the pipeline has prerolled or failed. Loading ends in a moment; a read
// that waits for ever (a named pipe, a slow disk) is given up on after as
// long as a clip is given to open (a busy machine loading many at once was
// seen to need more than 3 s).
void awaitPreroll(GstElement *pipeline, GstBus *bus)
{
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    const auto until = std::chrono::steady_clock::now() + OpenLimit;
    for (;;) {
        const auto left = until - std::chrono::steady_clock::now();
        if (left <= left.zero())
            return;
        const gst::Ref<GstMessage> message = gst::adopt(gst_bus_timed_pop_filtered(
            bus, GstClockTime(std::chrono::duration_cast<std::chrono::nanoseconds>(left).count()),
            GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR)));
        if (!message || GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR
            || GST_MESSAGE_SRC(message.get()) == GST_OBJECT(pipeline))
            return;
    }
}

// Taking a pipeline to NULL waits for its streaming threads, and one of
// those may be waiting in a read (a named pipe, a slow disk).
void tearDown(GstElement *pipeline, GstBus *bus, bool loading, std::shared_ptr<void> helper)
{
    Teardowns &t = teardowns();
    {
        const std::lock_guard<std::mutex> lock(t.lock);
        ++t.running;
        --t.live;
    }
    std::thread([pipeline, bus, loading, helper = std::move(helper)]() mutable {
        if (loading && PrerollBeforeTeardown)
            awaitPreroll(pipeline, bus);
        gst_bus_set_flushing(bus, TRUE);
        gst_object_unref(bus);
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        helper.reset();
        teardowns().finished();
    }).detach();
}

// What the streaming threads hand over to the GUI thread: the latest
// picture, and each sink's arrival at a round's end.
struct Bridge {
    std::mutex lock;
    // Where it is delivered; null once the pipeline is going.
    QObject *context = nullptr;
    std::function<void()> show;
    // end: the running time at which the sink's round ends, or none.
    std::function<void(Sink sink, bool fed, GstClockTime end)> sinkDone;
    GstSample *latest = nullptr;
    bool queued = false;
    // The clip has a picture, whose rounds the sound's keep step with.
    std::atomic<bool> pictured{false};

    ~Bridge()
    {
        if (latest)
            gst_sample_unref(latest);
    }

    // On the streaming thread: keeps the sample and asks the GUI thread for
    // one look at whatever is latest then. Late pictures are not queued.
    void handOver(GstSample *sample)
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (!context) {
            gst_sample_unref(sample);
            return;
        }
        if (latest)
            gst_sample_unref(latest);
        latest = sample;
        if (queued)
            return;
        queued = true;
        QMetaObject::invokeMethod(context, show, Qt::QueuedConnection);
    }

    void reachedEnd(Sink sink, bool fed, GstClockTime end)
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (context)
            QMetaObject::invokeMethod(
                context, [done = sinkDone, sink, fed, end] { done(sink, fed, end); }, Qt::QueuedConnection);
    }

    GstSample *take()
    {
        const std::lock_guard<std::mutex> guard(lock);
        queued = false;
        return std::exchange(latest, nullptr);
    }
};

GstFlowReturn newPreroll(GstAppSink *sink, gpointer data)
{
    if (GstSample *sample = gst_app_sink_pull_preroll(sink))
        (*static_cast<std::shared_ptr<Bridge> *>(data))->handOver(sample);
    return GST_FLOW_OK;
}

GstFlowReturn newSample(GstAppSink *sink, gpointer data)
{
    if (GstSample *sample = gst_app_sink_pull_sample(sink))
        (*static_cast<std::shared_ptr<Bridge> *>(data))->handOver(sample);
    return GST_FLOW_OK;
}

void releaseBridge(gpointer data)
{
    delete static_cast<std::shared_ptr<Bridge> *>(data);
}

// What one sink has taken of the round, on its streaming thread.
struct SinkRound {
    std::shared_ptr<Bridge> bridge;
    Sink sink;
    bool fed = false;
    // The round before, while the rounds follow on without a flush.
    GstSegment last;
    bool followsOn = false;
};

// A round that follows on starts where the one before ends by the clip's
// length, not where its last data began: a clip's last picture often
// carries no duration, and would otherwise give way to the next round's
// first at once. The sound of a clip with a picture counts so too, and stays
// in step with it. A clip of sound alone keeps the framework's own count,
// which follows its last sample: an MP3's length includes the encoder's
// padding, trimmed as it plays, and counting by it would leave a silence.
void followOn(SinkRound &round, GstPadProbeInfo *info)
{
    auto *event = GST_PAD_PROBE_INFO_EVENT(info);
    GstSegment segment;
    gst_event_copy_segment(event, &segment);
    const bool bounded = segment.format == GST_FORMAT_TIME && GST_CLOCK_TIME_IS_VALID(segment.stop)
        && GST_CLOCK_TIME_IS_VALID(round.last.stop) && segment.rate == 1.0;
    const bool inStep = round.sink == PictureSink || round.bridge->pictured.load();
    if (round.followsOn && bounded && inStep && (segment.flags & GST_SEGMENT_FLAG_SEGMENT)) {
        segment.base = round.last.base + (round.last.stop - round.last.start);
        GstEvent *replaced = gst_event_new_segment(&segment);
        gst_event_set_seqnum(replaced, gst_event_get_seqnum(event));
        gst_event_unref(event);
        GST_PAD_PROBE_INFO_DATA(info) = replaced;
    }
    round.last = segment;
    round.followsOn = true;
}

// A sink's streaming thread passes a round's end on once the sink has played
// what came before it, saying whether anything did.
GstPadProbeReturn atSink(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    auto *round = static_cast<SinkRound *>(data);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
        round->fed = true;
        return GST_PAD_PROBE_OK;
    }
    switch (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info))) {
    case GST_EVENT_SEGMENT:
        followOn(*round, info);
        break;
    case GST_EVENT_SEGMENT_DONE:
        // By the running time, not the position: the next round's segment
        // may follow on the heels of this event, and the position with it.
        round->bridge->reachedEnd(round->sink, std::exchange(round->fed, false),
                                  round->followsOn && GST_CLOCK_TIME_IS_VALID(round->last.stop)
                                      ? gst_segment_to_running_time(&round->last, GST_FORMAT_TIME, round->last.stop)
                                      : GST_CLOCK_TIME_NONE);
        break;
    case GST_EVENT_FLUSH_STOP:
        round->fed = false;
        round->followsOn = false;
        break;
    default:
        break;
    }
    return GST_PAD_PROBE_OK;
}

void releaseSinkRound(gpointer data)
{
    delete static_cast<SinkRound *>(data);
}

// A picture of the sink's format as an image over the same bytes, which
// holds the sample until the image's last copy goes.
QImage wrap(GstSample *sample)
{
    struct Mapped {
        GstSample *sample;
        GstVideoFrame frame;
    };
    auto mapped = std::make_unique<Mapped>();
    mapped->sample = sample;
    GstVideoInfo info;
    GstCaps *caps = gst_sample_get_caps(sample);
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)
        || !gst_video_frame_map(&mapped->frame, &info, buffer, GST_MAP_READ)) {
        gst_sample_unref(sample);
        return {};
    }
    const GstVideoFrame &f = mapped->frame;
    QImage image(
        static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&f, 0)), GST_VIDEO_FRAME_WIDTH(&f),
        GST_VIDEO_FRAME_HEIGHT(&f), GST_VIDEO_FRAME_PLANE_STRIDE(&f, 0), QImage::Format_RGB32,
        [](void *data) {
            auto *m = static_cast<Mapped *>(data);
            gst_video_frame_unmap(&m->frame);
            gst_sample_unref(m->sample);
            delete m;
        },
        mapped.get());
    if (image.isNull())
        return {}; // the cleanup has run
    mapped.release();
    return image;
}

qint64 milliseconds(gint64 ns)
{
    return ns > 0 ? ns / GST_MSECOND : 0;
}

// The source answers for the clip's own name: it reads the clip through a
// name that says nothing of its type, and the type finder, told nothing,
// tries every type there is before the one the name gives.
GstPadProbeReturn answerName(GstPad *, GstPadProbeInfo *info, gpointer uri)
{
    GstQuery *query = GST_PAD_PROBE_INFO_QUERY(info);
    if (GST_QUERY_TYPE(query) != GST_QUERY_URI)
        return GST_PAD_PROBE_OK;
    gst_query_set_uri(query, static_cast<const gchar *>(uri));
    return GST_PAD_PROBE_HANDLED;
}

// A clip is the one file it is. The demuxers of adaptive streaming (HLS,
// DASH, Smooth Streaming) fetch every address and open every file their
// playlist names, and a network demuxer (SDP) listens for what its file
// describes: they are never plugged in. Their ranks are lowered once, here,
// after GStreamer has read its settings (GST_PLUGIN_FEATURE_RANK cannot
// raise them again) and before the first pipeline is built, rather than
// each refused as a pipeline sets it up: decodebin chooses what it plugs in
// from the registry by rank, whichever bin builds it, while a handler of
// element-setup or deep-element-added sees an element only once it exists,
// on a streaming thread, its fetching already on its way. They are found by
// what they are (their klass), not by name, so that a later version or
// another maker's is caught too; whatever else takes their playlists goes
// the same way.
constexpr const char *PlaylistTypes[] = {"application/x-hls", "application/dash+xml", "application/vnd.ms-sstr+xml"};

// The media types of streaming playlists: the ones above and whatever the
// demuxers refused take. Set at the module's start.
gst::Ref<GstCaps> &playlistCaps()
{
    static gst::Ref<GstCaps> caps;
    return caps;
}

bool fetchesElsewhere(GstElementFactory *factory)
{
    const gchar *klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
    if (!klass)
        return false;
    const QList<QByteArray> kinds = QByteArray(klass).split('/');
    return kinds.contains("Demuxer") && (kinds.contains("Adaptive") || kinds.contains("Network"));
}

// Calls take with the caps of each sink pad the factory makes, ANY left out.
template <typename Take>
void forEachSinkCaps(GstElementFactory *factory, Take take)
{
    for (const GList *t = gst_element_factory_get_static_pad_templates(factory); t; t = t->next) {
        auto *pad = static_cast<GstStaticPadTemplate *>(t->data);
        if (pad->direction != GST_PAD_SINK)
            continue;
        const gst::Ref<GstCaps> caps = gst::adopt(gst_static_pad_template_get_caps(pad));
        if (caps && !gst_caps_is_any(caps.get()))
            take(caps.get());
    }
}

void neverPlugIn(GstElementFactory *factory)
{
    GST_INFO("never plugged in: %s", GST_OBJECT_NAME(factory));
    gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(factory), GST_RANK_NONE);
}

void refuseStreaming()
{
    gst::Ref<GstCaps> &types = playlistCaps();
    types = gst::adopt(gst_caps_new_empty());
    for (const char *type : PlaylistTypes)
        gst_caps_append(types.get(), gst_caps_new_empty_simple(type));
    GList *features = gst_registry_get_feature_list(gst_registry_get(), GST_TYPE_ELEMENT_FACTORY);
    for (GList *f = features; f; f = f->next) {
        auto *factory = GST_ELEMENT_FACTORY(f->data);
        if (!fetchesElsewhere(factory))
            continue;
        forEachSinkCaps(factory, [&types](GstCaps *caps) {
            gst_caps_append(types.get(), gst_caps_copy(caps)); // a copy: append takes it
        });
        neverPlugIn(factory);
    }
    for (GList *f = features; f; f = f->next) {
        auto *factory = GST_ELEMENT_FACTORY(f->data);
        if (gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(factory)) == GST_RANK_NONE)
            continue;
        bool takesPlaylists = false;
        forEachSinkCaps(factory, [&](GstCaps *caps) {
            takesPlaylists = takesPlaylists || gst_caps_can_intersect(caps, types.get());
        });
        if (takesPlaylists)
            neverPlugIn(factory);
    }
    gst_plugin_feature_list_free(features);
}

// Whether a missing-plugin report is of a decoder for a streaming playlist.
bool isPlaylist(GstMessage *missing)
{
    const GstStructure *s = gst_message_get_structure(missing);
    const GValue *detail = s ? gst_structure_get_value(s, "detail") : nullptr;
    return detail && GST_VALUE_HOLDS_CAPS(detail) && playlistCaps()
        && gst_caps_can_intersect(gst_value_get_caps(detail), playlistCaps().get());
}

// GStreamer itself, once for the process; why not, when it cannot start.
QString start()
{
    vcl::QuietMediaLibraries();
    gst::Ref<GError> e;
    if (!gst_init_check(nullptr, nullptr, gst::out(e)))
        return QStringLiteral("GStreamer cannot be started: ") + QString::fromUtf8(e ? e->message : "");
    GST_DEBUG_CATEGORY_INIT(galvorinDebug, "galvorin", 0, "Galvorin's media module");
    gst_pb_utils_init();
    refuseStreaming();
    GST_INFO("started %s", gst::adopt(gst_version_string()).get());
    return {};
}

// playbin's flags by their names: its flags type is registered with playbin
// and is in no public header.
bool setPlayFlags(GstElement *playbin, std::initializer_list<const char *> names, QString *error)
{
    const GType type = g_type_from_name("GstPlayFlags");
    if (!type || !G_TYPE_IS_FLAGS(type)) {
        *error = QStringLiteral("GStreamer's playbin has no flags");
        return false;
    }
    const gst::Ref<GFlagsClass> flags(static_cast<GFlagsClass *>(g_type_class_ref(type)));
    guint value = 0;
    for (const char *name : names) {
        const GFlagsValue *flag = g_flags_get_value_by_nick(flags.get(), name);
        if (!flag) {
            *error = QStringLiteral("GStreamer's playbin has no flag \"%1\"").arg(QLatin1String(name));
            return false;
        }
        value |= flag->value;
    }
    g_object_set(playbin, "flags", value, nullptr);
    return true;
}

// One line of the module's log (GST_DEBUG=galvorin:2) for a warning or an
// error: from which element, what, and GStreamer's own detail. Not on the
// terminal unasked: without a sound server every pipeline warns that it
// found none, and what goes wrong with a clip the user is told in words.
void logLine(GstDebugLevel level, GstElement *pipeline, GstMessage *message, const GError *error, const gchar *debug)
{
    if (level > gst_debug_category_get_threshold(GST_CAT_DEFAULT))
        return;
    const gst::Ref<gchar> from = gst::adopt(
        GST_MESSAGE_SRC(message) ? gst_object_get_path_string(GST_MESSAGE_SRC(message)) : nullptr);
    const QString what = QString::fromUtf8(error && error->message ? error->message : "").simplified();
    const QString detail = QString::fromUtf8(debug ? debug : "").simplified();
    GST_CAT_LEVEL_LOG(GST_CAT_DEFAULT, level, pipeline, "%s from %s: %s%s", GST_MESSAGE_TYPE_NAME(message),
                      from ? from.get() : "?", qUtf8Printable(what),
                      qUtf8Printable(detail.isEmpty() ? QString() : QStringLiteral(" (") + detail + QLatin1Char(')')));
}

// What the decoders of a load are given and make, as their streaming threads
// see it.
struct Pictures {
    explicit Pictures(GstBus *bus) : bus(bus) {}
    ~Pictures() { gst_object_unref(bus); }
    Pictures(const Pictures &) = delete;
    Pictures &operator=(const Pictures &) = delete;

    // The pipeline's own: a decoder's bin would drop an error it posts
    // while it is still being linked, as a decoder found unfit.
    GstBus *bus;
    std::mutex lock;
    // The clip's own name, for the message that refuses it.
    QString name;
    // A picture file (PNG, JPEG, ...) was given to a decoder.
    bool image = false;
    bool refused = false;
    // Pictures the decoders have made.
    int decoded = 0;
    // The pictures' own size, once known.
    QSize size;
};

// A decoder is told the picture's size before it decodes (the type finder
// and the parsers read it from the file's header): one too large for memory
// is refused there, with a message of its own, and nothing more goes through.
// Its output is looked at too, for the decoders told no size beforehand.
GstPadProbeReturn atDecoder(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    Pictures &pictures = **static_cast<std::shared_ptr<Pictures> *>(data);
    const bool output = GST_PAD_DIRECTION(pad) == GST_PAD_SRC;
    const std::lock_guard<std::mutex> guard(pictures.lock);
    const bool flow = GST_PAD_PROBE_INFO_TYPE(info) & (GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST);
    GstEvent *event = flow ? nullptr : GST_PAD_PROBE_INFO_EVENT(info);
    // Refused: no caps, no data; the other events go on as the pad expects.
    if (pictures.refused)
        return flow || GST_EVENT_TYPE(event) == GST_EVENT_CAPS ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
    if (flow) {
        // Counted only as far as telling one picture from more.
        const bool list = GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER_LIST;
        if (output)
            pictures.decoded = std::min(
                pictures.decoded + (list ? int(gst_buffer_list_length(GST_PAD_PROBE_INFO_BUFFER_LIST(info))) : 1), 2);
        return GST_PAD_PROBE_OK;
    }
    if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
        return GST_PAD_PROBE_OK;
    GstCaps *caps = nullptr;
    gst_event_parse_caps(event, &caps);
    const GstStructure *s = caps && !gst_caps_is_empty(caps) ? gst_caps_get_structure(caps, 0) : nullptr;
    if (!s)
        return GST_PAD_PROBE_OK;
    if (!output && g_str_has_prefix(gst_structure_get_name(s), "image/"))
        pictures.image = true;
    gint width = 0;
    gint height = 0;
    if (!gst_structure_get_int(s, "width", &width) || !gst_structure_get_int(s, "height", &height))
        return GST_PAD_PROBE_OK;
    pictures.size = QSize(width, height);
    if (qint64(width) * height * 4 <= MaxPictureBytes)
        return GST_PAD_PROBE_OK;
    pictures.refused = true;
    const QString text =
        QStringLiteral("\"%1\" is a picture too large to show (%2\u00d7%3).").arg(pictures.name).arg(width).arg(height);
    GError *error = g_error_new_literal(GST_STREAM_ERROR, GST_STREAM_ERROR_FAILED, text.toUtf8().constData());
    gst_bus_post(pictures.bus, gst_message_new_error(GST_OBJECT(GST_PAD_PARENT(pad)), error, nullptr));
    g_error_free(error);
    return GST_PAD_PROBE_DROP;
}

void releasePictures(gpointer data)
{
    delete static_cast<std::shared_ptr<Pictures> *>(data);
}

// On the thread that adds it: a video or picture decoder is watched.
void elementMade(GstElement *, GstElement *element, gpointer data)
{
    GstElementFactory *factory = gst_element_get_factory(element);
    const gchar *klass = factory ? gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS) : nullptr;
    if (GST_IS_BIN(element) || !klass || !std::strstr(klass, "Decoder")
        || (!std::strstr(klass, "Image") && !std::strstr(klass, "Video")))
        return;
    const auto &pictures = *static_cast<std::shared_ptr<Pictures> *>(data);
    for (const char *name : {"sink", "src"}) {
        if (const gst::Ref<GstPad> pad = gst::adopt(gst_element_get_static_pad(element, name)))
            gst_pad_add_probe(pad.get(),
                              GstPadProbeType(GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_BUFFER
                                              | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                              atDecoder, new std::shared_ptr<Pictures>(pictures), releasePictures);
    }
}

// What the picture sink takes: Qt's RGB32 byte order, square pixels and, once
// the window's video area is known, no larger than it. Between it and the
// clip's own size the converter picks the largest that keeps the picture's
// shape; it never enlarges.
// Sizes a pixel or two apart are the rounding of one picture fitted to
// bounds of a slightly other shape: asked for each in turn, the picture and
// its place would go on swapping.
bool near(const QSize &a, const QSize &b)
{
    return std::abs(a.width() - b.width()) <= 2 && std::abs(a.height() - b.height()) <= 2;
}

GstCaps *pictureCaps(const QSize &bound)
{
    GstCaps *caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING,
                                        G_BYTE_ORDER == G_LITTLE_ENDIAN ? "BGRx" : "xRGB", "pixel-aspect-ratio",
                                        GST_TYPE_FRACTION, 1, 1, nullptr);
    if (bound.isEmpty())
        return caps;
    for (const auto &[field, most] : {std::pair{"width", bound.width()}, std::pair{"height", bound.height()}}) {
        if (most > 1)
            gst_caps_set_simple(caps, field, GST_TYPE_INT_RANGE, 1, most, nullptr);
        else
            gst_caps_set_simple(caps, field, G_TYPE_INT, 1, nullptr);
    }
    return caps;
}

class Playback final : public Pipeline {
public:
    Playback(Listener *listener, GstElement *playbin, GstElement *videoSink, GstElement *audioSink)
        : listener_(listener), playbin_(playbin), bus_(gst_element_get_bus(playbin)),
          bridge_(std::make_shared<Bridge>()), pictureSink_(videoSink),
          pictures_(std::make_shared<Pictures>(gst_element_get_bus(playbin)))
    {
        {
            Teardowns &t = teardowns();
            const std::lock_guard<std::mutex> lock(t.lock);
            ++t.live;
            t.made = true;
        }
        bridge_->context = &context_;
        bridge_->show = [this] { showLatest(); };
        bridge_->sinkDone = [this](Sink sink, bool fed, GstClockTime end) { sinkDone(sink, fed, end); };
        // Made on this thread, in load().
        g_signal_connect(playbin_, "source-setup", G_CALLBACK(+[](GstElement *, GstElement *source, gpointer self) {
                             static_cast<Playback *>(self)->sourceMade(source);
                         }),
                         this);
        // On streaming threads, and for as long as the playbin lives: it holds
        // what it refers to.
        g_signal_connect_data(
            playbin_, "element-setup", G_CALLBACK(elementMade), new std::shared_ptr<Pictures>(pictures_),
            [](gpointer data, GClosure *) { releasePictures(data); }, GConnectFlags(0));
        for (const auto &[element, sink] : {std::pair{videoSink, PictureSink}, std::pair{audioSink, SoundSink}}) {
            // Flushes too: a flush ends the rounds that followed on.
            if (const gst::Ref<GstPad> pad = gst::adopt(gst_element_get_static_pad(element, "sink")))
                gst_pad_add_probe(pad.get(),
                                  GstPadProbeType(GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_EVENT_FLUSH
                                                  | GST_PAD_PROBE_TYPE_BUFFER),
                                  atSink, new SinkRound{bridge_, sink, false, {}, false}, releaseSinkRound);
        }
        GstAppSinkCallbacks callbacks{};
        callbacks.new_preroll = newPreroll;
        callbacks.new_sample = newSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(videoSink), &callbacks, new std::shared_ptr<Bridge>(bridge_),
                                   releaseBridge);
        // Read on this thread whatever its event loop: the bus's own
        // descriptor is readable for as long as messages wait.
        GPollFD poll;
        gst_bus_get_pollfd(bus_, &poll);
        busNotifier_ = std::make_unique<QSocketNotifier>(poll.fd, QSocketNotifier::Read);
        QObject::connect(busNotifier_.get(), &QSocketNotifier::activated, &context_, [this] { readBus(); });
        endTimer_.setSingleShot(true);
        endTimer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&endTimer_, &QTimer::timeout, &context_, [this] { roundEnded(); });
        lateTimer_.setSingleShot(true);
        lateTimer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&lateTimer_, &QTimer::timeout, &context_, [this] { leaveStragglers(); });
        stillTimer_.setSingleShot(true);
        stillTimer_.setInterval(StillResizeMs);
        QObject::connect(&stillTimer_, &QTimer::timeout, &context_, [this] { decodeStillAgain(); });
    }

    ~Playback() override
    {
        busNotifier_.reset();
        g_signal_handlers_disconnect_by_data(playbin_, this);
        {
            const std::lock_guard<std::mutex> guard(bridge_->lock);
            bridge_->context = nullptr;
        }
        tearDown(playbin_, bus_, (status_ == Status::Loading || redecoding_) && !failed(), std::move(helper_));
    }

    void load(const QByteArray &path, const QByteArray &name) override
    {
        loading(path, name);
        endTimer_.stop();
        stillTimer_.stop();
        gst_element_set_state(playbin_, GST_STATE_READY);
        {
            // No decoder runs in READY.
            const std::lock_guard<std::mutex> guard(pictures_->lock);
            pictures_->name = qt::path(name.isEmpty() ? path : name);
            pictures_->image = false;
            pictures_->refused = false;
            pictures_->decoded = 0;
            pictures_->size = QSize();
        }
        still_ = false;
        redecoding_ = false;
        shownSize_ = QSize();
        gst_bus_set_flushing(bus_, TRUE); // what the last load said
        gst_bus_set_flushing(bus_, FALSE);
        gchar *uri = gst_filename_to_uri(path.constData(), nullptr);
        g_object_set(playbin_, "uri", uri, nullptr);
        g_free(uri);
        gchar *named = name.isEmpty() || name == path ? nullptr : gst_filename_to_uri(name.constData(), nullptr);
        nameUri_ = named;
        g_free(named);
        status_ = Status::Loading;
        seeking_ = false;
        newRound(true);
        segmentsSent_ = 0;
        rewound_ = false;
        durationNs_ = 0;
        // The source opens the file here, on this thread.
        gst_element_set_state(playbin_, playing_ ? GST_STATE_PLAYING : GST_STATE_PAUSED);
    }

    Status status() const override { return status_; }
    bool failed() const { return status_ == Status::Invalid; }
    bool hasAudio() const override { return hasAudio_; }
    bool hasVideo() const override { return hasVideo_; }
    bool replays() const override { return segments_ || still_; }

    void play() override
    {
        if (failed())
            return;
        if (still_) {
            // Its one picture stays where it is; a round is a look at it.
            playing_ = true;
            rewound_ = false;
            status_ = Status::Loaded;
            QMetaObject::invokeMethod(
                &context_,
                [this] {
                    if (still_ && playing_ && status_ == Status::Loaded)
                        setStatus(Status::EndOfMedia);
                },
                Qt::QueuedConnection);
            return;
        }
        if (status_ == Status::EndOfMedia && segments_) {
            newRound(false);
            if (ahead_) {
                // The round asked for is already under way, and may have
                // reached its sinks' ends.
                ahead_ = false;
                done_ = std::exchange(aheadDone_, {});
                roundFed_ = std::exchange(aheadFed_, false);
                roundEnd_ = std::exchange(aheadEnd_, GST_CLOCK_TIME_NONE);
            } else {
                nextSegment();
            }
            rewound_ = false;
            status_ = Status::Loaded;
        }
        playing_ = true;
        gst_element_set_state(playbin_, GST_STATE_PLAYING);
        queueAhead();
        if (sinksDone() > 0 && sinksDone() >= sinks())
            awaitEnd();
        else if (sinksDone() > 0 && roundFed_)
            awaitStragglers();
    }

    void pause() override
    {
        playing_ = false;
        endTimer_.stop();
        lateTimer_.stop();
        gst_element_set_state(playbin_, GST_STATE_PAUSED);
    }

    void rewind() override
    {
        if (still_)
            return; // nothing to go back to
        if (status_ == Status::EndOfMedia) {
            // The next play starts the round; there is nothing to flush.
            rewound_ = true;
            return;
        }
        endTimer_.stop();
        newRound(true);
        GST_DEBUG_OBJECT(playbin_, "rewind: flushing seek to the start");
        seeking_ = gst_element_seek(playbin_, 1.0, GST_FORMAT_TIME, seekFlags(true), GST_SEEK_TYPE_SET, 0,
                                    GST_SEEK_TYPE_SET, segments_ ? gint64(durationNs_) : -1);
        segmentsSent_ = seeking_ && segments_ ? 1 : 0;
    }

    qint64 position() const override
    {
        if (status_ == Status::Loading || rewound_ || seeking_)
            return 0;
        // The round that follows may be under way already.
        if (status_ == Status::EndOfMedia && durationNs_ > 0)
            return duration();
        gint64 ns = 0;
        if (!gst_element_query_position(playbin_, GST_FORMAT_TIME, &ns))
            return status_ == Status::EndOfMedia ? duration() : 0;
        return std::min(milliseconds(ns), durationNs_ > 0 ? duration() : milliseconds(ns));
    }

    qint64 duration() const override { return milliseconds(gint64(durationNs_)); }

    void keepWhileStopping(std::shared_ptr<void> helper) override { helper_ = std::move(helper); }

    void setViewSize(const QSize &size) override
    {
        if (size.isEmpty() || near(size, viewSize_))
            return;
        viewSize_ = size;
        gst_app_sink_set_caps(GST_APP_SINK(pictureSink_), gst::adopt(pictureCaps(size)).get());
        // The converter fits its next picture to them.
        if (const gst::Ref<GstPad> pad = gst::adopt(gst_element_get_static_pad(pictureSink_, "sink")))
            gst_pad_push_event(pad.get(), gst_event_new_reconfigure());
        // A still has no next picture: decoded again, once the size has
        // stopped changing, when it is now shown at another size than it was
        // made.
        if (still_ && stillWouldChange())
            stillTimer_.start();
        else
            stillTimer_.stop();
    }

private:
    bool stillWouldChange()
    {
        QSize size;
        {
            const std::lock_guard<std::mutex> guard(pictures_->lock);
            size = pictures_->size;
        }
        if (size.isEmpty() || shownSize_.isEmpty())
            return false;
        if (size.width() > viewSize_.width() || size.height() > viewSize_.height())
            size.scale(viewSize_, Qt::KeepAspectRatio);
        return !near(size, shownSize_);
    }

    // From the start, up to its picture, which is handed over as it comes.
    void decodeStillAgain()
    {
        if (!still_ || failed())
            return;
        redecoding_ = true;
        gst_element_set_state(playbin_, GST_STATE_READY);
        gst_element_set_state(playbin_, GST_STATE_PAUSED);
    }

    GstSeekFlags seekFlags(bool flush) const
    {
        int flags = GST_SEEK_FLAG_ACCURATE;
        if (flush)
            flags |= GST_SEEK_FLAG_FLUSH;
        if (segments_)
            flags |= GST_SEEK_FLAG_SEGMENT;
        return GstSeekFlags(flags);
    }

    void sourceMade(GstElement *source)
    {
        if (nameUri_.isEmpty())
            return;
        if (const gst::Ref<GstPad> pad = gst::adopt(gst_element_get_static_pad(source, "src")))
            gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_QUERY_UPSTREAM, answerName, g_strdup(nameUri_.constData()),
                              g_free);
    }

    void setStatus(Status status)
    {
        if (status_ == status)
            return;
        status_ = status;
        listener_->statusChanged(status);
    }

    void readBus()
    {
        while (const gst::Ref<GstMessage> message = gst::adopt(gst_bus_pop(bus_)))
            handle(message.get());
    }

    void handle(GstMessage *message)
    {
        const bool fromPipeline = GST_MESSAGE_SRC(message) == GST_OBJECT(playbin_);
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR: {
            const QString text = failure(message);
            endTimer_.stop();
            listener_->errorOccurred(text);
            setStatus(Status::Invalid);
            break;
        }
        case GST_MESSAGE_WARNING: {
            gst::Ref<GError> warning;
            gst::Ref<gchar> debug;
            gst_message_parse_warning(message, gst::out(warning), gst::out(debug));
            logLine(GST_LEVEL_WARNING, playbin_, message, warning.get(), debug.get());
            break;
        }
        case GST_MESSAGE_ELEMENT:
            if (gst_is_missing_plugin_message(message))
                missingPlugin(message);
            break;
        case GST_MESSAGE_CLOCK_LOST:
            clockLost();
            break;
        case GST_MESSAGE_ASYNC_DONE:
            if (fromPipeline) {
                GST_INFO_OBJECT(playbin_, "prerolled");
                redecoding_ = false;
                prerolled();
            }
            break;
        case GST_MESSAGE_SEGMENT_DONE:
            if (fromPipeline) {
                gint64 ns = -1;
                gst_message_parse_segment_done(message, nullptr, &ns);
                GST_DEBUG_OBJECT(playbin_, "segment done at %" GST_TIME_FORMAT, GST_TIME_ARGS(GstClockTime(ns)));
                if (segmentsSent_ > 0) {
                    --segmentsSent_;
                    queueAhead();
                }
            }
            break;
        case GST_MESSAGE_EOS:
            // Played out: a clip that cannot be looped by segments.
            if (fromPipeline && status_ == Status::Loaded && !still_) {
                GST_INFO_OBJECT(playbin_, "end of stream");
                still_ = isStill();
                // Made before its place in the window was known.
                if (still_ && stillWouldChange())
                    stillTimer_.start();
                segments_ = false;
                endTimer_.stop();
                setStatus(Status::EndOfMedia);
            }
            break;
        default:
            break;
        }
    }

    // What is known of a load before its first message.
    void loading(const QByteArray &path, const QByteArray &name)
    {
        const QByteArray &own = name.isEmpty() ? path : name;
        GST_INFO_OBJECT(playbin_, "loading %s", own.constData());
        report_ = {};
        report_.fileName = QFileInfo(QFile::decodeName(own)).fileName();
    }

    // The text an error gives the user. An error says only that a plug-in
    // is missing; the reports before it say which, in words.
    QString failure(GstMessage *message)
    {
        gst::Ref<GError> error;
        gst::Ref<gchar> debug;
        gst_message_parse_error(message, gst::out(error), gst::out(debug));
        logLine(GST_LEVEL_ERROR, playbin_, message, error.get(), debug.get());
        if (report_.playlist)
            return QStringLiteral("%1 is a streaming playlist, not a clip").arg(report_.fileName);
        QString text = QString::fromUtf8(error && error->message ? error->message : "");
        if (!report_.missing.isEmpty() && g_error_matches(error.get(), GST_CORE_ERROR, GST_CORE_ERROR_MISSING_PLUGIN)) {
            if (text.endsWith(QLatin1Char('.')))
                text.chop(1);
            text += QStringLiteral(": ") + report_.missing.join(QStringLiteral(", "));
        }
        return text;
    }

    void missingPlugin(GstMessage *message)
    {
        const gst::Ref<gchar> what = gst::adopt(gst_missing_plugin_message_get_description(message));
        GST_INFO_OBJECT(playbin_, "missing: %s", what ? what.get() : "?");
        if (isPlaylist(message))
            report_.playlist = true;
        else if (what && !report_.missing.contains(QString::fromUtf8(what.get())))
            report_.missing << QString::fromUtf8(what.get());
    }

    // The clock's provider (a sound output) went away: PAUSED and back to
    // PLAYING has the pipeline choose another.
    void clockLost()
    {
        GST_INFO_OBJECT(playbin_, "clock lost%s", playing_ && !failed() ? "; choosing another" : "");
        if (!playing_ || failed())
            return; // the next PLAYING chooses one
        gst_element_set_state(playbin_, GST_STATE_PAUSED);
        gst_element_set_state(playbin_, GST_STATE_PLAYING);
    }

    // The end of a flushing seek, of a still decoded again, or of the load.
    void prerolled()
    {
        seeking_ = false;
        if (status_ == Status::Loading)
            loaded();
    }

    // The load has prerolled: the clip is open, its rounds joined by segments
    // when they can be.
    void loaded()
    {
        if (!segmentSeekTried_) {
            segmentSeekTried_ = true;
            // Loaded as it stands: the seek prerolls again while the caller
            // goes on, and a play now waits for it in the framework.
            seeking_ = loopBySegments();
        }
        learnStreams();
        // The picture it prerolled on is handed over first, so that it is
        // there once the clip counts as open.
        showLatest();
        setStatus(Status::Loaded);
    }

    // What the preroll found of the clip: its length and its streams.
    void learnStreams()
    {
        gint64 ns = -1;
        if (gst_element_query_duration(playbin_, GST_FORMAT_TIME, &ns) && ns > 0)
            durationNs_ = ns;
        gint audio = 0;
        gint video = 0;
        g_object_get(playbin_, "n-audio", &audio, "n-video", &video, nullptr);
        hasAudio_ = audio > 0;
        hasVideo_ = video > 0;
        bridge_->pictured = hasVideo_;
    }

    // The clip's rounds become segments: each ends without an end of stream,
    // so the next can follow on without the pipeline being taken down.
    bool loopBySegments()
    {
        const gst::Ref<GstQuery> query = gst::adopt(gst_query_new_seeking(GST_FORMAT_TIME));
        gboolean seekable = FALSE;
        if (gst_element_query(playbin_, query.get()))
            gst_query_parse_seeking(query.get(), nullptr, &seekable, nullptr, nullptr);
        gint64 ns = -1;
        if (!seekable || !gst_element_query_duration(playbin_, GST_FORMAT_TIME, &ns) || ns <= 0)
            return false;
        durationNs_ = ns;
        GST_DEBUG_OBJECT(playbin_, "rounds by segments of %" GST_TIME_FORMAT, GST_TIME_ARGS(GstClockTime(ns)));
        segments_ = gst_element_seek(playbin_, 1.0, GST_FORMAT_TIME,
                                     GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_SEGMENT), GST_SEEK_TYPE_SET, 0,
                                     GST_SEEK_TYPE_SET, ns);
        segmentsSent_ = segments_ ? 1 : 0;
        return segments_;
    }

    // The next round, queued behind the last one's data without a flush:
    // its times follow on from them.
    void nextSegment()
    {
        GST_DEBUG_OBJECT(playbin_, "next round: segment seek to the start");
        if (gst_element_seek(playbin_, 1.0, GST_FORMAT_TIME, GST_SEEK_FLAG_SEGMENT, GST_SEEK_TYPE_SET, 0,
                             GST_SEEK_TYPE_SET, gint64(durationNs_)))
            ++segmentsSent_;
        else
            segments_ = false;
    }

    // Once every round sent has been read to its end, the next one is sent
    // while the last still plays, as the framework's own looping does: the
    // two then meet without a gap, however short the clip. Only one round
    // goes ahead of the ones asked for; a play after a round's end takes it
    // up, and a flush drops it.
    void queueAhead()
    {
        if (!segments_ || !playing_ || ahead_ || segmentsSent_ != 0
            || (status_ != Status::Loaded && status_ != Status::EndOfMedia))
            return;
        nextSegment();
        ahead_ = segments_;
    }

    // One picture and nothing else: shown until the clip is closed, never
    // decoded again for a round.
    bool isStill()
    {
        const std::lock_guard<std::mutex> guard(pictures_->lock);
        return pictures_->image && pictures_->decoded == 1 && hasVideo_ && !hasAudio_ && durationNs_ == 0;
    }

    bool uses(Sink sink) const { return sink == PictureSink ? hasVideo_ : hasAudio_; }
    int sinks() const { return int(uses(PictureSink)) + int(uses(SoundSink)); }
    int sinksDone() const { return int(done_[PictureSink]) + int(done_[SoundSink]); }

    // A round that begins; a flush also drops the ends still on their way.
    void newRound(bool flushed)
    {
        lateTimer_.stop();
        done_.fill(false);
        roundFed_ = false;
        roundEnd_ = GST_CLOCK_TIME_NONE;
        if (flushed) {
            owed_.fill(0);
            ahead_ = false;
            aheadDone_.fill(false);
            aheadFed_ = false;
            aheadEnd_ = GST_CLOCK_TIME_NONE;
        }
    }

    void sinkDone(Sink sink, bool fed, GstClockTime end)
    {
        if (owed_[sink] > 0) {
            --owed_[sink]; // the end of a round that went on without it
            return;
        }
        if (ahead_ && (status_ == Status::EndOfMedia || (status_ == Status::Loaded && done_[sink]))) {
            aheadDone_[sink] = true; // of the round gone ahead
            aheadFed_ = aheadFed_ || fed;
            aheadEnd_ = later(aheadEnd_, end);
            return;
        }
        if (status_ != Status::Loaded || !segments_ || done_[sink])
            return;
        done_[sink] = true;
        roundFed_ = roundFed_ || fed;
        roundEnd_ = later(roundEnd_, end);
        if (sinksDone() < sinks()) {
            if (roundFed_ && playing_)
                awaitStragglers();
            return;
        }
        lateTimer_.stop();
        if (!roundFed_) {
            // Nothing came of the round: the file has gone bad under it.
            setStatus(Status::Invalid);
            return;
        }
        if (playing_)
            awaitEnd();
    }

    // Every sink has taken the round's last data: what is left is what the
    // sound output still holds, and the last picture's time.
    void awaitEnd()
    {
        const qint64 left = leftInRound();
        if (left > 0)
            endTimer_.start(int(left));
        else
            roundEnded();
    }

    // Some sink has taken the round's last data and played it: the others
    // get until the round's end by the clock, and a little more.
    void awaitStragglers() { lateTimer_.start(int(std::max<qint64>(leftInRound(), 0) + StragglerGraceMs)); }

    // Until the round's end by the clock: by the running time its sinks said
    // it ends at, else by the position; 0 when neither is known.
    qint64 leftInRound() const
    {
        if (GST_CLOCK_TIME_IS_VALID(roundEnd_)) {
            if (const gst::Ref<GstClock> clock = gst::adopt(gst_element_get_clock(playbin_))) {
                const GstClockTime now = gst_clock_get_time(clock.get());
                const GstClockTime latency = gst_pipeline_get_latency(GST_PIPELINE(playbin_));
                const GstClockTime at = gst_element_get_base_time(playbin_) + roundEnd_
                    + (GST_CLOCK_TIME_IS_VALID(latency) ? latency : 0);
                return at > now ? milliseconds(gint64(at - now)) : 0;
            }
        }
        gint64 ns = 0;
        if (!gst_element_query_position(playbin_, GST_FORMAT_TIME, &ns))
            return 0;
        return milliseconds(gint64(durationNs_) - ns);
    }

    static GstClockTime later(GstClockTime a, GstClockTime b)
    {
        if (!GST_CLOCK_TIME_IS_VALID(a))
            return b;
        return GST_CLOCK_TIME_IS_VALID(b) ? std::max(a, b) : a;
    }

    void leaveStragglers()
    {
        if (!playing_ || status_ != Status::Loaded || sinksDone() >= sinks())
            return;
        for (const Sink sink : {PictureSink, SoundSink}) {
            if (uses(sink) && !done_[sink]) {
                done_[sink] = true;
                ++owed_[sink];
            }
        }
        roundEnded();
    }

    void roundEnded()
    {
        if (playing_ && sinksDone() >= sinks() && status_ == Status::Loaded)
            setStatus(Status::EndOfMedia);
    }

    void showLatest()
    {
        GstSample *sample = bridge_->take();
        if (!sample)
            return;
        const QImage image = wrap(sample);
        if (!image.isNull() && listener_->wantsFrames()) {
            const bool first = shownSize_.isEmpty();
            shownSize_ = image.size();
            listener_->frameChanged(image);
            // A still whose end came before its first picture: made for a
            // place in the window that may have changed since.
            if (first && still_ && stillWouldChange())
                stillTimer_.start();
        }
    }

    Listener *listener_;
    GstElement *playbin_;
    GstBus *bus_;
    std::shared_ptr<Bridge> bridge_;
    // The appsink, inside the video sink.
    GstElement *pictureSink_;
    std::shared_ptr<Pictures> pictures_;
    std::shared_ptr<void> helper_;
    // The clip's own name as a URI, when the pipeline reads it by another.
    QByteArray nameUri_;
    // What the bus has said of the load on its way.
    struct Report {
        QString fileName;
        // Plug-ins it lacks, in words.
        QStringList missing;
        bool playlist = false;
    } report_;
    Status status_ = Status::NoMedia;
    bool playing_ = false;
    bool segmentSeekTried_ = false;
    // Rounds end as segments, and the next one follows by a seek.
    bool segments_ = false;
    // A flushing seek on its way; the position is its target.
    bool seeking_ = false;
    // Which sinks have taken the round's last data, and whether any took
    // something before it.
    std::array<bool, SinkCount> done_{};
    // Ends still to come of rounds that went on without them.
    std::array<int, SinkCount> owed_{};
    bool roundFed_ = false;
    // Segment seeks whose data has not all been read yet.
    int segmentsSent_ = 0;
    // The next round is under way before it was asked for; which sinks have
    // reached its end, and whether any took something.
    bool ahead_ = false;
    std::array<bool, SinkCount> aheadDone_{};
    bool aheadFed_ = false;
    // The running time at which the round, and the one gone ahead, end.
    GstClockTime roundEnd_ = GST_CLOCK_TIME_NONE;
    GstClockTime aheadEnd_ = GST_CLOCK_TIME_NONE;
    bool rewound_ = false;
    bool hasAudio_ = false;
    bool hasVideo_ = false;
    guint64 durationNs_ = 0;
    // One picture, decoded once (see isStill).
    bool still_ = false;
    // A still being decoded again for a larger window.
    bool redecoding_ = false;
    // The window's video area, in device pixels; empty while not known.
    QSize viewSize_;
    // The last picture handed to the window.
    QSize shownSize_;
    QTimer endTimer_;
    QTimer lateTimer_;
    QTimer stillTimer_;
    // Goes before the three timers, and with it their connections and the
    // calls queued to it (the notifier is let go first of all, in the
    // destructor).
    QObject context_;
    std::unique_ptr<QSocketNotifier> busNotifier_;
};

GstElement *make(const char *factory, QString *error)
{
    GstElement *element = gst_element_factory_make(factory, nullptr);
    if (!element)
        *error = QStringLiteral("GStreamer's element \"%1\" is not installed").arg(QLatin1String(factory));
    return element;
}

} // namespace

} // namespace vcl::media

extern "C" Q_DECL_EXPORT vcl::media::Pipeline *galvorin_media_create_pipeline(vcl::media::Listener *listener,
                                                                              QString *error)
{
    static const QString initError = vcl::media::start();
    if (!initError.isEmpty()) {
        *error = initError;
        return nullptr;
    }
    namespace gst = vcl::media::gst;
    // Each owned here until something takes it over: a bin its children,
    // playbin its sinks, the pipeline playbin.
    const auto made = [error](const char *factory) {
        GstElement *element = vcl::media::make(factory, error);
        return gst::adopt(element ? GST_ELEMENT(gst_object_ref_sink(element)) : nullptr);
    };
    gst::Ref<GstElement> playbin = made("playbin");
    gst::Ref<GstElement> video = playbin ? made("appsink") : nullptr;
    // Scaled first, in the decoder's own format, then converted at the size
    // shown: the conversion works on the small picture (a 1080p clip costs
    // less than through one element doing both), and no picture at the
    // clip's own size is made beyond the decoder's.
    gst::Ref<GstElement> fit = video ? made("videoscale") : nullptr;
    gst::Ref<GstElement> convert = fit ? made("videoconvert") : nullptr;
    gst::Ref<GstElement> audio = convert ? made("autoaudiosink") : nullptr;
    if (!audio)
        return nullptr;
    const gst::Ref<GstElement> videoSink = gst::adopt(GST_ELEMENT(gst_object_ref_sink(gst_bin_new(nullptr))));
    gst_bin_add_many(GST_BIN(videoSink.get()), fit.get(), convert.get(), video.get(), nullptr);
    gst_element_link_many(fit.get(), convert.get(), video.get(), nullptr);
    const gst::Ref<GstPad> fitPad = gst::adopt(gst_element_get_static_pad(fit.get(), "sink"));
    gst_element_add_pad(videoSink.get(), gst_ghost_pad_new("sink", fitPad.get()));
    // Pictures the window draws as they come. Late pictures are dropped
    // here, not queued. No quality-of-service reports upstream: they are in
    // the sink's running time, which runs on from round to round by the
    // clip's length (see followOn), and the decoder would read them in its
    // own and drop the pictures of rounds it takes to be late.
    g_object_set(video.get(), "caps", gst::adopt(vcl::media::pictureCaps(QSize())).get(), "max-buffers", 1u, "drop",
                 TRUE, "qos", FALSE, "max-lateness", gint64(20 * GST_MSECOND), "enable-last-sample", FALSE, nullptr);
    g_object_set(playbin.get(), "video-sink", videoSink.get(), "audio-sink", audio.get(), nullptr);
    if (!vcl::media::setPlayFlags(playbin.get(), {"video", "audio"}, error))
        return nullptr;
    // Pictures turned as the clip says: a phone filming upright stores them
    // on their side. Passes them through untouched otherwise.
    if (GstElement *turn = gst_element_factory_make("videoflip", nullptr)) {
        gst_util_set_object_arg(G_OBJECT(turn), "video-direction", "auto");
        g_object_set(playbin.get(), "video-filter", turn, nullptr);
    }
    return new vcl::media::Playback(listener, playbin.release(), video.get(), audio.get());
}
