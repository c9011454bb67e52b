// A suite whose one test never returns, for the hang report: it must name
// the test and print the stack of the thread that is stuck in it.
#include <QTest>

#include <unistd.h>

class PlantedHang : public QObject {
    Q_OBJECT

private slots:
    void waitsForever()
    {
        int fds[2];
        QVERIFY(pipe(fds) == 0);
        char c = 0;
        // Nothing is ever written.
        QVERIFY(read(fds[0], &c, 1) == 1);
    }
};

// Qt's own start: it links neither the window nor the suites' support.
QTEST_GUILESS_MAIN(PlantedHang)
#include "planted_hang.moc"
