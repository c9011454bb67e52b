// Integer conversion, the file services and the error display's wording.
#include "support/fixture.h"

#include "vcl/classes.h"
#include "vcl/sysutils.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

using namespace vcl;

class TestSysUtils : public QObject {
    Q_OBJECT

private slots:
    void strToIntAccepts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << "5" << 5;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("leading zeros") << "007" << 7;
        QTest::newRow("leading blanks") << "   12" << 12;
        QTest::newRow("plus") << "+3" << 3;
        QTest::newRow("minus") << "-3" << -3;
        QTest::newRow("blanks then sign") << "  -40" << -40;
        QTest::newRow("max") << "2147483647" << std::numeric_limits<int>::max();
        QTest::newRow("min") << "-2147483648" << std::numeric_limits<int>::min();
        QTest::newRow("dollar hex") << "$1A" << 26;
        QTest::newRow("x hex") << "x1a" << 26;
        QTest::newRow("X hex") << "X10" << 16;
        QTest::newRow("0x hex") << "0x10" << 16;
        QTest::newRow("0X hex") << "0XfF" << 255;
        QTest::newRow("negative hex") << "-$10" << -16;
        QTest::newRow("hex uses all 32 bits") << "$FFFFFFFF" << -1;
        QTest::newRow("hex top bit") << "0x80000000" << std::numeric_limits<int>::min();
    }
    void strToIntAccepts()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(StrToInt(text.toStdString()), value);
    }

    void strToIntRejects_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("blanks only") << "   ";
        QTest::newRow("letters") << "abc";
        QTest::newRow("trailing blank") << "5 ";
        QTest::newRow("trailing letter") << "5m";
        QTest::newRow("decimal point") << "1.5";
        QTest::newRow("sign only") << "-";
        QTest::newRow("double sign") << "--1";
        QTest::newRow("blank after sign") << "- 1";
        QTest::newRow("tab before") << "\t1";
        QTest::newRow("above max") << "2147483648";
        QTest::newRow("below min") << "-2147483649";
        QTest::newRow("huge") << "99999999999999999999999";
        QTest::newRow("dollar without digits") << "$";
        QTest::newRow("0x without digits") << "0x";
        QTest::newRow("hex digit in decimal") << "1F";
        QTest::newRow("hex above 32 bits") << "$100000000";
        QTest::newRow("non-ASCII digit") << QString::fromUtf8("\u0661");
    }
    void strToIntRejects()
    {
        QFETCH(QString, text);
        const std::string bytes = text.toStdString();
        try {
            StrToInt(bytes);
            QFAIL("no error raised");
        } catch (const EConvertError &e) {
            QCOMPARE(QString::fromStdString(e.Message()), "'" + text + "' is not a valid integer value");
        }
    }

    void intToStr_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0 << "0";
        QTest::newRow("positive") << 25 << "25";
        QTest::newRow("negative") << -7 << "-7";
        QTest::newRow("min") << std::numeric_limits<int>::min() << "-2147483648";
    }
    void intToStr()
    {
        QFETCH(int, value);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(IntToStr(value)), text);
    }

    void errorDisplayFullStop_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "'abc' is not a valid integer value"
                                << "'abc' is not a valid integer value.";
        QTest::newRow("full stop already") << "Resource not found."
                                           << "Resource not found.";
        QTest::newRow("closing parenthesis sorts before") << "List index out of bounds (0)"
                                                          << "List index out of bounds (0)";
        QTest::newRow("digit sorts after") << "Error 5"
                                           << "Error 5.";
        QTest::newRow("slash sorts after") << "Cannot create file /tmp/"
                                           << "Cannot create file /tmp/.";
        QTest::newRow("comma sorts before") << "a,"
                                            << "a,";
        QTest::newRow("empty") << ""
                               << "";
    }
    void errorDisplayFullStop()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(QString::fromStdString(ErrorDisplayText(message.toStdString())), shown);
    }

    void messages()
    {
        QCOMPARE(QString::fromStdString(EMCIDeviceError::NotOpen().Message()), "No MCI device open");
        QCOMPARE(QString::fromStdString(EStringListError::IndexOutOfBounds(3).Message()),
                 "List index out of bounds (3)");
        QCOMPARE(QString::fromStdString(EFOpenError::CannotOpen("/x/list.ini").Message()),
                 "Cannot open file /x/list.ini");
        QCOMPARE(QString::fromStdString(EFCreateError::CannotCreate("/x/list.ini").Message()),
                 "Cannot create file /x/list.ini");
    }

    void fileExistsOnlyForRegularFiles()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath("clip.wav"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(QDir(dir.path()).mkdir("list.ini"));
        QVERIFY(FileExists(dir.filePath("clip.wav").toStdString()));
        QVERIFY(!FileExists(dir.filePath("list.ini").toStdString()));
        QVERIFY(!FileExists(dir.filePath("missing").toStdString()));
        QVERIFY(!FileExists(""));
    }

    void currentDirHasNoTrailingSeparator()
    {
        QTemporaryDir dir;
        const QString old = QDir::currentPath();
        QDir::setCurrent(dir.path());
        const QString got = QString::fromStdString(GetCurrentDir());
        QDir::setCurrent(old);
        QCOMPARE(QFileInfo(got).canonicalFilePath(), QFileInfo(dir.path()).canonicalFilePath());
        QVERIFY(!got.endsWith('/'));
    }
};

TESTING_MAIN(TestSysUtils)
#include "tst_sysutils.moc"
