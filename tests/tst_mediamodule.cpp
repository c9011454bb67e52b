// The media framework is a module the player loads at its first Open: when
// it cannot be loaded the alarm fails like any clip that will not open, with
// a message that says what is missing, and the countdown goes on.
#include "support/clips.h"
#include "support/fixture.h"
#include "support/window.h"

#include "private/mediabackend.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

using namespace testing;

class TestMediaModule : public WindowSuite {
    Q_OBJECT

    QTemporaryDir moduleDir;

private slots:
    void initTestCase()
    {
        QVERIFY(moduleDir.isValid());
        makeClips(clips, clipDir);
    }

    void cleanup()
    {
        WindowSuite::cleanup();
        vcl::media::setModuleDirectoryForTesting(QString());
    }

    void missingModuleFailsTheAlarmOnly_data()
    {
        QTest::addColumn<QByteArray>("moduleContent"); // empty: no file at all
        QTest::addColumn<QString>("why");              // what the message says of it
        QTest::newRow("no module") << QByteArray() << "No such file or directory";
        QTest::newRow("not a library") << QByteArray("not a shared object\n") << "file too short";
    }
    void missingModuleFailsTheAlarmOnly()
    {
        QFETCH(QByteArray, moduleContent);
        QFETCH(QString, why);
        const QString dir = QDir(moduleDir.path()).filePath(QString::fromUtf8(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(dir));
        if (!moduleContent.isEmpty()) {
            QFile module(QDir(dir).filePath(QStringLiteral(GALVORIN_MEDIA_MODULE)));
            QVERIFY(module.open(QIODevice::WriteOnly));
            module.write(moduleContent);
        }
        vcl::media::setModuleDirectoryForTesting(dir);

        QVERIFY(fx->createWithClip(clips.tone));
        alarm();
        const QStringList boxes = errorBoxes();
        QCOMPARE(boxes.size(), 1);
        qInfo().noquote() << "shown:" << boxes.front();
        QVERIFY2(boxes.front().startsWith("The media player cannot be loaded: "), qPrintable(boxes.front()));
        QVERIFY2(boxes.front().contains(dir), qPrintable(boxes.front()));
        QVERIFY2(boxes.front().contains(why), qPrintable(boxes.front()));
        // Like any clip that would not open: still counting, nothing playing.
        QVERIFY(Running);
        QVERIFY(!ClipPlaying);
        QVERIFY(Form1->Timer1->Enabled());
        QCOMPARE(MinutesElapsed, 1);
        QVERIFY(!Form1->MediaPlayer1->IsOpen());
        QVERIFY(!Form1->MediaPlayer1->BackendLoaded());
        closeErrorBoxes();

        // Nothing is kept of the failure: with the module back where it
        // belongs, the next alarm plays.
        vcl::media::setModuleDirectoryForTesting(QString());
        typeInto(Form1->Edit1, "2");
        tick();
        VERIFY_NO_ERROR_BOX();
        QVERIFY(ClipPlaying);
        QVERIFY(Form1->MediaPlayer1->IsOpen());
        QVERIFY(Form1->MediaPlayer1->BackendLoaded());
        click(Form1->Button1);
        QVERIFY(!Running);
        QVERIFY(!Form1->MediaPlayer1->IsOpen());
    }
};

TESTING_MAIN(TestMediaModule)
#include "tst_mediamodule.moc"
