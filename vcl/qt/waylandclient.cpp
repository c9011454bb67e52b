#include "private/waylandclient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QThread>
#include <QtGlobal>

namespace vcl::wayland {

// Seen with Qt 6.4's Wayland client: the process can hang at its end (how,
// at quiesce() below). Not tried with a later Qt: see whether it still
// hangs there without this before moving the bound.
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
namespace {

// The client's event threads are named so; each runs until the end.
bool eventThreadsAsleep()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith("WaylandEventThr"))
            continue;
        QFile stat(tasks.filePath(task + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // The state follows the parenthesised name, which may hold blanks.
        const QByteArray fields = stat.readAll();
        const qsizetype name = fields.lastIndexOf(')');
        if (name < 0 || name + 2 >= fields.size() || fields.at(name + 2) != 'S')
            return false;
    }
    return true;
}

// Whether the running application object has quiesce() among its post
// routines; these run once, at its end.
bool added = false;

// The event loop prepares each read of the connection on behalf of the
// client's main event thread and wakes it to carry the read out. Stopped
// before it has woken, that thread leaves the read open, and the other
// event thread, stopped next, waits for it for ever: the process hangs at
// its end. Woken, a thread takes the read over at once, and nothing
// prepares another once the loop has ended; so the end waits (a little,
// never long) until both sleep.
void quiesce()
{
    added = false;
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        return;
    QElapsedTimer waited;
    waited.start();
    for (int asleep = 0; asleep < 3 && waited.elapsed() < 2000;) {
        asleep = eventThreadsAsleep() ? asleep + 1 : 0;
        QThread::msleep(10);
    }
}

} // namespace

void quiesceAtExit()
{
    if (added || !QCoreApplication::instance())
        return;
    added = true;
    qAddPostRoutine(quiesce);
}
#else
void quiesceAtExit() {}
#endif

} // namespace vcl::wayland
