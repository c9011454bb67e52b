#include "support/fixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace testing {

FormFixture::FormFixture() : oldCwd_(QDir::currentPath())
{
    QDir::setCurrent(dir_.path());
}

FormFixture::~FormFixture()
{
    destroy();
    QDir::setCurrent(oldCwd_);
}

bool FormFixture::createWithClip(const QString &clip)
{
    QFile list(path(QStringLiteral("list.ini")));
    if (!list.open(QIODevice::WriteOnly) || list.write(QFile::encodeName(clip) + "\r\n") < 0)
        return false;
    list.close();
    create();
    return true;
}

void FormFixture::create()
{
    MinutesElapsed = 0;
    MinutesRemaining = 0;
    Running = false;
    ClipPlaying = false;
    ClipList->Clear();
    StartupDir.clear();
    vcl::Application->Initialize();
    vcl::Application->CreateForm(Form1);
    Form1->Show();
    QWidget *window = vcl::detail::handle(Form1);
    window->activateWindow();
    if (!QTest::qWaitForWindowExposed(window))
        qWarning("the main window was not exposed");
    processEvents();
}

void FormFixture::destroy()
{
    if (!Form1)
        return;
    closeErrorBoxes();
    awaitFrameReplies(QApplication::topLevelWidgets());
    vcl::Application->DestroyComponents();
    Form1 = nullptr;
    processEvents();
    closeErrorBoxes();
}

void likeTheProgram()
{
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
}

void processEvents(int ms)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (ms > 0)
        QTest::qWait(ms);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// The frame callback freed on two threads at once, seen in Qt 6.4; a later
// Qt runs without the wait and shows whether it still needs it.
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
namespace {
// Takes the window's update request, so that it draws nothing new, and sees
// whether anything else drew it after.
class FrameWatch : public QObject {
public:
    explicit FrameWatch(QWindow *window) : window_(window) { qApp->installEventFilter(this); }
    ~FrameWatch() override { qApp->removeEventFilter(this); }

    bool updated = false;
    bool drawn = false;

    bool eventFilter(QObject *target, QEvent *event) override
    {
        if (event->type() == QEvent::UpdateRequest && target == window_) {
            updated = true;
            return true;
        }
        if (event->type() == QEvent::Paint && updated) {
            auto *widget = qobject_cast<QWidget *>(target);
            if (widget && widget->window()->windowHandle() == window_)
                drawn = true;
        }
        return false;
    }

private:
    QWindow *window_;
};
} // namespace

void awaitFrameReplies(const QList<QWidget *> &going)
{
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        return;
    for (const QPointer<QWidget> widget : going) {
        QWindow *window = widget ? widget->windowHandle() : nullptr;
        if (!window || !window->isVisible() || !window->handle())
            continue;
        // The update request waits for the answer to a frame still due.
        for (int round = 0; round < 10 && widget; ++round) {
            FrameWatch watch(window);
            window->requestUpdate();
            if (!QTest::qWaitFor([&] { return watch.updated || !widget; }, 10000))
                qWarning("no update request for a window within 10 s");
            if (!watch.drawn)
                break;
        }
    }
}
#else
void awaitFrameReplies(const QList<QWidget *> &) {}
#endif

void click(vcl::TButton *button)
{
    QTest::mouseClick(vcl::detail::handle(button), Qt::LeftButton);
    processEvents();
}

void typeInto(vcl::TEdit *edit, const QString &text)
{
    auto *line = static_cast<QLineEdit *>(vcl::detail::handle(edit));
    line->setFocus();
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Delete);
    QTest::keyClicks(line, text);
    processEvents();
}

void pressKey(QWidget *target, Qt::Key key, const QString &text, Qt::KeyboardModifiers mods)
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
    processEvents();
}

namespace {
QList<QMessageBox *> boxes()
{
    QList<QMessageBox *> result;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
            result.append(box);
    }
    return result;
}
} // namespace

QStringList errorBoxes()
{
    processEvents();
    QStringList texts;
    for (QMessageBox *box : boxes())
        texts.append(box->text());
    return texts;
}

void closeErrorBoxes()
{
    processEvents();
    const QList<QMessageBox *> shown = boxes();
    awaitFrameReplies({shown.begin(), shown.end()});
    for (QMessageBox *box : shown)
        box->done(QMessageBox::Ok);
    processEvents();
}

int openOn(const QString &file)
{
    const QString target = QFileInfo(file).canonicalFilePath();
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System))
        count += QFileInfo(fds.filePath(fd)).symLinkTarget() == target;
    return count;
}

QStringList drawnTexts()
{
    QStringList texts;
    if (Form1) {
        for (const vcl::TTextOutRecord &t : Form1->Canvas()->TextOuts())
            texts.append(QString::fromStdString(t.Text));
    }
    return texts;
}

Unprivileged runAsNobody(const QString &function)
{
    Unprivileged result;
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    const passwd *nobody = getpwnam("nobody");
    const group *nogroup = getgrnam("nogroup");
    if (setpriv.isEmpty() || !nobody || !nogroup)
        return result;
    // The rerun loads the media module from this build tree, so nobody must
    // be able to reach it: not so in a checkout under a folder only root may
    // enter.
    for (QFileInfo dir(QCoreApplication::applicationDirPath()); !dir.isRoot(); dir = QFileInfo(dir.absolutePath())) {
        if (!(dir.permissions() & QFileDevice::ExeOther)) {
            result.why = QStringLiteral("the build tree is inside %1, which the unprivileged user nobody cannot enter")
                             .arg(dir.absoluteFilePath());
            return result;
        }
    }
    // A home of its own: nobody's is not there, and the media framework
    // keeps a cache in it.
    QTemporaryDir home;
    if (!home.isValid()
        || !QFile::setPermissions(home.path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                      | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther))
        return result;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path());
    // Root's would be refused; one of its own, as a session would have.
    const QString runtime = home.filePath(QStringLiteral("run"));
    if (!QDir().mkdir(runtime) || ::chown(QFile::encodeName(runtime).constData(), nobody->pw_uid, nogroup->gr_gid) != 0
        || !QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return result;
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // The compositor's socket is the caller's own; what the rerun tests is
    // permissions, which no platform changes.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // The sanitizer tree's suppressions may sit where nobody cannot read
    // them (a checkout in root's home): a copy goes along.
    QString lsan = env.value(QStringLiteral("LSAN_OPTIONS"));
    static const QRegularExpression suppressions(QStringLiteral("suppressions=([^:]+)"));
    if (const auto m = suppressions.match(lsan); m.hasMatch()) {
        const QString copy = home.filePath(QStringLiteral("lsan.supp"));
        if (!QFile::copy(m.captured(1), copy))
            return result;
        QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::ReadOther);
        lsan.replace(m.capturedStart(1), m.capturedLength(1), copy);
        env.insert(QStringLiteral("LSAN_OPTIONS"), lsan);
    }
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(home.path());
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(setpriv,
                {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups"),
                 QCoreApplication::applicationFilePath(), function});
    if (!child.waitForStarted(10000))
        return result;
    result.ran = true;
    if (!child.waitForFinished(120000))
        child.kill();
    child.waitForFinished(5000);
    result.output = QString::fromLocal8Bit(child.readAll());
    result.passed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
        && !result.output.contains(QStringLiteral("SKIP "));
    return result;
}

} // namespace testing
