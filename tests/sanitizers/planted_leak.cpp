// A leak of ours, planted on purpose, for the sanitizer tree: it must still
// be reported with the suppressions in force. It is made where ours always
// are, inside a handler run by Qt's event loop over GLib's, so a suppression
// broad enough to match those libraries' frames would hide it and fail this.
#include <QCoreApplication>
#include <QTimer>

#include <cstdlib>
#include <cstring>

namespace {
void *volatile kept = nullptr;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTimer::singleShot(0, &app, [&app] {
        kept = std::malloc(4242);
        std::memset(kept, 1, 4242);
        kept = nullptr; // the only pointer to it is gone
        app.quit();
    });
    return app.exec();
}
