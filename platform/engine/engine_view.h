#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace vexo::engine {

// The engine's view: the widget that fills a window's client area and holds the app's root
// widget. Reports the next drawn frame once the root widget has painted.
class EngineView : public QWidget
{
    Q_OBJECT

public:
    explicit EngineView(QWidget *parent = nullptr);

    // Takes ownership of root; a previous root is deleted.
    void setRoot(QWidget *root);
    [[nodiscard]] QWidget *root() const { return m_root; }

    // Called once, after the next frame of the root widget has been drawn.
    void onNextFrame(std::function<void()> callback);
    // Draws a frame now even while the window is hidden, so a pending callback fires.
    void forceRedraw();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void framePainted();

    QPointer<QWidget> m_root;
    std::vector<std::function<void()>> m_frameCallbacks;
    bool m_redrawQueued = false;
};

} // namespace vexo::engine
