// The save's halves, each on its own: the old-or-new rule over a folder
// whose steps fail where they are told to, and each of the two ways the
// save on POSIX makes its temporary, in a real folder. The list's own saves
// (tst_cliplist) go through whichever the file system allows.
#include "support/fixture.h"

#include "private/filehandle.h"
#include "private/savefile.h"
#include "private/savefolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <map>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace vcl;

namespace {

const std::string Base = "list.ini";
const std::string Old = "old\r\n";
const std::string New = "new\r\n";
const std::string Others = "someone else's";

// A folder in memory: its first taken names are there already, and the
// step named failing fails.
class ScriptedFolder final : public save::Folder {
public:
    ScriptedFolder(int taken, const QString &failing) : taken_(taken), failing_(failing) {}

    save::Claim create(const std::string &name) override
    {
        ++creates;
        if (files.count(name))
            return save::Claim::Taken;
        if (taken_ > 0) {
            --taken_;
            files[name] = Others;
            return save::Claim::Taken;
        }
        if (failing_ == "create")
            return save::Claim::Failed;
        files[name] = "";
        open_ = name;
        return save::Claim::Done;
    }

    bool write(const std::string &bytes) override
    {
        if (failing_ == "write") {
            files[open_] = bytes.substr(0, 1); // part way
            return false;
        }
        files[open_] = bytes;
        return true;
    }

    bool close() override
    {
        open_.clear();
        return failing_ != "close";
    }

    bool rename(const std::string &from, const std::string &to) override
    {
        if (failing_ == "rename" || !files.count(from))
            return false;
        files[to] = files[from];
        files.erase(from);
        return true;
    }

    void remove(const std::string &name) override
    {
        if (!files.count(name) || files[name] == Others)
            QFAIL(qPrintable("removed " + QString::fromStdString(name) + ", which the save did not create"));
        files.erase(name);
        open_.clear();
    }

    std::map<std::string, std::string> files{{Base, Old}};
    int creates = 0;

private:
    int taken_;
    QString failing_;
    std::string open_;
};

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

} // namespace

class TestSaveFile : public QObject {
    Q_OBJECT

private slots:
    void temporaryNames()
    {
        const std::string name = save::temporaryName(Base);
        QVERIFY2(save::isTemporaryOf(name, Base), name.c_str());
        QVERIFY(!save::isTemporaryOf(name, "other.ini"));
        QVERIFY(name.front() == '.'); // hidden
        QVERIFY(save::temporaryName(Base) != name);
    }

    // Whatever step fails, the file holds the old content and nothing the
    // save made is left; a name someone else has is passed over, untouched.
    void oldOrNew_data()
    {
        QTest::addColumn<int>("taken");
        QTest::addColumn<QString>("failing");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<int>("creates");
        QTest::newRow("saved") << 0 << "" << true << 1;
        QTest::newRow("two names taken") << 2 << "" << true << 3;
        QTest::newRow("every name taken") << 1000 << "" << false << 100;
        QTest::newRow("create fails") << 0 << "create" << false << 1;
        QTest::newRow("write fails") << 0 << "write" << false << 1;
        QTest::newRow("close fails") << 0 << "close" << false << 1;
        QTest::newRow("rename fails") << 0 << "rename" << false << 1;
    }
    void oldOrNew()
    {
        QFETCH(int, taken);
        QFETCH(QString, failing);
        QFETCH(bool, saved);
        QFETCH(int, creates);
        ScriptedFolder folder(taken, failing);
        QCOMPARE(save::replaceThroughTemporary(folder, Base, New), saved);
        QCOMPARE(folder.creates, creates);
        std::map<std::string, std::string> expected{{Base, saved ? New : Old}};
        for (const auto &[name, content] : folder.files)
            if (content == Others)
                expected[name] = Others;
        QCOMPARE(int(expected.size()), 1 + std::min(taken, creates));
        QCOMPARE(folder.files, expected);
    }

    // Each way of making the temporary saves alone: the new content in place
    // with the old file's permissions (a new file's as the umask leaves
    // them), and after a failed write the old content with nothing beside it.
    void eachWay_data()
    {
        QTest::addColumn<bool>("unnamed");
        QTest::addColumn<bool>("existed");
        QTest::addColumn<bool>("writeFails");
        for (const bool unnamed : {true, false}) {
            const char *way = unnamed ? "unnamed" : "named";
            QTest::addRow("%s, new file", way) << unnamed << false << false;
            QTest::addRow("%s, over an old one", way) << unnamed << true << false;
            QTest::addRow("%s, write fails", way) << unnamed << true << true;
        }
    }
    void eachWay()
    {
        QFETCH(bool, unnamed);
        QFETCH(bool, existed);
        QFETCH(bool, writeFails);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QString::fromStdString(Base));
        if (existed) {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            QCOMPARE(old.write(Old.data(), qint64(Old.size())), qint64(Old.size()));
            old.close();
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0640), 0);
        }
        const FileHandle folder(::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        QVERIFY(folder.valid());
        const std::string bytes = writeFails ? std::string(4096, 'n') : New;

        const mode_t umask = ::umask(022);
        // A file-size limit makes the write fail part way.
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        if (writeFails) {
            rlimit small = saved;
            small.rlim_cur = 100;
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        const save::Mode mode = save::modeFor(folder.get(), Base);
        bool done = false;
        bool noUnnamedFiles = false;
        if (unnamed) {
            const save::Outcome outcome = save::replaceThroughUnnamed(folder.get(), Base, bytes, mode);
            done = outcome == save::Outcome::Done;
            noUnnamedFiles = outcome == save::Outcome::NoUnnamedFiles;
        } else {
            done = save::replaceThroughNamed(folder.get(), Base, bytes, mode);
        }
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        ::umask(umask);
        if (noUnnamedFiles)
            QSKIP("this file system has no unnamed files");

        QCOMPARE(done, !writeFails);
        QCOMPARE(readAll(path), QByteArray::fromStdString(writeFails ? Old : New));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, existed ? mode_t(0640) : mode_t(0644));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{QString::fromStdString(Base)});
    }
};

TESTING_MAIN(TestSaveFile)
#include "tst_savefile.moc"
