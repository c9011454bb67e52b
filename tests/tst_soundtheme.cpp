// Where the alarm's own sound is found: sound themes laid out in a scratch
// folder, looked up as the desktop's do.
#include "support/fixture.h"

#include "private/alarmsound.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// "THEME:Inherits" makes the theme's index with its one folder, stereo, and
// the themes it inherits (comma-separated, may be empty); any other entry is
// a file of that relative path. Every path is below sounds/ of data dir 0
// unless it starts with "1/".
bool lay(const QString &root, const QStringList &entries)
{
    for (const QString &entry : entries) {
        QString path = entry;
        QString base = root + QStringLiteral("/0/sounds/");
        if (path.startsWith(QLatin1String("1/"))) {
            base = root + QStringLiteral("/1/sounds/");
            path = path.mid(2);
        }
        QByteArray content;
        if (const qsizetype colon = path.indexOf(QLatin1Char(':')); colon > 0) {
            content = "[Sound Theme]\nName=" + path.left(colon).toUtf8() + "\nInherits=" + path.mid(colon + 1).toUtf8()
                + "\nDirectories=stereo\n\n[stereo]\nOutputProfile=stereo\n";
            path = path.left(colon) + QStringLiteral("/index.theme");
        }
        const QString file = base + path;
        if (!QDir().mkpath(QFileInfo(file).path()))
            return false;
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            return false;
    }
    return true;
}

} // namespace

class TestSoundTheme : public QObject {
    Q_OBJECT

private slots:
    void findsTheSound_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("themes");
        QTest::addColumn<QString>("found"); // relative to the scratch folder

        const QStringList stock{"freedesktop:", "freedesktop/stereo/alarm-clock-elapsed.oga"};
        QTest::newRow("the stock theme") << stock << QStringList{"", "freedesktop"}
                                         << "0/sounds/freedesktop/stereo/alarm-clock-elapsed.oga";
        QTest::newRow("the desktop's theme first")
            << stock + QStringList{"ocean:", "ocean/stereo/alarm-clock-elapsed.ogg"}
            << QStringList{"ocean", "freedesktop"} << "0/sounds/ocean/stereo/alarm-clock-elapsed.ogg";
        QTest::newRow("from the theme it inherits")
            << stock + QStringList{"ocean:deep", "deep:", "deep/stereo/alarm-clock-elapsed.wav"}
            << QStringList{"ocean", "freedesktop"} << "0/sounds/deep/stereo/alarm-clock-elapsed.wav";
        QTest::newRow("the desktop's theme lacks it")
            << stock + QStringList{"ocean:", "ocean/stereo/bell.oga"} << QStringList{"ocean", "freedesktop"}
            << "0/sounds/freedesktop/stereo/alarm-clock-elapsed.oga";
        QTest::newRow("the desktop's theme is not installed")
            << stock << QStringList{"ocean", "freedesktop"} << "0/sounds/freedesktop/stereo/alarm-clock-elapsed.oga";
        QTest::newRow("disabled by the desktop's theme")
            << stock + QStringList{"ocean:", "ocean/stereo/alarm-clock-elapsed.disabled"}
            << QStringList{"ocean", "freedesktop"} << "";
        QTest::newRow("a shorter name") << QStringList{"freedesktop:", "freedesktop/stereo/alarm-clock.oga"}
                                        << QStringList{"freedesktop"} << "0/sounds/freedesktop/stereo/alarm-clock.oga";
        QTest::newRow("the full name before a shorter one")
            << QStringList{"ocean:", "ocean/stereo/alarm.oga",
                           "freedesktop:", "freedesktop/stereo/alarm-clock-elapsed.oga"}
            << QStringList{"ocean", "freedesktop"} << "0/sounds/freedesktop/stereo/alarm-clock-elapsed.oga";
        QTest::newRow("the user's folder before the system's")
            << stock + QStringList{"1/freedesktop:", "1/freedesktop/stereo/alarm-clock-elapsed.oga"}
            << QStringList{"freedesktop"} << "0/sounds/freedesktop/stereo/alarm-clock-elapsed.oga";
        QTest::newRow("a folder the index does not list")
            << QStringList{"freedesktop:", "freedesktop/surround/alarm-clock-elapsed.oga"} << QStringList{"freedesktop"}
            << "";
        QTest::newRow("a theme without an index")
            << QStringList{"freedesktop/stereo/alarm-clock-elapsed.oga"} << QStringList{"freedesktop"} << "";
        QTest::newRow("themes that inherit each other")
            << QStringList{"ocean:deep", "deep:ocean"} << QStringList{"ocean"} << "";
        QTest::newRow("a theme name that is a path") << stock << QStringList{"../0/sounds/freedesktop"} << "";
    }
    void findsTheSound()
    {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, themes);
        QFETCH(QString, found);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QVERIFY(lay(root.path(), entries));
        const QString file = vcl::FindThemeSound(QStringLiteral("alarm-clock-elapsed"), themes,
                                                 {root.filePath("0"), root.filePath("1")});
        QCOMPARE(file, found.isEmpty() ? QString() : root.filePath(found));
    }
};

TESTING_MAIN(TestSoundTheme)
#include "tst_soundtheme.moc"
