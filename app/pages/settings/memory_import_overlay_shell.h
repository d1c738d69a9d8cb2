#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <memory>

namespace vexo {

class VexoDesktopDialogPanel;
class VexoShadowPainter;

// The layer a memory import dialog stands on over the whole settings page: the theme's scrim,
// faded in over 200 ms, with the dialog centred inside the page gutter. A layer with a dismiss
// action closes on Escape and on a tap beside the dialog; without one only the dialog's own
// buttons close it. The layer fills its parent. UI thread only.
class MemoryImportOverlayShell : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kFadeMs = 200;

    MemoryImportOverlayShell(VexoDesktopDialogPanel *panel, std::function<void()> onDismiss, QWidget *parent = nullptr);
    ~MemoryImportOverlayShell() override;

    [[nodiscard]] VexoDesktopDialogPanel *panel() const { return m_panel; }
    // 0 when first shown, 1 once the fade is over.
    [[nodiscard]] double fadeProgress() const { return m_fadeProgress; }
    [[nodiscard]] int fadeDuration() const { return m_fade.duration(); }
    // Follows another dialog on a scrim already up: only the dialog fades in.
    void keepScrimShown() { m_scrimShown = true; }
    // The layer itself takes the keyboard when shown, not the dialog's first button: a wait whose
    // only button leaves the job must not end on a stray Enter.
    void setHoldsFocus(bool holds) { m_holdsFocus = holds; }
    [[nodiscard]] bool holdsFocus() const { return m_holdsFocus; }

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void relayout();
    void dismiss();

    QPointer<VexoDesktopDialogPanel> m_panel;
    std::function<void()> m_onDismiss;
    QVariantAnimation m_fade;
    double m_fadeProgress = 0;
    bool m_faded = false;
    bool m_scrimShown = false;
    bool m_holdsFocus = false;
    std::unique_ptr<VexoShadowPainter> m_shadows;
};

// Wraps a memory import dialog for the settings page's overlay. The layer owns the panel; the
// context holds the layer, hidden, until the page adopts it.
[[nodiscard]] MemoryImportOverlayShell *buildMemoryImportOverlayShell(VexoDesktopDialogPanel *panel, QWidget *context,
                                                                      std::function<void()> onDismiss = {});

} // namespace vexo
