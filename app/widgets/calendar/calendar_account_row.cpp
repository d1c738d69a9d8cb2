/*
 * Lays out one settings row from its options and shows press, hover and disabled states as
 * opacity. The constructor does the building in one pass: texts, then the optional parts, then the
 * tap handling. The action and status texts are created on demand, so their getters return null
 * when the option was blank. Later state changes arrive in onPressableStateChanged(), which reads
 * m_options.enabled again but leaves the layout alone.
 */
#include "widgets/calendar/calendar_account_row.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_icon.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vexo {

CalendarAccountRow::CalendarAccountRow(Options options, QWidget *parent) : VexoPressable(parent), m_options(std::move(options))
{
    const auto space = vexoSpace(parent ? parent : this);
    setMinimumHeight(rounded(vexoGeometry(parent ? parent : this).minimumTarget()) + 16);
    auto *row = new QHBoxLayout(this); // owned by this
    const int inset = rounded(space.insetCard());
    row->setContentsMargins(inset, rounded(space.stackRelated()), inset, rounded(space.stackRelated()));
    row->setSpacing(rounded(space.groupDefault()));
    auto *icon = new VexoIcon(m_options.iconAsset);
    icon->setParent(this);
    icon->setFixedSize(24, 24);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout(); // owned by row
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    m_title = new VexoText(m_options.title,
                           {.variant = VexoTextVariant::body,
                            .tone = m_options.error ? VexoTextTone::danger : VexoTextTone::primary,
                            .weight = VexoTextWeight::semibold},
                           this);
    m_description = new VexoText(m_options.description, {.variant = VexoTextVariant::caption, .tone = VexoTextTone::meta}, this);
    m_description->setWordWrap(true);
    texts->addWidget(m_title);
    texts->addWidget(m_description);
    row->addLayout(texts, 1);
    // A label of nothing but spaces makes no action text, whereas the status below is tested
    // untrimmed.
    if (!m_options.actionLabel.trimmed().isEmpty()) {
        m_action = new VexoText(m_options.actionLabel,
                                {.variant = VexoTextVariant::caption, .tone = m_options.actionTone, .weight = VexoTextWeight::medium},
                                this);
        row->addWidget(m_action, 0, Qt::AlignVCenter);
    }
    if (!m_options.statusText.isEmpty()) {
        m_status = new VexoText(m_options.statusText, {.variant = VexoTextVariant::caption, .tone = VexoTextTone::meta}, this);
        row->addWidget(m_status, 0, Qt::AlignVCenter);
    }
    if (m_options.chevron) {
        auto *chevron = new VexoIcon(QStringLiteral("assets/icons/vexo/chevron-right.svg"));
        chevron->setParent(this);
        chevron->setFixedSize(12, 12);
        row->addWidget(chevron, 0, Qt::AlignVCenter);
    }
    // Without a callback the row takes no tap and no hand cursor, and its spoken label is the
    // title alone. With one, the action label is preferred to the status: "Work" with "Connect"
    // and "Synced" is read as "Work · Connect".
    if (m_options.onPressed) {
        setOnTap(m_options.onPressed);
        setCursor(Qt::PointingHandCursor);
        const QString tail = !m_options.actionLabel.isEmpty() ? m_options.actionLabel : m_options.statusText;
        setSemanticLabel(tail.isEmpty() ? m_options.title : m_options.title + QStringLiteral(" · ") + tail);
    } else {
        setSemanticLabel(m_options.title);
    }
    setEnabledFlag(m_options.enabled);
    // Called directly so that a row built disabled has its dimmed opacity from the first paint.
    onPressableStateChanged();
}

void CalendarAccountRow::onPressableStateChanged()
{
    // The order decides overlaps: disabled beats pressed, and pressed beats hovered, so a row held
    // under the pointer gets 0.68 and not 0.88.
    double opacity = 1.0;
    if (!m_options.enabled)
        opacity = 0.42;
    else if (pressed())
        opacity = 0.68;
    else if (hovered())
        opacity = 0.88;
    setDrawOpacity(opacity);
    update();
}

} // namespace vexo
