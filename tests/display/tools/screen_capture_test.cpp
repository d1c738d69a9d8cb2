#include <QDialog>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

QWidget *filled(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
    return widget;
}

// The screen as scripts/capture-screen.sh saves it.
QImage captureScreen(const QString &path)
{
    QProcess capture;
    capture.start(QStringLiteral(VEXO_SOURCE_DIR "/scripts/capture-screen.sh"), {path});
    if (!capture.waitForFinished(30000) || capture.exitCode() != 0)
        return {};
    return QImage(path);
}

} // namespace

// A dialog that lies wholly inside its main window, as the file dialog and the recording window
// do, is in the whole-screen capture as it is on the screen, not a black rectangle.
TEST(ScreenCapture, AWindowLyingWhollyInsideAnotherIsCapturedAsShown)
{
    ASSERT_FALSE(qEnvironmentVariable("DISPLAY").isEmpty());
    QWidget main;
    filled(&main, QColor(240, 240, 240));
    main.setGeometry(200, 100, 900, 600);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    QDialog dialog(&main);
    filled(&dialog, QColor(220, 20, 30));
    dialog.setGeometry(500, 300, 300, 200);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::qWait(300);

    QTemporaryDir dir;
    const QImage shot = captureScreen(dir.filePath(QStringLiteral("screen.png")));
    ASSERT_FALSE(shot.isNull());
    const QRect inside = dialog.frameGeometry();
    for (const QPoint &at : {inside.center(), inside.topLeft() + QPoint(10, 10), inside.bottomRight() - QPoint(10, 10)}) {
        const QColor seen = shot.pixelColor(at);
        EXPECT_GT(seen.red(), 180) << at.x() << "," << at.y() << " " << seen.name().toStdString();
        EXPECT_LT(seen.green(), 60) << at.x() << "," << at.y() << " " << seen.name().toStdString();
    }
    // The main window around it is there too.
    const QColor around = shot.pixelColor(main.frameGeometry().topLeft() + QPoint(20, 20));
    EXPECT_GT(around.lightness(), 200) << around.name().toStdString();
}
