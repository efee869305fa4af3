#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quelmoro"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quelmoro"));
    window.show();
    return app.exec();
}
