#pragma once

#include "theme/vexo_theme_scope.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace vexo::test {

// A shown, themed window of a fixed size for overlay tests.
class OverlayWindowTest : public ::testing::Test
{
protected:
    explicit OverlayWindowTest(QSize size = {800, 600},
                               VexoThemeStyle style = VexoThemeStyle::classic,
                               VexoBrightness brightness = VexoBrightness::light)
    {
        scope = new VexoThemeScope(&window, VexoTheme::build(brightness, style, nullptr)); // owned by window
        window.resize(size);
        window.show();
        QApplication::setActiveWindow(&window);
        settle();
    }

    static void settle()
    {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    // A click where the user would click: the widget the window finds at that point gets it.
    void clickAt(QPoint windowPos)
    {
        QWidget *target = window.childAt(windowPos);
        if (!target)
            target = &window;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&window, windowPos));
    }
    static void click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    static QPoint centreIn(QWidget *w, QWidget *window) { return w->mapTo(window, w->rect().center()); }

    // Saves the window into $VEXO_SHOT_DIR (when set) for a look by eye.
    void shoot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("VEXO_SHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        settle();
        window.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    QWidget window;
    VexoThemeScope *scope = nullptr;
};

} // namespace vexo::test
