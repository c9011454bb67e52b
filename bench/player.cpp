// The bare player: a window that plays one clip over and over and paints its
// frames, nothing else. Usage: bench_player CLIP DELAY_MS
// After DELAY_MS it prints "mark <CLOCK_MONOTONIC ns>" and sets the source.
#include <QApplication>
#include <QAudioOutput>
#include <QImage>
#include <QMediaPlayer>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <memory>
#include <ctime>

namespace {

long long monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

class Screen : public QWidget {
public:
    void setFrame(const QVideoFrame &frame)
    {
        image_ = frame.toImage();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        if (image_.isNull())
            return;
        const QSize size = image_.size().scaled(this->size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        p.drawImage(target, image_);
    }

private:
    QImage image_;
};

} // namespace

int main(int argc, char **argv)
{
    // The same frame path as the timer: CPU conversion, raster painting.
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_player CLIP DELAY_MS\n");
        return 2;
    }
    const QUrl clip = QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1]));
    const int delay = std::atoi(argv[2]);

    const bool cold = argc > 3 && std::strncmp(argv[3], "cold", 4) == 0;
    const bool openFirst = argc > 3 && std::strcmp(argv[3], "cold-open") == 0;

    Screen screen;
    screen.resize(415, 407);
    std::unique_ptr<QMediaPlayer> player;
    std::unique_ptr<QAudioOutput> audio;
    QVideoSink sink;
    QObject::connect(&sink, &QVideoSink::videoFrameChanged, &screen, &Screen::setFrame);
    const auto build = [&] {
        player = std::make_unique<QMediaPlayer>();
        audio = std::make_unique<QAudioOutput>();
        player->setAudioOutput(audio.get());
        player->setVideoSink(&sink);
        player->setLoops(QMediaPlayer::Infinite);
    };
    if (!cold)
        build();
    screen.show();

    QTimer::singleShot(delay, &screen, [&] {
        std::printf("mark %lld\n", monotonicNs());
        std::fflush(stdout);
        if (!player)
            build();
        if (openFirst) {
            QObject::connect(player.get(), &QMediaPlayer::mediaStatusChanged, player.get(),
                             [&](QMediaPlayer::MediaStatus status) {
                                 if (status == QMediaPlayer::LoadedMedia
                                     && player->playbackState() == QMediaPlayer::StoppedState)
                                     player->play();
                             });
            player->setSource(clip);
            return;
        }
        player->setSource(clip);
        player->play();
    });
    const int result = app.exec();
    player.reset(); // before the sink it paints through
    return result;
}
