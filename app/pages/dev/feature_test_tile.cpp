/*
 * Builds a card row from an icon, two stacked texts and a trailing slot that holds either a
 * chevron or a spinner. The constructor creates the child widgets once, and the setters change
 * them in place. A left-button release inside the card runs the stored action; any other release
 * goes on to the base surface.
 */
#include "pages/dev/feature_test_tile.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_text.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace vexo {

FeatureTestTile::FeatureTestTile(const QString &iconAsset, const QString &title, QWidget *parent)
    : VexoSurface({VexoSurfaceVariant::outline}, parent)
{
    auto *content = new QWidget(this);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *icon = new VexoIcon(iconAsset, content);
    icon->setFixedSize(20, 20);
    // The colour is also set directly below, so the accent is in place whether or not follow()
    // runs its callback at once.
    VexoThemeScope::follow(icon, [icon] { icon->setColor(vexo(icon).actionAccent); });
    icon->setColor(vexo(icon).actionAccent);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new VexoText(title, {VexoTextVariant::body, VexoTextTone::primary, VexoTextWeight::semibold}, content);
    texts->addWidget(m_title);
    m_subtitle = new VexoText(QString(), {VexoTextVariant::caption, VexoTextTone::secondary, VexoTextWeight::regular}, content);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    m_chevron = new VexoIcon(QStringLiteral("assets/icons/vexo/chevron-right.svg"), content);
    m_chevron->setFixedSize(16, 16);
    row->addWidget(m_chevron, 0, Qt::AlignVCenter);
    m_spinner = new VexoSpinner(content);
    m_spinner->setFixedSize(16, 16);
    m_spinner->hide();
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    setChild(content);
    setCursor(Qt::PointingHandCursor);
}

void FeatureTestTile::setTitle(const QString &title)
{
    m_title->setText(title);
}

QString FeatureTestTile::title() const
{
    return m_title->text();
}

void FeatureTestTile::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
}

QString FeatureTestTile::subtitle() const
{
    return m_subtitle->text();
}

void FeatureTestTile::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
}

// Chevron and spinner are both 16 px wide and swap visibility, so the row keeps its layout. The
// flag does not block taps.
void FeatureTestTile::setBusy(bool busy)
{
    m_busy = busy;
    m_spinner->setVisible(busy);
    m_chevron->setVisible(!busy);
}

void FeatureTestTile::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that took the press even when the pointer has left it, so
    // the position check lets a drag off the card cancel the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
        // Copied first: the action may replace it.
        const std::function<void()> tap = m_onTap;
        tap();
        return;
    }
    VexoSurface::mouseReleaseEvent(event);
}

} // namespace vexo
