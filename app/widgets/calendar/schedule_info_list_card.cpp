/*
 * Stacks list items as rows on one rounded surface, once, in the card's constructor. Items are
 * moved into their rows, and the card keeps just the row pointers, in item order and without the
 * dividers, for rowCount() and row(). An item's kind decides what leads and ends its row: a tick
 * mark for multiSelect, or an icon and a chevron for the rest. A row reacts to the pointer only if
 * its item brought an onTap.
 */
#include "widgets/calendar/schedule_info_list_card.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace vexo {

namespace {

// The tick circle of a multi-select row.
class ScheduleTickMark : public QWidget
{
public:
    ScheduleTickMark(bool ticked, QWidget *parent) : QWidget(parent), m_ticked(ticked)
    {
        setFixedSize(16, 16);
        if (ticked) {
            auto *tick = new VexoIcon(QStringLiteral("assets/icons/vexo/check.svg"), this);
            // 12 px at an offset of 2 centres the tick in the 16 px circle.
            tick->setGeometry(2, 2, 12, 12);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VexoColors &c = vexo(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen((m_ticked ? c.actionAccent : c.borderStrong).toQColor(), 1));
        painter.setBrush((m_ticked ? c.actionAccent : c.backgroundSurface).toQColor());
        // A 1 px pen straddles the outline, so the inset of 0.5 keeps the stroke between 0 and 16,
        // within the fixed widget size.
        painter.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    }

private:
    bool m_ticked;
};

class ScheduleInfoListRow : public QWidget
{
public:
    // Just onTap is moved out of item before the body runs; the other fields are still whole and
    // are read below.
    ScheduleInfoListRow(ScheduleInfoListItem item, QWidget *parent) : QWidget(parent), m_onTap(std::move(item.onTap))
    {
        setObjectName(QStringLiteral("calendar-schedule-info-row"));
        setMinimumHeight(rounded(vexoGeometry(parent).minimumTarget()));
        auto *line = new QHBoxLayout(this); // owned by this
        line->setContentsMargins(12, 0, 12, 0);
        line->setSpacing(8);
        const bool multi = item.kind == ScheduleInfoListItemKind::multiSelect;
        if (multi) {
            line->addWidget(new ScheduleTickMark(item.ticked, this));
        } else {
            auto *icon = new VexoIcon(item.icon, this);
            icon->setFixedSize(16, 16);
            line->addWidget(icon);
        }
        auto *title = new VexoText(item.title,
                                   {.variant = VexoTextVariant::label,
                                    .tone = multi && item.ticked ? VexoTextTone::primary : VexoTextTone::secondary,
                                    .maxLines = 1,
                                    .ellipsis = true},
                                   this);
        title->setObjectName(QStringLiteral("calendar-schedule-info-title"));
        line->addWidget(title, 1);
        // An unset trailing adds no label; one that is set but empty still does.
        if (item.trailing) {
            auto *trailing = new VexoText(*item.trailing,
                                          {.variant = VexoTextVariant::label, .tone = VexoTextTone::tertiary, .maxLines = 1, .ellipsis = true},
                                          this);
            trailing->setObjectName(QStringLiteral("calendar-schedule-info-trailing"));
            line->addWidget(trailing);
        }
        if (!multi) {
            auto *chevron = new VexoIcon(QStringLiteral("assets/icons/vexo/chevron-right.svg"), this);
            chevron->setFixedSize(12, 12);
            line->addWidget(chevron);
        }
        // Without a handler the row lets mouse events through to what lies beneath it, so it shows
        // no hand cursor and the pointer does not reach mouseReleaseEvent().
        if (m_onTap)
            setCursor(Qt::PointingHandCursor);
        else
            setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The tap fires on release, and the position check lets a user cancel by dragging off the
        // row before letting go.
        if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

ScheduleInfoListCard::ScheduleInfoListCard(QList<ScheduleInfoListItem> items, QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this); // owned by this
    outer->setContentsMargins(0, 0, 0, 0);
    auto *surface = new VexoSurface({.padding = QMargins(), .radius = 12, .clip = true}, this);
    auto *rows = new QWidget(surface);
    auto *column = new QVBoxLayout(rows); // owned by rows
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (qsizetype i = 0; i < items.size(); ++i) {
        // A divider goes before each row but the first, so three rows get two.
        if (i > 0)
            column->addWidget(new VexoDivider(Qt::Horizontal, std::nullopt, rows));
        auto *row = new ScheduleInfoListRow(std::move(items[i]), rows);
        m_rows.append(row);
        column->addWidget(row);
    }
    surface->setChild(rows);
    outer->addWidget(surface);
}

} // namespace vexo
