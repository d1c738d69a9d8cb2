#include "pages/settings/memory_import_overlay_shell.h"

#include "common/guarded_call.h"
#include "theme/vexo_shadow_painter.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_dialog.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace vexo {

MemoryImportOverlayShell::MemoryImportOverlayShell(VexoDesktopDialogPanel *panel, std::function<void()> onDismiss,
                                                   QWidget *parent)
    : QWidget(parent), m_panel(panel), m_onDismiss(std::move(onDismiss)),
      m_shadows(std::make_unique<VexoShadowPainter>())
{
    setObjectName(QStringLiteral("memoryImportOverlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    // Holds the keyboard itself where the dialog has nothing to focus, so Escape still reaches it.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("dialog"));
    panel->setParent(this);
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    m_fade.setDuration(kFadeMs);
    m_fade.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_fadeProgress = value.toDouble();
        if (m_panel)
            if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_panel->graphicsEffect()))
                effect->setOpacity(m_fadeProgress);
        update();
    });
    connect(&m_fade, &QVariantAnimation::finished, this, [this] {
        m_fadeProgress = 1;
        // Drawn straight again once opaque: an effect would render the dialog off screen on every frame.
        if (m_panel)
            m_panel->setGraphicsEffect(nullptr);
        update();
    });
    VexoThemeScope::follow(this, [this] { update(); });
}

MemoryImportOverlayShell::~MemoryImportOverlayShell() = default;

void MemoryImportOverlayShell::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    relayout();
    if (m_faded)
        return;
    m_faded = true;
    if (m_panel) {
        auto *effect = new QGraphicsOpacityEffect(m_panel); // owned by the panel
        effect->setOpacity(0);
        m_panel->setGraphicsEffect(effect);
    }
    m_fade.start();
}

bool MemoryImportOverlayShell::event(QEvent *event)
{
    // The dialog's size hint changed (a banner, a longer text): centre it again at its new size.
    if (event->type() == QEvent::LayoutRequest)
        relayout();
    return QWidget::event(event);
}

void MemoryImportOverlayShell::resizeEvent(QResizeEvent *) { relayout(); }

void MemoryImportOverlayShell::relayout()
{
    if (!m_panel)
        return;
    const int gutter = rounded(vexoSpace(this).pageGutter());
    const QRect area = rect().adjusted(gutter, gutter, -gutter, -gutter);
    const VexoDialogPanelLayout tier = resolveVexoDialogPanelLayout(m_panel->tierWidth());
    m_panel->setAvailableHeight(area.height());
    const QRect before = m_panel->geometry();
    centreVexoOverlayContent(m_panel, area,
                             QSize(rounded(tier.width), m_panel->fitsWindow() ? QWIDGETSIZE_MAX : rounded(tier.maxHeight)));
    if (m_panel->geometry() != before)
        update();
}

void MemoryImportOverlayShell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setOpacity(m_scrimShown ? 1.0 : m_fadeProgress);
    p.fillRect(rect(), vexo(this).backgroundScrim.toQColor());
    p.setOpacity(m_fadeProgress);
    if (m_panel)
        m_shadows->paint(p, QRectF(m_panel->geometry()), vexoShape(this).overlayDialog(), vexoEffects(this).floating);
}

void MemoryImportOverlayShell::mousePressEvent(QMouseEvent *event)
{
    event->accept(); // the page underneath takes no taps while the layer is up
    if (!m_panel || !m_panel->geometry().contains(event->position().toPoint()))
        dismiss();
}

void MemoryImportOverlayShell::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MemoryImportOverlayShell::dismiss()
{
    if (m_onDismiss)
        runGuarded("[MemoryImport]", "overlay dismiss", [this] { m_onDismiss(); });
}

MemoryImportOverlayShell *buildMemoryImportOverlayShell(VexoDesktopDialogPanel *panel, QWidget *context,
                                                        std::function<void()> onDismiss)
{
    // Held by the context, hidden, until the settings page adopts it; it goes with the context otherwise.
    auto *shell = new MemoryImportOverlayShell(panel, std::move(onDismiss), context);
    shell->hide();
    return shell;
}

} // namespace vexo
