// The floor: one window with a button and a line edit, nothing else.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(415, 407);
    QPushButton button("Start", &window);
    button.setGeometry(8, 336, 75, 25);
    QLineEdit edit("1", &window);
    edit.setGeometry(32, 16, 41, 22);
    window.show();
    return app.exec();
}
