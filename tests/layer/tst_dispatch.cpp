// An exception from an event handler, whichever way the event came: the
// standard error display shows it once the handler has returned, and it
// never reaches whoever raised the event.
#include "support/fixture.h"

#include <QTest>

#include <stdexcept>

using namespace testing;

namespace {

[[noreturn]] void raise(const QString &thrown)
{
    if (thrown == "layer error")
        throw vcl::EConvertError::InvalidInteger("x");
    if (thrown == "standard error")
        throw std::runtime_error("Out of paper");
    throw 42;
}

} // namespace

class TestDispatch : public QObject {
    Q_OBJECT

private slots:
    void handlerRaises_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("thrown");
        QTest::addColumn<QString>("shown");

        QTest::newRow("Click(), layer error") << "Click()"
                                              << "layer error"
                                              << "'x' is not a valid integer value.";
        QTest::newRow("Click(), standard error") << "Click()"
                                                 << "standard error"
                                                 << "Out of paper.";
        QTest::newRow("Click(), anything else") << "Click()"
                                                << "anything else"
                                                << "Unknown error.";
        QTest::newRow("mouse click, layer error") << "mouse click"
                                                  << "layer error"
                                                  << "'x' is not a valid integer value.";
        QTest::newRow("Timer(), layer error") << "Timer()"
                                              << "layer error"
                                              << "'x' is not a valid integer value.";
        QTest::newRow("Timer(), anything else") << "Timer()"
                                                << "anything else"
                                                << "Unknown error.";
    }

    void handlerRaises()
    {
        QFETCH(QString, event);
        QFETCH(QString, thrown);
        QFETCH(QString, shown);

        FormFixture fx;
        fx.create();
        const auto handler = [thrown](vcl::TObject *) { raise(thrown); };
        bool escaped = false;
        try {
            if (event == "Timer()") {
                Form1->Timer1->OnTimer = handler;
                Form1->Timer1->Timer();
            } else {
                Form1->Button3->OnClick = handler;
                if (event == "Click()")
                    Form1->Button3->Click();
                else
                    click(Form1->Button3);
            }
        } catch (...) {
            escaped = true;
        }
        QVERIFY(!escaped);
        QTRY_COMPARE_WITH_TIMEOUT(errorBoxes(), QStringList{shown}, 10000);
        fx.destroy();
    }
};

TESTING_MAIN(TestDispatch)
#include "tst_dispatch.moc"
