// The anchor for start-up and idle figures: a Qt Widgets window with one label, nothing else.
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Hello"));
    window.resize(400, 300);
    window.show();
    // The first frame is on screen once the event loop has painted the window.
    QTimer::singleShot(0, &window, [] {
        std::printf("first window shown\n");
        std::fflush(stdout);
    });
    return app.exec();
}
