// Kavoli's entry point.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("Kavoli");
    window.resize(390, 844);
    window.show();
    return app.exec();
}
