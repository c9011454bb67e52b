// Renders the real main window part way through a countdown into a PNG.
#include "timer/timer.h"

#include "private/controls.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    const QString output = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();

    // A start-up directory of its own, with a clip chosen, so Start is enabled.
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    QFile list(dir.filePath("list.ini"));
    if (!list.open(QIODevice::WriteOnly))
        return 1;
    list.write(dir.filePath("alarm.webm").toUtf8() + "\r\n");
    list.close();

    vcl::Application->Initialize();
    vcl::Application->CreateForm(Form1);
    Form1->Show();
    Form1->Edit1->SetText("10");
    Form1->Button1->Click();
    for (int i = 0; i < 3; ++i)
        Form1->Timer1->Timer();
    QApplication::processEvents();
    const bool saved = vcl::detail::handle(Form1)->grab().save(output, "PNG");
    vcl::Application->Done();
    return saved ? 0 : 1;
}
