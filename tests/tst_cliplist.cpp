// Choosing the clip, the list file it is kept in, and restoring it at start-up.
#include "support/fixture.h"

#include <QDir>
#include <QFile>
#include <QAbstractItemView>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>
#include <csignal>
#include <unistd.h>

using namespace testing;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QString clipName()
{
    return QString::fromStdString(Form1->MediaPlayer1->FileName());
}

// Answers the next file dialog: picks path, or cancels when path is empty.
// Records the file the dialog started on. A dialog that is still open after
// ten seconds is cancelled, so a fault fails the test instead of hanging it.
void answerDialog(const QString &path, QString *startedOn = nullptr)
{
    auto *poll = new QTimer(qApp);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, qApp, [poll, path, startedOn, tries = 0]() mutable {
        QFileDialog *dialog = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
                dialog = d;
        if (!dialog) {
            if (++tries > 500) {
                qWarning("no file dialog shown");
                poll->deleteLater();
            }
            return;
        }
        poll->deleteLater();
        if (startedOn && !dialog->selectedFiles().isEmpty())
            *startedOn = dialog->selectedFiles().constFirst();
        QTimer::singleShot(10000, dialog, [dialog] {
            qWarning("the file dialog did not take the answer");
            for (auto *box : dialog->findChildren<QMessageBox *>())
                box->done(QMessageBox::Ok);
            dialog->reject();
        });
        if (path.isEmpty()) {
            dialog->reject();
        } else {
            // Typed into the name box, as a person would. (selectFile() leaves
            // the box alone once it has the focus.)
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (!name) {
                qWarning("the file dialog has no name box");
                dialog->reject();
                return;
            }
            // What the dialog opened on may be selected in its views, and a
            // selection wins over the typed name.
            for (auto *view : dialog->findChildren<QAbstractItemView *>())
                if (view->selectionModel())
                    view->selectionModel()->clear();
            name->setFocus();
            name->setText(path);
            QMetaObject::invokeMethod(dialog, "accept");
        }
    });
    poll->start();
}

} // namespace

class TestClipList : public QObject {
    Q_OBJECT

    std::unique_ptr<FormFixture> fx;

    QString listPath() const { return fx->path("list.ini"); }

    void selectClip(const QString &path, QString *startedOn = nullptr)
    {
        answerDialog(path, startedOn);
        click(Form1->Button2);
    }

private slots:
    void init() { fx = std::make_unique<FormFixture>(); }
    void cleanup() { fx.reset(); }

    // ---- the file format

    void reading_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
        QTest::newRow("LF only") << QByteArray("a\nb\n") << QStringList{"a", "b"};
        QTest::newRow("CR only") << QByteArray("a\rb\r") << QStringList{"a", "b"};
        QTest::newRow("mixed") << QByteArray("a\r\nb\nc\rd") << QStringList{"a", "b", "c", "d"};
        QTest::newRow("no final break") << QByteArray("/clips/one.webm") << QStringList{"/clips/one.webm"};
        QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << QStringList{"a", "", "b"};
        QTest::newRow("empty lines kept") << QByteArray("\r\n\r\nx\r\n") << QStringList{"", "", "x"};
        QTest::newRow("NUL ends the text") << QByteArray("a\r\nb\0c\r\nd", 9) << QStringList{"a", "b"};
        QTest::newRow("empty file") << QByteArray() << QStringList{};
        QTest::newRow("blanks kept") << QByteArray("  /a b/c.webm \t\r\n") << QStringList{"  /a b/c.webm \t"};
        QTest::newRow("single break") << QByteArray("\n") << QStringList{""};
    }
    void reading()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QVERIFY(writeAll(listPath(), bytes));
        vcl::TStringList list;
        list.LoadFromFile(listPath().toStdString());
        QStringList got;
        for (int i = 0; i < list.Count(); ++i)
            got.append(QString::fromStdString(list.Strings(i)));
        QCOMPARE(got, lines);
    }

    void bytesKeptExactly()
    {
        // Not valid UTF-8 on purpose: the list is bytes, not text.
        const QByteArray line("/clips/caf\xe9 \xff\xfe.webm");
        QVERIFY(writeAll(listPath(), line + "\n"));
        vcl::TStringList list;
        list.LoadFromFile(listPath().toStdString());
        QCOMPARE(list.Count(), 1);
        QCOMPARE(QByteArray::fromStdString(list.Strings(0)), line);
        list.SaveToFile(listPath().toStdString());
        QCOMPARE(readAll(listPath()), line + "\r\n");
    }

    void savingWritesCrLfAfterEveryLine()
    {
        vcl::TStringList list;
        list.Add("one");
        list.Add("");
        list.Add("three");
        list.SaveToFile(listPath().toStdString());
        QCOMPARE(readAll(listPath()), QByteArray("one\r\n\r\nthree\r\n"));
        vcl::TStringList none;
        none.SaveToFile(listPath().toStdString());
        QCOMPARE(readAll(listPath()), QByteArray());
    }

    void indexOutsideTheList()
    {
        vcl::TStringList list;
        list.Add("x");
        QVERIFY_THROWS_EXCEPTION(vcl::EStringListError, list.Strings(1));
        QVERIFY_THROWS_EXCEPTION(vcl::EStringListError, list.SetStrings(-1, "y"));
        try {
            list.Strings(5);
        } catch (const vcl::EStringListError &e) {
            QCOMPARE(QString::fromStdString(e.Message()), "List index out of bounds (5)");
        }
    }

    void interruptedSaveKeepsTheOldList()
    {
        const QByteArray old("/clips/old.webm\r\n");
        QVERIFY(writeAll(listPath(), old));
        vcl::TStringList list;
        list.Add(std::string(4096, 'n'));

        // A file-size limit makes the write of the new content fail part way.
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = 100;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        QString message;
        try {
            list.SaveToFile(listPath().toStdString());
        } catch (const vcl::EFCreateError &e) {
            message = QString::fromStdString(e.Message());
        }
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);

        QCOMPARE(message, "Cannot create file " + listPath());
        QCOMPARE(readAll(listPath()), old);
        QCOMPARE(QDir(fx->dir()).entryList(QDir::Files), QStringList{"list.ini"}); // no leftovers
    }

    // ---- start-up

    void startUpWithoutAList()
    {
        fx->create();
        QVERIFY(!Form1->Button1->Enabled());
        QVERIFY(clipName().isEmpty());
        QCOMPARE(QFileInfo(QString::fromStdString(StartupDir)).canonicalFilePath(),
                 QFileInfo(fx->dir()).canonicalFilePath());
        QVERIFY(errorBoxes().isEmpty());
    }

    void startUpRestoresLineOneAsItStands_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("clip");
        QTest::newRow("one line") << QByteArray("/clips/alarm.webm\r\n") << "/clips/alarm.webm";
        QTest::newRow("no final break") << QByteArray("/clips/alarm.webm") << "/clips/alarm.webm";
        QTest::newRow("blanks not trimmed") << QByteArray(" /clips/a.webm  \n") << " /clips/a.webm  ";
        QTest::newRow("relative, not made absolute") << QByteArray("clips/a.webm\n") << "clips/a.webm";
        QTest::newRow("URL-like, kept as a file name") << QByteArray("http://example.invalid/a.webm\r\n")
                                                        << "http://example.invalid/a.webm";
        QTest::newRow("further lines") << QByteArray("/a.webm\r\nsecond\r\nthird\r\n") << "/a.webm";
    }
    void startUpRestoresLineOneAsItStands()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, clip);
        QVERIFY(writeAll(listPath(), bytes));
        fx->create();
        QVERIFY(Form1->Button1->Enabled());
        QCOMPARE(clipName(), clip);
        QVERIFY(errorBoxes().isEmpty());
    }

    void startUpWithAnEmptyList()
    {
        QVERIFY(writeAll(listPath(), QByteArray()));
        fx->create();
        QCOMPARE(errorBoxes(), QStringList{"List index out of bounds (0)"});
        QVERIFY(Form1->Button1->Enabled());
        QVERIFY(clipName().isEmpty());
        closeErrorBoxes();
        // A countdown then ends in a failed alarm, with a reason shown.
        click(Form1->Button1);
        Form1->Timer1->Timer();
        QCOMPARE(errorBoxes().size(), 1);
        QVERIFY(Running);
        QVERIFY(!ClipPlaying);
    }

    void startUpWithAnUnreadableList()
    {
        if (geteuid() == 0) {
            // Permissions do not stop root; a file that fails on read does.
            QVERIFY(QFile::link("/proc/self/mem", listPath()));
        } else {
            QVERIFY(writeAll(listPath(), "/clips/a.webm\r\n"));
            QVERIFY(QFile::setPermissions(listPath(), QFileDevice::WriteOwner));
        }
        fx->create();
        QCOMPARE(errorBoxes(), QStringList{"Cannot open file " + QString::fromStdString(ClipListPath()) + "."});
        QVERIFY(Form1->Button1->Enabled());
        QVERIFY(clipName().isEmpty());
    }

    void aDirectoryNamedListIni()
    {
        QVERIFY(QDir(fx->dir()).mkdir("list.ini"));
        fx->create();
        QVERIFY(!Form1->Button1->Enabled());
        QVERIFY(errorBoxes().isEmpty());
        const QString clip = fx->path("clip.webm");
        QVERIFY(writeAll(clip, "x"));
        selectClip(clip);
        QCOMPARE(errorBoxes(), QStringList{"Cannot create file " + QString::fromStdString(ClipListPath()) + "."});
        QCOMPARE(clipName(), clip); // already set when the save failed
        QVERIFY(!Form1->Button1->Enabled());
        QVERIFY(QFileInfo(listPath()).isDir());
    }

    // ---- "Select Clip"

    void choosingAClipSavesAndEnablesStart()
    {
        fx->create();
        const QString clip = fx->path("alarm clip.webm");
        QVERIFY(writeAll(clip, "x"));
        selectClip(clip);
        QVERIFY(errorBoxes().isEmpty());
        QCOMPARE(clipName(), clip);
        QVERIFY(Form1->Button1->Enabled());
        QCOMPARE(readAll(listPath()), clip.toUtf8() + "\r\n");

        // Restored at the next start in the same directory.
        fx->destroy();
        fx->create();
        QCOMPARE(clipName(), clip);
        QVERIFY(Form1->Button1->Enabled());
    }

    void furtherLinesAreCarriedAlong()
    {
        QVERIFY(writeAll(listPath(), "/old.webm\r\nsecond line \nthird\r"));
        fx->create();
        const QString clip = fx->path("new.webm");
        QVERIFY(writeAll(clip, "x"));
        selectClip(clip);
        QCOMPARE(readAll(listPath()), clip.toUtf8() + "\r\nsecond line \r\nthird\r\n");
    }

    void nameLengthAfterCancel_data()
    {
        QTest::addColumn<QString>("previous");
        QTest::addColumn<bool>("taken");
        QTest::newRow("never chosen") << "" << false;
        QTest::newRow("three characters") << "abc" << false;
        QTest::newRow("four characters") << "abcd" << true;
    }
    void nameLengthAfterCancel()
    {
        // A cancel keeps the dialog's previous name, which is then used again.
        QFETCH(QString, previous);
        QFETCH(bool, taken);
        fx->create();
        Form1->OpenDialog1->SetFileName(previous.toStdString());
        selectClip(QString());
        QVERIFY(errorBoxes().isEmpty());
        QCOMPARE(clipName(), taken ? previous : QString());
        QCOMPARE(Form1->Button1->Enabled(), taken);
        QCOMPARE(QFile::exists(listPath()), taken);
        if (taken)
            QCOMPARE(readAll(listPath()), previous.toUtf8() + "\r\n");
    }

    void cancelAfterAChoiceSavesTheSameClipAgain()
    {
        fx->create();
        const QString clip = fx->path("a.webm");
        QVERIFY(writeAll(clip, "x"));
        selectClip(clip);
        QVERIFY(QFile::remove(listPath()));
        QString startedOn;
        selectClip(QString(), &startedOn);
        QCOMPARE(startedOn, clip); // the dialog opened on the previous choice
        QCOMPARE(clipName(), clip);
        QCOMPARE(readAll(listPath()), clip.toUtf8() + "\r\n");
    }

    void listStaysInTheStartUpDirectory()
    {
        fx->create();
        QTemporaryDir other;
        const QString first = QDir(other.path()).filePath("first.webm");
        const QString second = QDir(other.path()).filePath("second.webm");
        QVERIFY(writeAll(first, "x"));
        QVERIFY(writeAll(second, "x"));
        selectClip(first);
        QDir::setCurrent(other.path()); // as if the dialog had moved the process
        selectClip(second);
        QVERIFY(!QFile::exists(QDir(other.path()).filePath("list.ini")));
        QCOMPARE(readAll(listPath()), second.toUtf8() + "\r\n");
    }

    void unwritableStartUpDirectory()
    {
        const QString locked = fx->path("locked");
        QVERIFY(QDir(fx->dir()).mkdir("locked"));
        // Permissions do not stop root; the immutable attribute does.
        struct Lock {
            QString dir;
            bool asRoot = geteuid() == 0;
            bool lock()
            {
                if (!asRoot)
                    return QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
                return QProcess::execute("chattr", {"+i", dir}) == 0;
            }
            ~Lock()
            {
                if (asRoot)
                    QProcess::execute("chattr", {"-i", dir});
                else
                    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            }
        } lock{locked};
        if (!lock.lock())
            QSKIP("running as root and this file system cannot make a directory unwritable for root (chattr +i)");
        QDir::setCurrent(locked);
        fx->create();
        QVERIFY(!Form1->Button1->Enabled());
        const QString clip = fx->path("a.webm");
        QVERIFY(writeAll(clip, "x"));
        selectClip(clip);
        QCOMPARE(errorBoxes(), QStringList{"Cannot create file " + QDir(locked).filePath("list.ini") + "."});
        QVERIFY(!Form1->Button1->Enabled());
        QCOMPARE(clipName(), clip);
        QCOMPARE(ClipList->Count(), 1); // the list changed before the save failed
        QVERIFY(QDir(locked).isEmpty());
        fx->destroy();
    }

    void ticksGoOnWhileTheDialogIsOpen()
    {
        const QString clip = fx->path("a.webm");
        QVERIFY(writeAll(clip, "x"));
        QVERIFY(writeAll(listPath(), clip.toUtf8() + "\r\n"));
        fx->create();
        typeInto(Form1->Edit1, "100000");
        click(Form1->Button1);
        Form1->Timer1->SetInterval(30);
        Form1->Timer1->SetEnabled(false);
        Form1->Timer1->SetEnabled(true);
        int seen = -1;
        QTimer::singleShot(250, qApp, [&seen] { seen = MinutesElapsed; });
        const QString other = fx->path("b.webm");
        QVERIFY(writeAll(other, "x"));
        QTimer::singleShot(300, qApp, [other] { answerDialog(other); });
        click(Form1->Button2); // the dialog's own loop runs until answered
        QVERIFY2(seen >= 3, "ticks were delivered while the dialog was open");
        QCOMPARE(clipName(), other);
        Form1->Timer1->SetEnabled(false);
    }
};

QTEST_MAIN(TestClipList)
#include "tst_cliplist.moc"
