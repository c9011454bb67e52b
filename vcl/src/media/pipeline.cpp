// The media module: one GStreamer playbin a clip, its pictures handed to the
// window as images and its rounds joined by segment seeks. Loaded at the
// first Open (see mediabackend.cpp), so nothing else in the program maps
// GStreamer.
#include "private/libnoise.h"
#include "private/mediabackend.h"

#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace vcl::media {

namespace {

// playbin's own flag values; its flags type is not in a public header.
constexpr guint PlayVideo = 1u << 0;
constexpr guint PlayAudio = 1u << 1;

// How long past its end by the clock a round waits for a sink that has not
// taken its last data: a sound server can hold the first round's sound back
// for seconds, and the picture would stand still meanwhile.
constexpr qint64 StragglerGraceMs = 100;
// The sinks, as a round's end reports them.
enum Sink { PictureSink, SoundSink, SinkCount };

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

// How long a pipeline dropped while it loads may go on loading first: as
// long as a clip is given to open. A busy machine loading many at once was
// seen to need more than 3 s.
constexpr auto SettleWait = std::chrono::seconds(10);

// A pipeline dropped while it loads is let finish loading first, paused:
// GStreamer 1.22, taken down while it still builds its decoders, can lose
// what its Ogg demuxer has read of the file, or stop a demuxer's task from
// that task's own thread and leave it never to be joined. Loading ends in a
// moment, or fails; a read that waits for ever (a named pipe, a slow disk)
// is given up on after a while.
void settle(GstElement *pipeline, GstBus *bus)
{
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    const auto until = std::chrono::steady_clock::now() + SettleWait;
    for (;;) {
        const auto left = until - std::chrono::steady_clock::now();
        if (left <= left.zero())
            return;
        GstMessage *message = gst_bus_timed_pop_filtered(
            bus, GstClockTime(std::chrono::duration_cast<std::chrono::nanoseconds>(left).count()),
            GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR));
        if (!message)
            return;
        const bool over = GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR
            || GST_MESSAGE_SRC(message) == GST_OBJECT(pipeline);
        gst_message_unref(message);
        if (over)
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
        if (loading)
            settle(pipeline, bus);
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

class GstPipeline final : public Pipeline {
public:
    GstPipeline(Listener *listener, GstElement *playbin, GstElement *videoSink, GstElement *audioSink)
        : listener_(listener), playbin_(playbin), bus_(gst_element_get_bus(playbin)),
          bridge_(std::make_shared<Bridge>())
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
                             static_cast<GstPipeline *>(self)->sourceMade(source);
                         }),
                         this);
        for (const auto &[element, sink] : {std::pair{videoSink, PictureSink}, std::pair{audioSink, SoundSink}}) {
            if (GstPad *pad = gst_element_get_static_pad(element, "sink")) {
                // Flushes too: a flush ends the rounds that followed on.
                gst_pad_add_probe(pad,
                                  GstPadProbeType(GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_EVENT_FLUSH
                                                  | GST_PAD_PROBE_TYPE_BUFFER),
                                  atSink, new SinkRound{bridge_, sink, false, {}, false}, releaseSinkRound);
                gst_object_unref(pad);
            }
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
    }

    ~GstPipeline() override
    {
        busNotifier_.reset();
        g_signal_handlers_disconnect_by_data(playbin_, this);
        {
            const std::lock_guard<std::mutex> guard(bridge_->lock);
            bridge_->context = nullptr;
        }
        tearDown(playbin_, bus_, status_ == Status::Loading && !failed_, std::move(helper_));
    }

    void load(const QByteArray &path, const QByteArray &name) override
    {
        endTimer_.stop();
        gst_element_set_state(playbin_, GST_STATE_READY);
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
        failed_ = false;
        durationNs_ = 0;
        // The source opens the file here, on this thread.
        gst_element_set_state(playbin_, playing_ ? GST_STATE_PLAYING : GST_STATE_PAUSED);
    }

    Status status() const override { return status_; }
    bool isPlaying() const override { return playing_; }
    bool hasAudio() const override { return hasAudio_; }
    bool hasVideo() const override { return hasVideo_; }
    bool replays() const override { return segments_; }

    void play() override
    {
        if (failed_)
            return;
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
        if (status_ == Status::EndOfMedia) {
            // The next play starts the round; there is nothing to flush.
            rewound_ = true;
            return;
        }
        endTimer_.stop();
        newRound(true);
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

private:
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
        if (GstPad *pad = gst_element_get_static_pad(source, "src")) {
            gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_QUERY_UPSTREAM, answerName, g_strdup(nameUri_.constData()),
                              g_free);
            gst_object_unref(pad);
        }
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
        while (GstMessage *message = gst_bus_pop(bus_)) {
            handle(message);
            gst_message_unref(message);
        }
    }

    void handle(GstMessage *message)
    {
        const bool fromPipeline = GST_MESSAGE_SRC(message) == GST_OBJECT(playbin_);
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR: {
            GError *error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            const QString text = QString::fromUtf8(error && error->message ? error->message : "");
            g_clear_error(&error);
            failed_ = true;
            endTimer_.stop();
            listener_->errorOccurred(text);
            setStatus(Status::Invalid);
            break;
        }
        case GST_MESSAGE_ASYNC_DONE:
            if (fromPipeline)
                prerolled();
            break;
        case GST_MESSAGE_SEGMENT_DONE:
            if (fromPipeline && segmentsSent_ > 0) {
                --segmentsSent_;
                queueAhead();
            }
            break;
        case GST_MESSAGE_EOS:
            // Played out: a clip that cannot be looped by segments.
            if (fromPipeline && status_ == Status::Loaded) {
                segments_ = false;
                endTimer_.stop();
                setStatus(Status::EndOfMedia);
            }
            break;
        default:
            break;
        }
    }

    void prerolled()
    {
        seeking_ = false;
        if (status_ != Status::Loading || failed_)
            return;
        if (!segmentSeekTried_) {
            segmentSeekTried_ = true;
            // Loaded as it stands: the seek prerolls again while the caller
            // goes on, and a play now waits for it in the framework.
            seeking_ = loopBySegments();
        }
        gint64 ns = -1;
        if (gst_element_query_duration(playbin_, GST_FORMAT_TIME, &ns) && ns > 0)
            durationNs_ = ns;
        gint audio = 0;
        gint video = 0;
        g_object_get(playbin_, "n-audio", &audio, "n-video", &video, nullptr);
        hasAudio_ = audio > 0;
        hasVideo_ = video > 0;
        bridge_->pictured = hasVideo_;
        // The picture it prerolled on is handed over first, so that it is
        // there once the clip counts as open.
        showLatest();
        setStatus(Status::Loaded);
    }

    // The clip's rounds become segments: each ends without an end of stream,
    // so the next can follow on without the pipeline being taken down.
    bool loopBySegments()
    {
        GstQuery *query = gst_query_new_seeking(GST_FORMAT_TIME);
        gboolean seekable = FALSE;
        if (gst_element_query(playbin_, query))
            gst_query_parse_seeking(query, nullptr, &seekable, nullptr, nullptr);
        gst_query_unref(query);
        gint64 ns = -1;
        if (!seekable || !gst_element_query_duration(playbin_, GST_FORMAT_TIME, &ns) || ns <= 0)
            return false;
        durationNs_ = ns;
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
        if (!segments_ || !playing_ || ahead_ || segmentsSent_ != 0 || failed_
            || (status_ != Status::Loaded && status_ != Status::EndOfMedia))
            return;
        nextSegment();
        ahead_ = segments_;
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
            failed_ = true;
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
            if (GstClock *clock = gst_element_get_clock(playbin_)) {
                const GstClockTime now = gst_clock_get_time(clock);
                gst_object_unref(clock);
                const GstClockTime latency = gst_pipeline_get_latency(reinterpret_cast<::GstPipeline *>(playbin_));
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
        if (!image.isNull() && listener_->wantsFrames())
            listener_->frameChanged(image);
    }

    Listener *listener_;
    GstElement *playbin_;
    GstBus *bus_;
    std::shared_ptr<Bridge> bridge_;
    std::shared_ptr<void> helper_;
    // The clip's own name as a URI, when the pipeline reads it by another.
    QByteArray nameUri_;
    Status status_ = Status::NoMedia;
    bool playing_ = false;
    bool failed_ = false;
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
    QTimer endTimer_;
    QTimer lateTimer_;
    // Goes before the timer and the notifier, taking their connections.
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
    static const QString initError = [] {
        vcl::QuietMediaLibraries();
        GError *e = nullptr;
        if (gst_init_check(nullptr, nullptr, &e))
            return QString();
        QString text = QStringLiteral("GStreamer cannot be started: ") + QString::fromUtf8(e ? e->message : "");
        g_clear_error(&e);
        return text;
    }();
    if (!initError.isEmpty()) {
        *error = initError;
        return nullptr;
    }
    GstElement *playbin = vcl::media::make("playbin", error);
    if (!playbin)
        return nullptr;
    gst_object_ref_sink(playbin);
    GstElement *video = vcl::media::make("appsink", error);
    GstElement *audio = video ? vcl::media::make("autoaudiosink", error) : nullptr;
    if (!video || !audio) {
        if (video)
            gst_object_unref(gst_object_ref_sink(video));
        gst_object_unref(playbin);
        return nullptr;
    }
    // Pictures the window draws as they come, in the byte order of Qt's RGB32.
    GstCaps *caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING,
                                        G_BYTE_ORDER == G_LITTLE_ENDIAN ? "BGRx" : "xRGB", "pixel-aspect-ratio",
                                        GST_TYPE_FRACTION, 1, 1, nullptr);
    // Late pictures are dropped here, not queued. No quality-of-service
    // reports upstream: they are in the sink's running time, which runs on
    // from round to round by the clip's length (see followOn), and the
    // decoder would read them in its own and drop the pictures of rounds it
    // takes to be late.
    g_object_set(video, "caps", caps, "max-buffers", 1u, "drop", TRUE, "qos", FALSE, "max-lateness",
                 gint64(20 * GST_MSECOND), "enable-last-sample", FALSE, nullptr);
    gst_caps_unref(caps);
    g_object_set(playbin, "video-sink", video, "audio-sink", audio, "flags",
                 vcl::media::PlayVideo | vcl::media::PlayAudio, nullptr);
    // Pictures turned as the clip says: a phone filming upright stores them
    // on their side. Passes them through untouched otherwise.
    if (GstElement *turn = gst_element_factory_make("videoflip", nullptr)) {
        gst_util_set_object_arg(G_OBJECT(turn), "video-direction", "auto");
        g_object_set(playbin, "video-filter", turn, nullptr);
    }
    return new vcl::media::GstPipeline(listener, playbin, video, audio);
}
