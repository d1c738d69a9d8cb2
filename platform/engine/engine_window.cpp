#include "platform/engine/engine_window.h"

#include "platform/engine/view_controller.h"

#include <QCloseEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace vexo::engine {

EngineWindow::EngineWindow(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

EngineWindow::~EngineWindow()
{
    releaseController();
}

void EngineWindow::setController(std::unique_ptr<ViewController> controller)
{
    releaseController();
    m_controller = std::move(controller);
}

void EngineWindow::releaseController()
{
    m_controller.reset();
}

void EngineWindow::setChildContent(QWidget *content)
{
    if (!content)
        return;
    layout()->addWidget(content);
    content->setFocus();
}

void EngineWindow::closeEvent(QCloseEvent *event)
{
    if (m_preventClose) {
        event->ignore();
        // Each held close is told in the log, so a close that changed nothing can be told apart
        // from one the window system never delivered.
        const QByteArray name = objectName().toUtf8();
        if (m_closeListener)
            qInfo("[Engine] %s: close asked; held for its close listener", name.constData());
        else
            qWarning("[Engine] %s: close asked while closing is held and nothing listens; the window stays", name.constData());
        QTimer::singleShot(0, this, [this] {
            // A copy: the listener may close the window, which can replace or drop the listener.
            if (const std::function<void()> listener = m_closeListener)
                listener();
        });
        return;
    }
    QWidget::closeEvent(event);
}

} // namespace vexo::engine
