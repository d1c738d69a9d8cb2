#pragma once

#include <QWidget>

#include <functional>
#include <memory>

namespace vexo::engine {

class ViewController;

// A top-level window that hosts one engine's view as its only content. Supports the window
// manager's prevent-close: while set, the close button only reports to the close listener.
class EngineWindow : public QWidget
{
    Q_OBJECT

public:
    explicit EngineWindow(QWidget *parent = nullptr);
    ~EngineWindow() override;

    void setController(std::unique_ptr<ViewController> controller);
    [[nodiscard]] ViewController *controller() const { return m_controller.get(); }
    // Ends the engine and its view; the window stays.
    void releaseController();
    // Makes the view the content that fills the window.
    void setChildContent(QWidget *content);

    void setPreventClose(bool prevent) { m_preventClose = prevent; }
    [[nodiscard]] bool preventsClose() const { return m_preventClose; }
    void setCloseListener(std::function<void()> listener) { m_closeListener = std::move(listener); }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    std::unique_ptr<ViewController> m_controller;
    bool m_preventClose = false;
    std::function<void()> m_closeListener;
};

} // namespace vexo::engine
