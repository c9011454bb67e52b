// Choosing the clip, the list file it is kept in, and restoring it at start-up.
#include "support/fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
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

// Sets a file's modification time seconds ago, not following a link.
bool ageBy(const QString &path, int seconds)
{
    timespec times[2] = {{std::time(nullptr) - seconds, 0}, {std::time(nullptr) - seconds, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// What shows whether a file was written, replaced or touched at all.
QString identity(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("<missing>");
    return QString("inode %1, %2 bytes, %3 blocks, modified %4.%5, changed %6.%7")
        .arg(st.st_ino)
        .arg(st.st_size)
        .arg(st.st_blocks)
        .arg(st.st_mtim.tv_sec)
        .arg(st.st_mtim.tv_nsec)
        .arg(st.st_ctim.tv_sec)
        .arg(st.st_ctim.tv_nsec);
}

// Writes bytes, then makes the file size bytes long: a sparse tail of NULs.
bool writeSized(const QString &path, const QByteArray &bytes, qint64 size)
{
    return writeAll(path, bytes) && ::truncate(QFile::encodeName(path).constData(), off_t(size)) == 0;
}

constexpr qint64 limit = vcl::TStringList::MaxFileBytes;

// What a save leaves beside the list if it is killed after naming its
// temporary file and before the rename.
const QRegularExpression temporaryOfList(QStringLiteral("^\\.list\\.ini\\.[A-Za-z0-9]{6}$"));

// A list of three lines, about a megabyte, whose line 1 is one of two paths
// of different lengths.
QByteArray sample(bool longer)
{
    return (longer ? "/clips/a much longer name for the alarm clip.webm" : "/clips/short.webm") + QByteArray("\r\n")
        + QByteArray(1024 * 1024, 'x') + "\r\nthird\r\n";
}

// Saves the list over and over, alternating its line 1, until killed.
// Writes a line to standard output after the first save.
int saveForever(const char *path)
{
    vcl::TStringList list;
    list.SetText(sample(false).toStdString());
    const std::string first[] = {list.Strings(0), [] {
                                     vcl::TStringList other;
                                     other.SetText(sample(true).toStdString());
                                     return other.Strings(0);
                                 }()};
    for (unsigned round = 0;; ++round) {
        list.SetStrings(0, first[round % 2]);
        list.SaveToFile(path);
        if (round == 0) {
            std::fputs("saved\n", stdout);
            std::fflush(stdout);
        }
    }
}

QString clipName()
{
    return QString::fromStdString(Form1->MediaPlayer1->FileName());
}

QFileDialog *visibleFileDialog()
{
    QFileDialog *dialog = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
            dialog = d;
    return dialog;
}

// Answers the next file dialog: picks path, or cancels when path is empty.
// Records the file the dialog started on. A dialog that is still open thirty
// seconds after the answer is cancelled, so a fault fails the test instead of
// hanging it.
void answerDialog(const QString &path, QString *startedOn = nullptr)
{
    auto *poll = new QTimer(qApp);
    poll->setInterval(20);
    QElapsedTimer waiting;
    waiting.start();
    QObject::connect(poll, &QTimer::timeout, qApp, [poll, path, startedOn, waiting] {
        QFileDialog *dialog = visibleFileDialog();
        if (!dialog) {
            // Generous: building the dialog is slow on a busy machine.
            if (waiting.elapsed() > 60000) {
                qWarning("no file dialog shown");
                poll->deleteLater();
            }
            return;
        }
        poll->deleteLater();
        if (startedOn && !dialog->selectedFiles().isEmpty())
            *startedOn = dialog->selectedFiles().constFirst();
        QTimer::singleShot(30000, dialog, [dialog] {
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

class TestClipList : public WindowSuite {
    Q_OBJECT

    QString listPath() const { return fx->path("list.ini"); }

    void selectClip(const QString &path, QString *startedOn = nullptr)
    {
        answerDialog(path, startedOn);
        click(Form1->Button2);
    }

private slots:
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
        QCOMPARE(QDir(fx->dir()).entryList(QDir::Files | QDir::Hidden), QStringList{"list.ini"}); // no leftovers
    }

    // The new file takes the old one's permissions; a first one the umask's.
    void saveKeepsThePermissions()
    {
        vcl::TStringList list;
        list.Add("x");
        const mode_t previous = ::umask(022);
        list.SaveToFile(listPath().toStdString());
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(listPath()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0644));
        QCOMPARE(::chmod(QFile::encodeName(listPath()).constData(), 0640), 0);
        list.SaveToFile(listPath().toStdString());
        ::umask(previous);
        QCOMPARE(::stat(QFile::encodeName(listPath()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0640));
        QCOMPARE(readAll(listPath()), QByteArray("x\r\n"));
    }

    // What a killed save left is removed at the next save once it is old
    // enough that no save can still be writing it; nothing else is.
    void saveRemovesStaleTemporaries_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("age");
        QTest::addColumn<bool>("removed");
        QTest::newRow("an hour old") << ".list.ini.Ab12Z9"
                                     << "file" << 3600 << true;
        QTest::newRow("ten minutes old") << ".list.ini.q0X7mm"
                                         << "file" << 600 << true;
        QTest::newRow("just written") << ".list.ini.Ab12Z9"
                                      << "file" << 0 << false;
        QTest::newRow("three minutes old") << ".list.ini.Ab12Z9"
                                           << "file" << 180 << false;
        QTest::newRow("five letters") << ".list.ini.Ab12Z"
                                      << "file" << 3600 << false;
        QTest::newRow("seven letters") << ".list.ini.Ab12Z9x"
                                       << "file" << 3600 << false;
        QTest::newRow("not a letter") << ".list.ini.Ab12Z-"
                                      << "file" << 3600 << false;
        QTest::newRow("visible") << "list.ini.Ab12Z9"
                                 << "file" << 3600 << false;
        QTest::newRow("another file's") << ".other.ini.Ab12Z9"
                                        << "file" << 3600 << false;
        QTest::newRow("a folder") << ".list.ini.Ab12Z9"
                                  << "folder" << 3600 << false;
        QTest::newRow("a link") << ".list.ini.Ab12Z9"
                                << "link" << 3600 << false;
    }
    void saveRemovesStaleTemporaries()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(int, age);
        QFETCH(bool, removed);
        QVERIFY(writeAll(listPath(), "old\r\n"));
        const QString left = fx->path(name);
        const QString linkTarget = fx->path("kept.txt");
        if (kind == "file") {
            QVERIFY(writeAll(left, "partial"));
        } else if (kind == "folder") {
            QVERIFY(QDir(fx->dir()).mkdir(name));
        } else {
            QVERIFY(writeAll(linkTarget, "mine"));
            QVERIFY(ageBy(linkTarget, age));
            QVERIFY(QFile::link(linkTarget, left));
        }
        QVERIFY(ageBy(left, age));

        vcl::TStringList list;
        list.Add("new");
        list.SaveToFile(listPath().toStdString());
        QCOMPARE(readAll(listPath()), QByteArray("new\r\n"));
        QCOMPARE(QFileInfo(left).exists() || QFileInfo(left).isSymLink(), !removed);
        if (kind == "link")
            QCOMPARE(readAll(linkTarget), QByteArray("mine"));
        // The save's own temporary is gone.
        QStringList expected{"list.ini"};
        if (!removed)
            expected << name;
        if (kind == "link")
            expected << "kept.txt";
        expected.sort();
        QStringList got = QDir(fx->dir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                    | QDir::NoDotAndDotDot);
        got.sort();
        QCOMPARE(got, expected);
    }

    // ---- start-up

    void startUpWithoutAList()
    {
        fx->create();
        QVERIFY(!Form1->Button1->Enabled());
        QVERIFY(clipName().isEmpty());
        QCOMPARE(QFileInfo(QString::fromStdString(StartupDir)).canonicalFilePath(),
                 QFileInfo(fx->dir()).canonicalFilePath());
        VERIFY_NO_ERROR_BOX();
    }

    void startUpRestoresLineOneAsItStands_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("clip");
        QTest::newRow("one line") << QByteArray("/clips/alarm.webm\r\n") << "/clips/alarm.webm";
        QTest::newRow("no final break") << QByteArray("/clips/alarm.webm") << "/clips/alarm.webm";
        QTest::newRow("blanks not trimmed") << QByteArray(" /clips/a.webm  \n") << " /clips/a.webm  ";
        QTest::newRow("relative, not made absolute") << QByteArray("clips/a.webm\n") << "clips/a.webm";
        QTest::newRow("URL-like, kept as a file name")
            << QByteArray("http://example.invalid/a.webm\r\n") << "http://example.invalid/a.webm";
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
        VERIFY_NO_ERROR_BOX();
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

    void startUpWithAnUnreadableList_data()
    {
        QTest::addColumn<bool>("byPermission");
        QTest::newRow("fails on read") << false;
        QTest::newRow("no read permission") << true;
    }
    void startUpWithAnUnreadableList()
    {
        QFETCH(bool, byPermission);
        if (geteuid() == 0 && byPermission) {
            // Permissions do not stop root: the same as an ordinary user.
            VERIFY_AS_NOBODY("startUpWithAnUnreadableList");
            return;
        }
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

    // Odd list files: read as the rules say, and a save writes back every
    // line that was read.
    void oddListsSurviveASave_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("clip");  // line 1 as read
        QTest::addColumn<QByteArray>("after"); // what follows line 1 after a save

        QByteArray big;
        QRandomGenerator gen(7);
        while (big.size() < 10 * 1024 * 1024) {
            QByteArray line(int(gen.bounded(1, 200)), 0);
            for (char &c : line)
                c = char(gen.bounded(0x20, 0x7f));
            big += line + "\r\n";
        }
        QTest::newRow("10 MB") << "/clips/a.webm\r\n" + big << QByteArray("/clips/a.webm") << big;
        // Every byte up to the limit is read, the last one too.
        const QByteArray full = QByteArray(int(limit) - 16, 'f') + 'z';
        QTest::newRow("at the limit, no final break")
            << "/clips/a.webm\r\n" + full << QByteArray("/clips/a.webm") << full + "\r\n";

        QByteArray junk(64 * 1024, 0);
        for (char &c : junk)
            c = char(gen.bounded(256));
        junk[0] = '/'; // at least one line
        QByteArray text = junk.left(junk.indexOf('\0'));
        // Read as lines: text before the first NUL, breaks as CR LF, CR or LF.
        QByteArrayList lines;
        for (qsizetype i = 0, start = 0; i <= text.size(); ++i) {
            if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
                if (i < text.size() || start < i)
                    lines.append(text.mid(start, i - start));
                if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n')
                    ++i;
                start = i + 1;
            }
        }
        const QByteArray first = lines.isEmpty() ? QByteArray() : lines.takeFirst();
        QTest::newRow("random bytes") << junk << first
                                      << (lines.isEmpty() ? QByteArray() : lines.join("\r\n") + "\r\n");

        QTest::newRow("NUL in line 1") << QByteArray("/clips/a\0b.webm\r\nsecond\r\n", 24) << QByteArray("/clips/a")
                                       << QByteArray();
        const QByteArray wide = "/clips/" + QByteArray(10000 - 12, 'w') + ".webm";
        QTest::newRow("line 1 of 10,000 characters") << wide + "\r\nsecond\r\n" << wide << QByteArray("second\r\n");
    }
    void oddListsSurviveASave()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, clip);
        QFETCH(QByteArray, after);
        QVERIFY(writeAll(listPath(), bytes));
        fx->create();
        VERIFY_NO_ERROR_BOX();
        QVERIFY(Form1->Button1->Enabled());
        QCOMPARE(QByteArray::fromStdString(Form1->MediaPlayer1->FileName()), clip);

        const QString chosen = fx->path("new.webm");
        QVERIFY(writeAll(chosen, "x"));
        selectClip(chosen);
        VERIFY_NO_ERROR_BOX();
        const QByteArray saved = readAll(listPath());
        QVERIFY2(saved == chosen.toUtf8() + "\r\n" + after, "the other lines are written back byte for byte");
    }

    // A list.ini past the limit is no clip list: it is reported and never
    // read or replaced, and a clip chosen then is used for the run.
    void tooLargeListIsLeftAlone_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("atStart"); // too large already at start, or grown so later
        QTest::newRow("one byte over") << limit + 1 << true;
        QTest::newRow("3 GB, sparse") << (qint64(3) << 30) << true;
        QTest::newRow("grown past it after start") << limit + 1 << false;
    }
    void tooLargeListIsLeftAlone()
    {
        QFETCH(qint64, size);
        QFETCH(bool, atStart);
        const QByteArray head("/clips/a.webm\r\nsecond\r\n");
        if (atStart) {
            QVERIFY(writeSized(listPath(), head, size));
        } else {
            QVERIFY(writeAll(listPath(), head));
        }
        // Small enough to compare byte for byte (holes read fast).
        const bool compareBytes = size < 64 * 1024 * 1024;
        QByteArray bytes = compareBytes && atStart ? readAll(listPath()) : QByteArray();
        QString before = identity(listPath());
        fx->create();
        const QString path = QString::fromStdString(ClipListPath());
        if (atStart) {
            QCOMPARE(errorBoxes(),
                     QStringList{path
                                 + " is larger than 16 MiB, so it is not a clip list. It was not "
                                   "read, and is left as it is."});
            QVERIFY(!Form1->Button1->Enabled());
            QVERIFY(clipName().isEmpty());
            QCOMPARE(ClipList->Count(), 0);
            closeErrorBoxes();
        } else {
            VERIFY_NO_ERROR_BOX();
            QCOMPARE(clipName(), "/clips/a.webm");
            QVERIFY(writeSized(listPath(), head, size));
            bytes = readAll(listPath());
            before = identity(listPath());
        }
        QCOMPARE(identity(listPath()), before);

        const QString chosen = fx->path("new.webm");
        QVERIFY(writeAll(chosen, "x"));
        selectClip(chosen);
        QCOMPARE(errorBoxes(),
                 QStringList{"The clip is used until the timer is closed, but not saved: " + path
                             + " is larger than 16 MiB, so it is not a clip list, and is left as it "
                               "is."});
        QCOMPARE(clipName(), chosen);
        QVERIFY(Form1->Button1->Enabled());
        QCOMPARE(identity(listPath()), before);
        if (compareBytes)
            QVERIFY2(readAll(listPath()) == bytes, "the list's bytes are as they were");
        QStringList left = QDir(fx->dir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        left.sort();
        QCOMPARE(left, (QStringList{"list.ini", "new.webm"})); // no temporary either
    }

    // A file that grows while it is read (a pipe fed far past the limit):
    // the read stops past the limit and the list stays as it was.
    void readingStopsPastTheLimit()
    {
        int fds[2];
        QCOMPARE(::pipe(fds), 0);
        const auto previous = std::signal(SIGPIPE, SIG_IGN);
        std::thread feeder([out = fds[1]] {
            const std::string lines = [] {
                std::string text;
                while (text.size() < 64 * 1024)
                    text += "/clips/a.webm\r\n";
                return text;
            }();
            for (qint64 sent = 0; sent < 2 * limit;) {
                const ssize_t n = ::write(out, lines.data(), lines.size());
                if (n <= 0)
                    break; // the reader has gone
                sent += n;
            }
            ::close(out);
        });
        vcl::TStringList list;
        list.Add("kept");
        QString message;
        try {
            list.LoadFromFile("/proc/self/fd/" + std::to_string(fds[0]));
        } catch (const vcl::EFileTooLarge &e) {
            message = QString::fromStdString(e.Message());
        }
        ::close(fds[0]);
        feeder.join();
        std::signal(SIGPIPE, previous);
        QCOMPARE(message, "Cannot open file /proc/self/fd/" + QString::number(fds[0]) + ": it is larger than 16 MiB");
        QCOMPARE(list.Count(), 1);
        QCOMPARE(QString::fromStdString(list.Strings(0)), "kept");
    }

    // A list that is a link to a file not yet there counts as no list. A save
    // writes through the link and keeps it: the link is the user's own setup
    // (a list kept elsewhere), and replacing it would lose it.
    void listIsALinkToAMissingFile()
    {
        QVERIFY(QDir(fx->dir()).mkdir("elsewhere"));
        const QString target = fx->path("elsewhere/list.ini");
        QVERIFY(QFile::link(target, listPath()));
        fx->create();
        QVERIFY(!Form1->Button1->Enabled());
        VERIFY_NO_ERROR_BOX();

        const QString clip = fx->path("a.webm");
        QVERIFY(writeAll(clip, "x"));
        selectClip(clip);
        VERIFY_NO_ERROR_BOX();
        QVERIFY(Form1->Button1->Enabled());
        QVERIFY(QFileInfo(listPath()).isSymLink());
        QCOMPARE(readAll(target), clip.toUtf8() + "\r\n");

        // A link into a folder that is not there: the save fails and the
        // link stays as it was.
        fx->destroy();
        QVERIFY(QFile::remove(listPath()));
        QVERIFY(QFile::link(fx->path("gone/list.ini"), listPath()));
        fx->create();
        selectClip(clip);
        QCOMPARE(errorBoxes(), QStringList{"Cannot create file " + QString::fromStdString(ClipListPath()) + "."});
        QCOMPARE(QFileInfo(listPath()).symLinkTarget(), fx->path("gone/list.ini"));
    }

    // Killed at any moment while saving, the list holds the old content or
    // the new, never a mix and never nothing.
    void saveSurvivesSigkill()
    {
        const QByteArray a = sample(false);
        const QByteArray b = sample(true);
        {
            vcl::TStringList list;
            list.SetText(a.toStdString());
            list.SaveToFile(listPath().toStdString());
        }
        QCOMPARE(readAll(listPath()), a);
        QRandomGenerator gen(11);
        int sawA = 0;
        int sawB = 0;
        for (int round = 0; round < 200; ++round) {
            QProcess saver;
            saver.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--save-forever"), listPath()});
            QVERIFY(saver.waitForStarted());
            QVERIFY(saver.waitForReadyRead(10000)); // its first save is done
            QThread::usleep(gen.bounded(20000));
            ::kill(pid_t(saver.processId()), SIGKILL);
            QVERIFY(saver.waitForFinished(10000));
            const QByteArray now = readAll(listPath());
            QVERIFY2(now == a || now == b,
                     qPrintable(QString("round %1: %2 bytes, neither old nor new").arg(round).arg(now.size())));
            ++(now == a ? sawA : sawB);
        }
        QCOMPARE(QDir(fx->dir()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{"list.ini"}); // nothing visible beside it
        // A save killed between naming its temporary file and the rename
        // leaves it, hidden; the next save removes it once it is old.
        const QStringList left = QDir(fx->dir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                           | QDir::NoDotAndDotDot);
        QStringList hidden = left;
        hidden.removeAll("list.ini");
        qInfo("after 200 kills: old content %d times, new %d times; temporary files left behind: %s", sawA, sawB,
              qPrintable(hidden.join(' ')));
        QVERIFY(sawA > 0 && sawB > 0);
        for (const QString &name : hidden) {
            QVERIFY2(temporaryOfList.match(name).hasMatch(), qPrintable(name));
            QVERIFY(ageBy(fx->path(name), 3600));
        }
        vcl::TStringList list;
        list.SetText(a.toStdString());
        list.SaveToFile(listPath().toStdString());
        QCOMPARE(readAll(listPath()), a);
        QCOMPARE(QDir(fx->dir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{"list.ini"});
    }

    void aDirectoryNamedListIni()
    {
        QVERIFY(QDir(fx->dir()).mkdir("list.ini"));
        fx->create();
        QVERIFY(!Form1->Button1->Enabled());
        VERIFY_NO_ERROR_BOX();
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
        VERIFY_NO_ERROR_BOX();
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
        VERIFY_NO_ERROR_BOX();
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
                    QFile::setPermissions(dir,
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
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

    // Started from a directory that has since been removed: the list has no
    // place, so it is neither read nor written anywhere else, and choosing
    // a clip says why.
    void startUpDirectoryGone()
    {
        if (geteuid() == 0) {
            // Root may write the file system's root, where the list must never go.
            VERIFY_AS_NOBODY("startUpDirectoryGone");
            return;
        }
        const QString gone = fx->path("gone");
        QVERIFY(QDir(fx->dir()).mkdir("gone"));
        QVERIFY(QDir::setCurrent(gone));
        QVERIFY(QDir(fx->dir()).rmdir("gone"));
        fx->create();
        QVERIFY(StartupDir.empty());
        QVERIFY(!Form1->Button1->Enabled());
        QVERIFY(clipName().isEmpty());
        VERIFY_NO_ERROR_BOX();

        const QString clip = fx->path("a.webm");
        QVERIFY(writeAll(clip, "x"));
        selectClip(clip);
        QCOMPARE(errorBoxes(),
                 QStringList{"Cannot create file list.ini: the start-up directory cannot be determined."});
        QVERIFY(!Form1->Button1->Enabled());
        QCOMPARE(clipName(), clip);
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
        const QString other = fx->path("b.webm");
        QVERIFY(writeAll(other, "x"));
        // Counted from the moment the dialog shows (building it may take a
        // while on a busy machine); answered once three ticks came, or after
        // thirty seconds without them.
        int atShown = -1;
        int seen = -1;
        QElapsedTimer shownFor;
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
            if (atShown < 0) {
                if (!visibleFileDialog())
                    return;
                atShown = MinutesElapsed;
                shownFor.start();
            }
            if (MinutesElapsed - atShown >= 3 || shownFor.elapsed() > 30000) {
                seen = MinutesElapsed - atShown;
                watch.stop();
                answerDialog(other);
            }
        });
        watch.start();
        click(Form1->Button2); // the dialog's own loop runs until answered
        QVERIFY2(atShown >= 0, "the file dialog was shown");
        QVERIFY2(seen >= 3, "ticks were delivered while the dialog was open");
        QCOMPARE(clipName(), other);
        Form1->Timer1->SetEnabled(false);
    }
};

// Its own main: the suite's tests start it again as the saver they kill.
int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--save-forever") == 0)
        return saveForever(argv[2]);
    return runSuite<TestClipList>(argc, argv);
}
#include "tst_cliplist.moc"
