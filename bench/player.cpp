// The bare player: the least program that plays one clip over and over in a
// window, straight on GStreamer. One playbin; its frames go to an appsink as
// BGRx, wrapped as RGB32 images without a copy and painted unsmoothed by a
// plain QWidget into the area the timer's window gives its video; sound goes
// to autoaudiosink. Rounds are segments: at each SEGMENT_DONE a non-flushing
// segment seek back to the start.
//   bench_player CLIP DELAY_MS [warm|cold|cold-open|cold-init] [ximagesink|scaled=WxH]
// After DELAY_MS it prints "mark <CLOCK_MONOTONIC ns>" and starts the clip:
//   warm       the pipeline was built at start-up; the clip is set and the
//              pipeline set to PAUSED; at its ASYNC_DONE a flushing segment
//              seek to the start, then PLAYING
//   cold       the same, the pipeline built only at the mark
//   cold-open  built at the mark; the call itself waits for the preroll (as
//              the timer's Open returns once the clip is open), then the seek
//              and PLAYING
//   cold-init  as cold-open, and GStreamer itself is started (gst_init) only
//              at the mark, as the timer starts it when the first alarm rings
// With "ximagesink" there is no Qt window: GStreamer's own X sink shows the
// frames at the clip's size. With "scaled=WxH" the same, the frames first
// scaled to W x H by a sink bin (videoconvert ! videoscale ! ximagesink).
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

long long monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// The area the timer's window gives its video: all of it above the buttons.
const QRect VideoArea(0, 0, 415, 328);

class Screen : public QWidget {
public:
    void setFrame(const QImage &frame)
    {
        image_ = frame;
        update(target());
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        p.setClipRegion(event->region());
        p.fillRect(rect(), palette().window());
        if (!image_.isNull())
            p.drawImage(target(), image_);
    }

private:
    QRect target() const
    {
        if (image_.isNull())
            return {};
        QRect r(QPoint(0, 0), image_.size().scaled(VideoArea.size(), Qt::KeepAspectRatio));
        r.moveCenter(VideoArea.center());
        return r;
    }

    QImage image_;
};

// What a frame's image holds on to until the window lets it go: the buffer,
// not the sample, which the sink may want to reuse.
struct Mapped {
    GstBuffer *buffer;
    GstMapInfo map;
};

void release(void *data)
{
    auto *m = static_cast<Mapped *>(data);
    gst_buffer_unmap(m->buffer, &m->map);
    gst_buffer_unref(m->buffer);
    delete m;
}

GstFlowReturn newSample(GstAppSink *sink, gpointer data)
{
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_OK;
    GstVideoInfo info;
    auto m = std::make_unique<Mapped>();
    m->buffer = gst_buffer_ref(gst_sample_get_buffer(sample));
    const bool ok = gst_video_info_from_caps(&info, gst_sample_get_caps(sample));
    gst_sample_unref(sample);
    if (!ok || !gst_buffer_map(m->buffer, &m->map, GST_MAP_READ)) {
        gst_buffer_unref(m->buffer);
        return GST_FLOW_OK;
    }
    uchar *bits = m->map.data + GST_VIDEO_INFO_PLANE_OFFSET(&info, 0);
    const QImage frame(bits, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                       GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), QImage::Format_RGB32, release, m.release());
    auto *screen = static_cast<Screen *>(data);
    QMetaObject::invokeMethod(
        screen, [screen, frame] { screen->setFrame(frame); }, Qt::QueuedConnection);
    return GST_FLOW_OK;
}

struct Player {
    GstElement *pipeline = nullptr;
    bool started = false; // the first segment seek is done
    gint64 duration = -1;
};

// A round is the whole clip: with its end given, the next round's running
// time starts where the clip ends, not where the last buffer did.
void segmentSeek(Player *player, bool flush)
{
    if (player->duration < 0)
        gst_element_query_duration(player->pipeline, GST_FORMAT_TIME, &player->duration);
    const auto flags = GstSeekFlags(GST_SEEK_FLAG_SEGMENT | (flush ? GST_SEEK_FLAG_FLUSH : 0));
    gst_element_seek(player->pipeline, 1.0, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, 0,
                     player->duration > 0 ? GST_SEEK_TYPE_SET : GST_SEEK_TYPE_NONE, player->duration);
}

void begin(Player *player)
{
    player->started = true;
    segmentSeek(player, true);
    gst_element_set_state(player->pipeline, GST_STATE_PLAYING);
}

gboolean onBus(GstBus *, GstMessage *msg, gpointer data)
{
    auto *player = static_cast<Player *>(data);
    switch (GST_MESSAGE_TYPE(msg)) {
    case GST_MESSAGE_ASYNC_DONE:
        if (!player->started)
            begin(player);
        break;
    case GST_MESSAGE_SEGMENT_DONE:
        segmentSeek(player, false);
        break;
    case GST_MESSAGE_ERROR: {
        GError *err = nullptr;
        gst_message_parse_error(msg, &err, nullptr);
        std::fprintf(stderr, "bench_player: %s\n", err ? err->message : "error");
        g_clear_error(&err);
        QCoreApplication::exit(1);
        break;
    }
    default:
        break;
    }
    return TRUE;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_player CLIP DELAY_MS [warm|cold|cold-open|cold-init] [ximagesink]\n");
        return 2;
    }
    const bool scaled = argc > 4 && std::strncmp(argv[4], "scaled=", 7) == 0;
    const bool ximage = scaled || (argc > 4 && std::strcmp(argv[4], "ximagesink") == 0);
    int scaledW = 0, scaledH = 0;
    if (scaled && std::sscanf(argv[4] + 7, "%dx%d", &scaledW, &scaledH) != 2) {
        std::fprintf(stderr, "bench_player: scaled=WxH\n");
        return 2;
    }
    // The same frame path as the timer: raster painting.
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    std::unique_ptr<QCoreApplication> app;
    if (ximage)
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);
    const char *mode = argc > 3 ? argv[3] : "warm";
    const bool lateInit = std::strcmp(mode, "cold-init") == 0;
    if (!lateInit)
        gst_init(&argc, &argv);

    const QByteArray uri = QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])).toEncoded();
    const int delay = std::atoi(argv[2]);
    const bool cold = std::strncmp(mode, "cold", 4) == 0;
    const bool openFirst = std::strcmp(mode, "cold-open") == 0 || lateInit;

    std::unique_ptr<Screen> screen;
    if (!ximage) {
        screen = std::make_unique<Screen>();
        screen->resize(415, 407);
    }
    Player player;
    GstElement *&pipeline = player.pipeline;
    guint watch = 0;
    const auto build = [&] {
        pipeline = gst_element_factory_make("playbin", nullptr);
        GstElement *video = nullptr;
        if (scaled) {
            const QByteArray desc = QByteArray("videoconvert ! videoscale ! video/x-raw,width=")
                + QByteArray::number(scaledW) + ",height=" + QByteArray::number(scaledH)
                + ",pixel-aspect-ratio=1/1 ! ximagesink";
            video = gst_parse_bin_from_description(desc.constData(), TRUE, nullptr);
        } else if (ximage) {
            video = gst_element_factory_make("ximagesink", nullptr);
        } else {
            video = gst_element_factory_make("appsink", nullptr);
            GstCaps *caps = gst_caps_from_string("video/x-raw,format=BGRx");
            gst_app_sink_set_caps(GST_APP_SINK(video), caps);
            gst_caps_unref(caps);
            GstAppSinkCallbacks callbacks{};
            callbacks.new_sample = newSample;
            gst_app_sink_set_callbacks(GST_APP_SINK(video), &callbacks, screen.get(), nullptr);
        }
        GstElement *audio = gst_element_factory_make("autoaudiosink", nullptr);
        if (!pipeline || !video || !audio) {
            // Left to itself playbin would pick some other sink.
            std::fprintf(stderr, "bench_player: a GStreamer element is not installed\n");
            std::exit(1);
        }
        // Picture and sound only: no subtitles, software volume, colour
        // balance or deinterlacing in the chains (playbin's flags 1 and 2).
        g_object_set(pipeline, "video-sink", video, "audio-sink", audio, "flags", 0x3, nullptr);
        GstBus *bus = gst_element_get_bus(pipeline);
        watch = gst_bus_add_watch(bus, onBus, &player);
        gst_object_unref(bus);
    };
    if (!cold)
        build();
    if (screen)
        screen->show();

    QTimer::singleShot(delay, app.get(), [&] {
        std::printf("mark %lld\n", monotonicNs());
        std::fflush(stdout);
        if (lateInit)
            gst_init(nullptr, nullptr);
        if (!pipeline)
            build();
        g_object_set(pipeline, "uri", uri.constData(), nullptr);
        gst_element_set_state(pipeline, GST_STATE_PAUSED);
        if (openFirst) {
            if (gst_element_get_state(pipeline, nullptr, nullptr, 10 * GST_SECOND) != GST_STATE_CHANGE_SUCCESS) {
                std::fprintf(stderr, "bench_player: the clip did not open\n");
                QCoreApplication::exit(1);
                return;
            }
            begin(&player);
        }
    });
    const int result = app->exec();
    if (pipeline) {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        g_source_remove(watch);
        gst_object_unref(pipeline);
    }
    return result;
}
