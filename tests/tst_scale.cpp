// The window at 1x, 1.5x and 2x, on screens of several sizes and moved
// between screens of different density: the layout in proportion, the
// painted text drawn at the screen's own resolution, the video taking the
// same share of the window, the help text's lines whole, and the window
// opening where it can be seen.
//
// A scale factor and a screen layout are fixed when a process starts, so the
// pictures and the placements are taken by this binary run again as a child
// (--pictures, --place) with the scale and the screens in its environment.
// The suite's own process has two screens side by side, the second twice as
// dense, for the moves between them.
#include "support/clips.h"
#include "support/fixture.h"

#include "private/formwindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace testing;

namespace {

// The client area the stored layout gives, in logical pixels.
const QSize ClientSize(415, 407);
// The least the controls need: the farthest of them (Help, to 411 across;
// the buttons, to 361 down) and 4 pixels more.
const QSize MinimumSize(415, 365);
// The stored position.
const QPoint StoredPos(192, 107);

// Where the remaining time is painted: below the minutes box, above
// anything else.
const QRect TextArea(0, 40, 415, 60);

// ---------------------------------------------------------------- pictures

int luma(QRgb c)
{
    return qGray(c);
}

// How much of a pixel is ink, 0 to 1, between the background and black text.
double coverage(QRgb c, int background)
{
    return std::clamp((background - luma(c)) / double(std::max(1, background - 20)), 0.0, 1.0);
}

QRect scaled(const QRect &r, double s)
{
    return QRect(QPoint(int(std::floor(r.left() * s)), int(std::floor(r.top() * s))),
                 QPoint(int(std::ceil((r.right() + 1) * s)) - 1, int(std::ceil((r.bottom() + 1) * s)) - 1));
}

QRect inkBounds(const QImage &img, const QRect &area, int background)
{
    QRect bounds;
    const QRect a = area & img.rect();
    for (int y = a.top(); y <= a.bottom(); ++y)
        for (int x = a.left(); x <= a.right(); ++x)
            if (coverage(img.pixel(x, y), background) > 0.25)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// Pixels that differ from the background: a control's drawn box.
QRect drawnBounds(const QImage &img, const QRect &area, QRgb background)
{
    QRect bounds;
    const QRect a = area & img.rect();
    for (int y = a.top(); y <= a.bottom(); ++y)
        for (int x = a.left(); x <= a.right(); ++x) {
            const QRgb c = img.pixel(x, y);
            if (std::abs(qRed(c) - qRed(background)) + std::abs(qGreen(c) - qGreen(background))
                    + std::abs(qBlue(c) - qBlue(background))
                > 30)
                bounds |= QRect(x, y, 1, 1);
        }
    return bounds;
}

struct Ink {
    double stroke = 0;   // the median width of a stroke across a scan line, in pixels
    double softness = 0; // pixels part ink per pixel of ink: how blurred the edges are
};

// Reads the strokes of the text in box along scan lines through its middle
// half, and how soft its edges are.
Ink measureInk(const QImage &img, const QRect &box, int background)
{
    Ink ink;
    QList<double> strokes;
    double total = 0;
    int soft = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const bool scan = y >= box.top() + box.height() / 4 && y <= box.bottom() - box.height() / 4;
        double run = 0;
        for (int x = box.left(); x <= box.right() + 1; ++x) {
            const double c = x <= box.right() ? coverage(img.pixel(x, y), background) : 0;
            total += c;
            if (c > 0.2 && c < 0.8)
                ++soft;
            if (c > 0.05) {
                run += c;
            } else if (run > 0) {
                if (scan)
                    strokes.append(run);
                run = 0;
            }
        }
    }
    if (!strokes.isEmpty()) {
        std::sort(strokes.begin(), strokes.end());
        ink.stroke = strokes.at(strokes.size() / 2);
    }
    ink.softness = total > 0 ? soft / total : 0;
    return ink;
}

bool colourful(QRgb c)
{
    const int hi = std::max({qRed(c), qGreen(c), qBlue(c)});
    const int lo = std::min({qRed(c), qGreen(c), qBlue(c)});
    return hi - lo > 80;
}

QRect colourfulBounds(const QImage &img)
{
    QRect bounds;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (colourful(img.pixel(x, y)))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

QJsonArray json(const QRect &r)
{
    return {r.x(), r.y(), r.width(), r.height()};
}

QRect rect(const QJsonValue &v)
{
    const QJsonArray a = v.toArray();
    return QRect(a.at(0).toInt(), a.at(1).toInt(), a.at(2).toInt(), a.at(3).toInt());
}

QImage grabWindow()
{
    processEvents();
    return vcl::detail::handle(Form1)->grab().toImage();
}

// A child's application object: no command line of its own.
int childArgc = 1;
char childName[] = "tst_scale";
char *childArgv[] = {childName, nullptr};

// The child: the real window counting, with its help shown, and playing the
// alarm's video, each saved as a picture; what the pictures cannot show goes
// into report.json beside them.
int takePictures(const QString &outDir, const QString &clip)
{
    QApplication app(childArgc, childArgv);
    QJsonObject report;
    {
        FormFixture fx;
        if (!fx.createWithClip(clip))
            return 2;
        QWidget *window = vcl::detail::handle(Form1);
        report["dpr"] = window->devicePixelRatioF();
        report["client"] = json(QRect(QPoint(), window->size()));

        typeInto(Form1->Edit1, "10");
        click(Form1->Button1);
        for (int i = 0; i < 3; ++i)
            Form1->Timer1->Timer();
        QImage counting = grabWindow();
        report["pictureDpr"] = counting.devicePixelRatio();
        if (!counting.save(QDir(outDir).filePath("counting.png")))
            return 3;
        // Where the layout puts them, in logical pixels.
        const std::pair<const char *, vcl::TControl *> named[] = {{"Button1", Form1->Button1},
                                                                  {"Edit1", Form1->Edit1},
                                                                  {"Button2", Form1->Button2},
                                                                  {"Button3", Form1->Button3}};
        QJsonObject controls;
        for (const auto &[name, c] : named)
            controls[name] = json(QRect(c->Left(), c->Top(), c->Width(), c->Height()));
        report["controls"] = controls;

        click(Form1->Button3);
        auto *edit = static_cast<QTextEdit *>(vcl::detail::handle(Form1->RichEdit1));
        QJsonArray lines;
        for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next())
            lines.append(b.layout()->lineCount());
        report["helpLines"] = lines;
        const QFontInfo help(edit->font());
        report["helpFamily"] = help.family();
        report["helpWeight"] = help.weight();
        if (!grabWindow().save(QDir(outDir).filePath("help.png")))
            return 3;
        click(Form1->Button3);

        // The alarm: box 1, Start, and the minute's tick.
        click(Form1->Button1);
        typeInto(Form1->Edit1, "1");
        click(Form1->Button1);
        Form1->Timer1->Timer();
        auto *form = static_cast<vcl::FormWindow *>(window);
        QElapsedTimer waited;
        waited.start();
        while (form->videoFrame().isNull() && waited.elapsed() < 60000)
            QTest::qWait(20);
        report["videoRect"] = json(form->videoRect());
        if (!grabWindow().save(QDir(outDir).filePath("video.png")))
            return 3;
        // Made large, then smaller than it can be, while the video plays.
        for (const auto &[name, size] :
             {std::pair{"video-large", QSize(1100, 700)}, std::pair{"video-smallest", QSize(300, 250)}}) {
            window->resize(size);
            report[QString(name) + "Client"] = json(QRect(QPoint(), window->size()));
            report[QString(name) + "Rect"] = json(form->videoRect());
            if (!grabWindow().save(QDir(outDir).filePath(QString(name) + ".png")))
                return 3;
        }
        report["minimum"] = json(QRect(QPoint(), window->minimumSize()));
        click(Form1->Button1);
    }
    QFile f(QDir(outDir).filePath("report.json"));
    if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(report).toJson()) < 0)
        return 3;
    return 0;
}

// The child: where the window opened, on which screen, with its size.
int reportPlacement()
{
    QApplication app(childArgc, childArgv);
    FormFixture fx;
    fx.create();
    QWidget *window = vcl::detail::handle(Form1);
    QJsonObject report;
    report["pos"] = QJsonArray{window->pos().x(), window->pos().y()};
    report["client"] = json(QRect(QPoint(), window->size()));
    report["available"] = json(window->screen()->availableGeometry());
    std::fputs(QJsonDocument(report).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
    return 0;
}

// The environment of a child: its scale and screens, and a runtime
// directory of its own.
QProcessEnvironment childEnvironment(const QString &dir, const QString &scale, const QJsonArray &screens)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QFile config(QDir(dir).filePath("screens.json"));
    config.open(QIODevice::WriteOnly);
    config.write(QJsonDocument(QJsonObject{{"screens", screens}}).toJson());
    config.close();
    env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName());
    env.insert("QT_SCALE_FACTOR", scale);
    const QString runtime = QDir(dir).filePath("run");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert("XDG_RUNTIME_DIR", runtime);
    return env;
}

QJsonObject screen(const QString &name, const QRect &geometry, double dpr = 1)
{
    return {{"name", name},
            {"x", geometry.x()},
            {"y", geometry.y()},
            {"width", geometry.width()},
            {"height", geometry.height()},
            {"logicalDpi", 96},
            {"logicalBaseDpi", 96},
            {"dpr", dpr}};
}

// The child's outcome: empty when it ran to the end, else what it said.
QString runChild(QProcess &child)
{
    if (!child.waitForFinished(180000)) {
        child.kill();
        child.waitForFinished(10000);
        return "the child did not finish";
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return QString("the child failed with status %1").arg(child.exitCode());
    return {};
}

// The suite's own screens: a plain one, and a denser one to its right.
const QRect PlainScreen(0, 0, 1024, 768);
const QRect DenseScreen(1024, 0, 2048, 1536); // 1024 x 768 logical pixels

} // namespace

class TestScale : public QObject {
    Q_OBJECT

    QTemporaryDir work;
    Clips clips;
    const QList<double> scales = {1, 1.5, 2};
    QMap<double, QJsonObject> reports;
    QMap<double, QMap<QString, QImage>> pictures;

    QString pictureDir(double s) const { return work.filePath(QString("x%1").arg(s)); }

    QImage picture(double s, const QString &name) const { return pictures.value(s).value(name); }

    static int backgroundOf(const QImage &img) { return luma(img.pixel(1, 1)); }

    QRect textBox(const QImage &img, double s) const { return inkBounds(img, scaled(TextArea, s), backgroundOf(img)); }

private slots:
    void initTestCase()
    {
        makeClips(clips, work, 2.0);

        // The three scales side by side.
        std::vector<std::unique_ptr<QProcess>> children;
        for (double s : scales) {
            const QString dir = pictureDir(s);
            QVERIFY(QDir().mkpath(dir));
            auto child = std::make_unique<QProcess>();
            child->setProcessEnvironment(
                childEnvironment(dir, QString::number(s), {screen("screen", QRect(0, 0, 1920, 1080))}));
            child->setProcessChannelMode(QProcess::ForwardedChannels);
            child->start(QCoreApplication::applicationFilePath(), {"--pictures", dir, clips.video});
            children.push_back(std::move(child));
        }
        for (std::size_t i = 0; i < children.size(); ++i) {
            const double s = scales.at(int(i));
            const QString failure = runChild(*children[i]);
            QVERIFY2(failure.isEmpty(), qPrintable(QString("at %1x: ").arg(s) + failure));
            QFile f(QDir(pictureDir(s)).filePath("report.json"));
            QVERIFY(f.open(QIODevice::ReadOnly));
            reports[s] = QJsonDocument::fromJson(f.readAll()).object();
            for (const QString name : {"counting", "help", "video", "video-large", "video-smallest"}) {
                QImage img(QDir(pictureDir(s)).filePath(name + ".png"));
                QVERIFY2(!img.isNull(), qPrintable(name));
                pictures[s][name] = img.convertToFormat(QImage::Format_RGB32);
            }
        }
    }

    void drawnAtTheScreensResolution_data()
    {
        QTest::addColumn<double>("scale");
        for (double s : scales)
            QTest::addRow("%gx", s) << s;
    }
    void drawnAtTheScreensResolution()
    {
        QFETCH(double, scale);
        const QJsonObject report = reports.value(scale);
        QCOMPARE(report["dpr"].toDouble(), scale);
        QCOMPARE(report["pictureDpr"].toDouble(), scale);
        QCOMPARE(rect(report["client"]).size(), ClientSize);
        const QImage img = picture(scale, "counting");
        QVERIFY(std::abs(img.width() - ClientSize.width() * scale) <= 1);
        QVERIFY(std::abs(img.height() - ClientSize.height() * scale) <= 1);
    }

    // The smallest the window can be is what its controls need, in logical
    // pixels at every scale: made smaller, it stays that size.
    void noSmallerThanItsControls_data()
    {
        QTest::addColumn<double>("scale");
        for (double s : scales)
            QTest::addRow("%gx", s) << s;
    }
    void noSmallerThanItsControls()
    {
        QFETCH(double, scale);
        const QJsonObject report = reports.value(scale);
        QCOMPARE(rect(report["minimum"]).size(), MinimumSize);
        QCOMPARE(rect(report["video-smallestClient"]).size(), MinimumSize);
        QCOMPARE(rect(report["video-largeClient"]).size(), QSize(1100, 700));
        const QImage img = picture(scale, "video-smallest");
        QVERIFY(std::abs(img.width() - MinimumSize.width() * scale) <= 1);
        QVERIFY(std::abs(img.height() - MinimumSize.height() * scale) <= 1);
        for (const QString control : {"Button1", "Edit1", "Button2", "Button3"}) {
            const QRect stored = rect(report["controls"].toObject()[control]);
            QVERIFY2(QRect(QPoint(), MinimumSize).contains(stored),
                     qPrintable(control + " inside the smallest window"));
            QVERIFY2(!drawnBounds(img, scaled(stored, scale), img.pixel(1, 1)).isEmpty(),
                     qPrintable(control + " drawn"));
        }
    }

    // Every control where the layout puts it, at the scale's size.
    void layoutKeepsItsProportions_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("control");
        for (double s : {1.5, 2.0})
            for (const char *c : {"Button1", "Edit1", "Button2", "Button3"})
                QTest::addRow("%gx %s", s, c) << s << QString(c);
    }
    void layoutKeepsItsProportions()
    {
        QFETCH(double, scale);
        QFETCH(QString, control);
        const QRect stored = rect(reports.value(1)["controls"].toObject()[control]);
        QCOMPARE(rect(reports.value(scale)["controls"].toObject()[control]), stored);
        const QImage one = picture(1, "counting");
        const QImage img = picture(scale, "counting");
        const QRgb bg = img.pixel(1, 1);
        const QRect at1 = drawnBounds(one, stored.adjusted(-3, -3, 3, 3), one.pixel(1, 1));
        const QRect atS = drawnBounds(img, scaled(stored.adjusted(-3, -3, 3, 3), scale), bg);
        qInfo("%s at 1x %d,%d %dx%d; at %gx %d,%d %dx%d", qPrintable(control), at1.x(), at1.y(), at1.width(),
              at1.height(), scale, atS.x(), atS.y(), atS.width(), atS.height());
        QVERIFY(!at1.isEmpty());
        QVERIFY2(at1.width() >= stored.width() - 2 && at1.height() >= stored.height() - 2, "drawn over its whole box");
        // Within a logical pixel and a half of the stored box scaled.
        const double slack = 1.5 * scale;
        QVERIFY2(std::abs(atS.left() - at1.left() * scale) <= slack, "left edge in proportion");
        QVERIFY2(std::abs(atS.top() - at1.top() * scale) <= slack, "top edge in proportion");
        QVERIFY2(std::abs(atS.width() - at1.width() * scale) <= slack, "width in proportion");
        QVERIFY2(std::abs(atS.height() - at1.height() * scale) <= slack, "height in proportion");
    }

    // The painted remaining time: in proportion, strokes of the scale's
    // width, and edges as sharp as the screen can draw them, which a 1x
    // picture scaled up is not.
    void paintedTextIsSharp_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addRow("1.5x") << 1.5;
        QTest::addRow("2x") << 2.0;
    }
    void paintedTextIsSharp()
    {
        QFETCH(double, scale);
        const QImage one = picture(1, "counting");
        const QImage img = picture(scale, "counting");
        const QRect box1 = textBox(one, 1);
        const QRect boxS = textBox(img, scale);
        QVERIFY(!box1.isEmpty());
        QVERIFY(!boxS.isEmpty());
        const Ink ink1 = measureInk(one, box1, backgroundOf(one));
        const Ink inkS = measureInk(img, boxS, backgroundOf(img));
        const QImage up = one.copy(box1.adjusted(-2, -2, 2, 2))
                              .scaled(QSize(int(std::lround((box1.width() + 4) * scale)),
                                            int(std::lround((box1.height() + 4) * scale))),
                                      Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QRect boxUp = inkBounds(up, up.rect(), backgroundOf(one));
        const Ink inkUp = measureInk(up, boxUp, backgroundOf(one));
        qInfo("text box 1x %dx%d at %d,%d; %gx %dx%d at %d,%d (%.3f x %.3f)", box1.width(), box1.height(), box1.x(),
              box1.y(), scale, boxS.width(), boxS.height(), boxS.x(), boxS.y(), double(boxS.width()) / box1.width(),
              double(boxS.height()) / box1.height());
        qInfo("stroke 1x %.2f px, %gx %.2f px (%.2f); soft edge per ink pixel 1x %.3f, %gx %.3f, 1x scaled up %.3f",
              ink1.stroke, scale, inkS.stroke, inkS.stroke / ink1.stroke, ink1.softness, scale, inkS.softness,
              inkUp.softness);

        QVERIFY2(std::abs(boxS.width() / (box1.width() * scale) - 1) < 0.04, "the text's width in proportion");
        QVERIFY2(std::abs(boxS.height() / (box1.height() * scale) - 1) < 0.08, "the text's height in proportion");
        QVERIFY2(std::abs(boxS.left() - box1.left() * scale) <= 2 * scale, "the text where it was");
        QVERIFY2(std::abs(boxS.top() - box1.top() * scale) <= 2 * scale, "the text where it was");
        QVERIFY2(std::abs(inkS.stroke / (ink1.stroke * scale) - 1) < 0.25, "strokes of the scale's width");
        QVERIFY2(inkS.softness < 0.8 * inkUp.softness, "edges sharper than the 1x picture scaled up");
    }

    // Fitted where the controls leave room, its shape kept: the same share
    // of the window at every scale, at the stored size, large and at the
    // smallest, and clear of every control.
    void videoTakesTheSameShare_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("shot");
        for (const char *shot : {"video", "video-large", "video-smallest"})
            for (double s : scales)
                QTest::addRow("%s %gx", shot, s) << s << QString(shot);
    }
    void videoTakesTheSameShare()
    {
        QFETCH(double, scale);
        QFETCH(QString, shot);
        const QString rectKey = shot == "video" ? QString("videoRect") : shot + "Rect";
        const QRect placed = rect(reports.value(scale)[rectKey]);
        QCOMPARE(placed, rect(reports.value(1)[rectKey]));
        const QImage one = picture(1, shot);
        const QImage img = picture(scale, shot);
        const QRect v1 = colourfulBounds(one);
        const QRect vS = colourfulBounds(img);
        QVERIFY2(v1.height() > 100, "the video is shown");
        const auto share = [](const QRect &v, const QImage &i) {
            return QPointF(double(v.width()) / i.width(), double(v.height()) / i.height());
        };
        qInfo("video at %gx: %dx%d at %d,%d in %dx%d, %.3f x %.3f of the window", scale, vS.width(), vS.height(),
              vS.x(), vS.y(), img.width(), img.height(), share(vS, img).x(), share(vS, img).y());
        QVERIFY(std::abs(share(vS, img).x() - share(v1, one).x()) < 0.01);
        QVERIFY(std::abs(share(vS, img).y() - share(v1, one).y()) < 0.01);
        QVERIFY(std::abs(vS.center().x() / double(img.width()) - v1.center().x() / double(one.width())) < 0.01);
        QVERIFY(std::abs(vS.center().y() / double(img.height()) - v1.center().y() / double(one.height())) < 0.01);
        QVERIFY2(scaled(placed, scale).adjusted(-1, -1, 1, 1).contains(vS), "drawn where it was placed");
        for (const QString control : {"Button1", "Edit1", "Button2", "Button3"}) {
            const QRect stored = rect(reports.value(scale)["controls"].toObject()[control]);
            QVERIFY2(!placed.intersects(stored), qPrintable("the video clear of " + control));
            QVERIFY2(!vS.intersects(scaled(stored, scale)), qPrintable("the video drawn clear of " + control));
        }
    }

    // A heavy face, and each of the help's lines on one line of the panel.
    void helpLinesFitTheirPanel_data()
    {
        QTest::addColumn<double>("scale");
        for (double s : scales)
            QTest::addRow("%gx", s) << s;
    }
    void helpLinesFitTheirPanel()
    {
        QFETCH(double, scale);
        const QJsonObject report = reports.value(scale);
        qInfo() << "help text in" << report["helpFamily"].toString() << "weight" << report["helpWeight"].toInt();
        QVERIFY2(report["helpWeight"].toInt() >= QFont::ExtraBold, "a heavy face");
        const QJsonArray lines = report["helpLines"].toArray();
        QCOMPARE(lines.size(), HelpLineCount);
        for (int i = 0; i < lines.size(); ++i)
            QVERIFY2(lines.at(i).toInt() == 1, qPrintable(QString("line %1 wraps: %2").arg(i + 1).arg(HelpLines[i])));
    }

    // Where the window opens: the stored place when the window fits the
    // screen it opens on; otherwise moved just enough, never resized.
    void opensInsideTheScreen_data()
    {
        QTest::addColumn<QString>("scale");
        QTest::addColumn<QJsonArray>("screens"); // by name, the first is the primary one
        QTest::addColumn<QPoint>("expected");    // the outer top-left, in logical pixels
        QTest::newRow("fits: 1x on 1024x768") << "1" << QJsonArray{screen("a", QRect(0, 0, 1024, 768))} << StoredPos;
        QTest::newRow("fits: 2x on 3840x2160") << "2" << QJsonArray{screen("a", QRect(0, 0, 3840, 2160))} << StoredPos;
        // 960x540 logical: up by the 13 pixels it is too low.
        QTest::newRow("too low: 2x on 1920x1080")
            << "2" << QJsonArray{screen("a", QRect(0, 0, 1920, 1080))} << QPoint(192, 540 - 446);
        // 911x512 logical.
        QTest::newRow("too low: 1.5x on 1366x768")
            << "1.5" << QJsonArray{screen("a", QRect(0, 0, 1366, 768))} << QPoint(192, 512 - 446);
        // 512x384 logical: too tall for it, so the top stays on the screen.
        QTest::newRow("too big: 2x on 1024x768")
            << "2" << QJsonArray{screen("a", QRect(0, 0, 1024, 768))} << QPoint(512 - 431, 0);
        QTest::newRow("too low on its own screen, not moved to the larger one")
            << "1" << QJsonArray{screen("a", QRect(0, 0, 640, 480)), screen("b", QRect(640, 0, 1920, 1080))}
            << QPoint(192, 480 - 446);
        QTest::newRow("no screen at the stored place: the primary one")
            << "1" << QJsonArray{screen("a", QRect(1000, 0, 800, 600)), screen("b", QRect(1800, 0, 800, 600))}
            << QPoint(1000, 107);
    }
    void opensInsideTheScreen()
    {
        QFETCH(QString, scale);
        QFETCH(QJsonArray, screens);
        QFETCH(QPoint, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcess child;
        child.setProcessEnvironment(childEnvironment(dir.path(), scale, screens));
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {"--place"});
        const QString failure = runChild(child);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QJsonObject report = QJsonDocument::fromJson(child.readAllStandardOutput()).object();
        const QJsonArray pos = report["pos"].toArray();
        const QRect available = rect(report["available"]);
        qInfo("opened at %d,%d on a screen of %dx%d at %d,%d", pos.at(0).toInt(), pos.at(1).toInt(), available.width(),
              available.height(), available.x(), available.y());
        QCOMPARE(QPoint(pos.at(0).toInt(), pos.at(1).toInt()), expected);
        QCOMPARE(rect(report["client"]).size(), ClientSize);
    }

    // Moved to a screen twice as dense and back: the drawn time is redrawn
    // at the new resolution and nothing of it is lost.
    void surfaceSurvivesAMoveBetweenScreens()
    {
        FormFixture fx;
        QVERIFY(fx.createWithClip(fx.path("none.webm")));
        QWidget *window = vcl::detail::handle(Form1);
        const QList<QScreen *> screens = QGuiApplication::screens();
        QCOMPARE(screens.size(), 2);
        QCOMPARE(window->screen(), screens.at(0));
        typeInto(Form1->Edit1, "3");
        click(Form1->Button1);
        const QImage before = grabWindow();
        QCOMPARE(before.devicePixelRatio(), 1.0);

        const auto moveTo = [window](QScreen *screen) {
            window->move(screen->geometry().topLeft() + StoredPos);
            QTRY_COMPARE_WITH_TIMEOUT(window->screen(), screen, 10000);
            QTRY_COMPARE_WITH_TIMEOUT(window->devicePixelRatioF(), screen->devicePixelRatio(), 10000);
        };
        moveTo(screens.at(1));
        const QImage dense = grabWindow().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(dense.devicePixelRatio(), 2.0);
        QCOMPARE(drawnTexts(), QStringList{"3 Minutes Remaining"});
        const QImage one = before.convertToFormat(QImage::Format_RGB32);
        const QRect box1 = textBox(one, 1);
        const QRect box2 = textBox(dense, 2);
        QVERIFY2(std::abs(box2.width() / (box1.width() * 2.0) - 1) < 0.04, "the text is all there, at twice the size");
        const Ink ink1 = measureInk(one, box1, backgroundOf(one));
        const Ink ink2 = measureInk(dense, box2, backgroundOf(dense));
        QVERIFY2(ink2.softness < 0.8 * ink1.softness, "drawn at the dense screen's resolution");

        // Back: exactly as it was.
        moveTo(screens.at(0));
        QCOMPARE(grabWindow(), before);

        // A tick on the dense screen draws there.
        moveTo(screens.at(1));
        Form1->Timer1->Timer();
        QCOMPARE(drawnTexts(), QStringList{"2 Minutes Remaining"});
        QVERIFY(!textBox(grabWindow().convertToFormat(QImage::Format_RGB32), 2).isEmpty());
    }
};

// Its own main: it is also the child that takes the pictures, and it gives
// the suite screens of its own.
int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--pictures") == 0)
        return takePictures(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc == 2 && std::strcmp(argv[1], "--place") == 0)
        return reportPlacement();

    // Two screens side by side, the second twice as dense.
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    QFile config(dir.filePath("screens.json"));
    if (!config.open(QIODevice::WriteOnly))
        return 1;
    config.write(
        QJsonDocument(
            QJsonObject{{"screens", QJsonArray{screen("1 plain", PlainScreen), screen("2 dense", DenseScreen, 2)}}})
            .toJson());
    config.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config.fileName()));
    qunsetenv("QT_SCALE_FACTOR");
    return testing::runSuite<TestScale>(argc, argv);
}

#include "tst_scale.moc"
