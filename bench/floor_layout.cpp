// The layout floor: the least Qt window that draws the timer's own layout,
// its box and three buttons at their places, in their face and sizes, and
// nothing else. Against it a start-up figure shows what the timer costs
// beyond the layout it must draw.
#include <QApplication>
#include <QFont>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

namespace {

QFont arial(int pixels)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixels);
    f.setStyleStrategy(QFont::PreferQuality);
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Galvorin"));
    window.resize(415, 407);
    const QFont buttons = arial(16);
    QPushButton start(QStringLiteral("Start"), &window);
    start.setGeometry(8, 336, 75, 25);
    start.setFont(buttons);
    QLineEdit edit(QStringLiteral("1"), &window);
    edit.setGeometry(32, 16, 41, 22);
    edit.setFont(arial(11));
    QPushButton select(QStringLiteral("Select Clip"), &window);
    select.setGeometry(120, 336, 177, 25);
    select.setFont(buttons);
    QPushButton help(QStringLiteral("Help"), &window);
    help.setGeometry(336, 336, 75, 25);
    help.setFont(buttons);
    window.show();
    return app.exec();
}
