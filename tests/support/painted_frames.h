#pragma once

// What a widget is asked to paint, and the window's pixels as the screen holds them against the
// window drawn afresh: a widget that paints its own background must leave the two identical.

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>
#include <QScreen>
#include <QWidget>

namespace vexo::test {

// Collects what a widget is asked to paint.
struct PaintedRegions : QObject
{
    explicit PaintedRegions(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
    QRegion painted;
};

// Runs what is posted, then draws what it left to draw onto the screen, as the next frame would.
inline void nextDetailFrame()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

inline QImage detailOnScreen(QWidget *window)
{
    return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

inline QImage detailDrawnAfresh(QWidget *window)
{
    return window->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace vexo::test
