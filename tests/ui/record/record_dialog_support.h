/*
 * Lets a plain test drive dialogs that answer through coroutines: RecordDialogWindow gives them a
 * themed window to open in, and recordDialogRun starts a task and returns a handle that fills in
 * later. A test runs the dialog, calls settle(), finds and clicks a button, waits for done() and
 * then reads get().
 */
#pragma once

#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_toast.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace vexo::test {

// What a dialog task answered, once it has.
template<typename T> struct RecordDialogAnswer
{
    // Shared with the collecting coroutine, so an answer that comes after the handle is gone still
    // has a place to go.
    std::shared_ptr<std::optional<T>> value = std::make_shared<std::optional<T>>();
    [[nodiscard]] bool done() const { return value->has_value(); }
    // Call only once done() is true; an empty optional is not checked for.
    [[nodiscard]] const T &get() const { return **value; }
};

// Both parameters are taken by value, so the coroutine's own frame keeps them alive while it
// waits.
template<typename T> QCoro::Task<> recordDialogCollect(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out)
{
    *out = co_await std::move(task);
}

template<typename T> RecordDialogAnswer<T> recordDialogRun(QCoro::Task<T> task)
{
    RecordDialogAnswer<T> answer;
    // A QCoro task starts at once and goes on running after its Task object is destroyed, so the
    // local may be dropped here.
    QCoro::Task<> collecting = recordDialogCollect(std::move(task), answer.value);
    Q_UNUSED(collecting);
    return answer;
}

struct RecordDialogDone
{
};

// Gives a task without a result a value, since std::optional cannot hold void.
inline QCoro::Task<RecordDialogDone> recordDialogAsValue(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return RecordDialogDone{};
}

// A shown window in the light or dark style, where the recording dialogs open.
class RecordDialogWindow
{
public:
    explicit RecordDialogWindow(VexoBrightness brightness = VexoBrightness::light)
        : window(std::make_unique<QWidget>())
    {
        new VexoThemeScope(window.get(), VexoTheme::build(brightness, VexoThemeStyle::classic, nullptr));
        window->resize(1100, 760);
        window->show();
        QApplication::setActiveWindow(window.get());
    }

    static void settle()
    {
        // Handling one round of events can post more, hence several rounds. Deferred deletes are
        // sent explicitly because processEvents() alone leaves them waiting when no event loop is
        // running.
        for (int i = 0; i < 4; ++i) {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Lays widget (a page) over the whole window, shows it and lets it settle.
    void fill(QWidget *widget) const
    {
        auto *layout = new QVBoxLayout(window.get()); // owned by the window
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(widget);
        widget->show();
        settle();
    }

    // The open dialog routes, newest last.
    [[nodiscard]] QList<VexoDialogRoute *> routes() const
    {
        QList<VexoDialogRoute *> open;
        // A closed route can remain a child of the window until it is deleted, so it is filtered
        // out.
        for (VexoDialogRoute *route : window->findChildren<VexoDialogRoute *>(Qt::FindDirectChildrenOnly))
            if (!route->isClosed())
                open << route;
        return open;
    }
    [[nodiscard]] VexoDesktopDialogPanel *topPanel() const
    {
        const QList<VexoDialogRoute *> open = routes();
        return open.isEmpty() ? nullptr : open.last()->findChild<VexoDesktopDialogPanel *>();
    }
    template<typename W = VexoButton> [[nodiscard]] W *find(const QString &name) const
    {
        return window->findChild<W *>(name);
    }
    [[nodiscard]] QStringList toasts() const
    {
        QStringList texts;
        for (VexoToast *toast : window->findChildren<VexoToast *>())
            texts << toast->messageLabel()->text();
        return texts;
    }

    static void click(QWidget *widget)
    {
        // A failed assertion leaves only this function; the calling test goes on.
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }

    // Tests may reset this to play a closed window; after that only the static helpers may be
    // called.
    std::unique_ptr<QWidget> window;
};

} // namespace vexo::test
