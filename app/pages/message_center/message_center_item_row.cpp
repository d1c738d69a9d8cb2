/*
 * Shows one message as a pressable row of child widgets, with the hover fill and the unread dot
 * painted behind them by the row itself. The stored message is the shared state: applyItem pushes
 * it into the icon and the texts, while paintEvent reads it directly. A new message goes through
 * setItem, which refreshes the children only when looksSame finds a visible difference. The static
 * helpers for icon, body line and comparison hold no state, and the painted list uses them too, so
 * a change there alters both looks.
 */
#include "pages/message_center/message_center_item_row.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace vexo {

namespace {

// Serves both as the layout's left margin and as the strip the unread dot is centred in, so the
// two move together.
constexpr int kDotColumn = 14;
constexpr int kIconCircle = 32;

} // namespace

// The type icon on a soft circle.
class MessageCenterItemRow::TypeMark : public QWidget
{
public:
    explicit TypeMark(QWidget *parent) : QWidget(parent), m_icon(new VexoIcon(QString(), this))
    {
        setFixedSize(kIconCircle, kIconCircle);
        m_icon->setSize(16);
        // The icon keeps the colour it was last given, so a theme change has to tint it again as
        // well as repaint the circle.
        VexoThemeScope::follow(this, [this] {
            tint();
            update();
        });
    }

    void set(const QString &asset, bool unread)
    {
        m_unread = unread;
        m_icon->setAsset(asset);
        // The hint is read after the asset is set, and the icon is centred by hand because no
        // layout manages it: a 16 by 16 hint lands at (8, 8) in the circle of 32.
        const QSize s = m_icon->sizeHint();
        m_icon->setGeometry((kIconCircle - s.width()) / 2, (kIconCircle - s.height()) / 2, s.width(), s.height());
        tint();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush((m_unread ? vexo(this).actionAccentMist : vexo(this).backgroundMark).toQColor());
        p.drawEllipse(QRectF(rect()));
    }

private:
    void tint() { m_icon->setColor(m_unread ? vexo(this).borderFocus : vexo(this).textTertiary); }

    VexoIcon *m_icon;
    bool m_unread = false;
};

// Case and outer spaces are ignored, so " Meeting " still gets the waveform; an empty or unknown
// type falls through to the bell.
QString MessageCenterItemRow::iconFor(const QString &type)
{
    const QString t = type.trimmed().toLower();
    if (t == QLatin1String("meeting"))
        return VexoIcons::assetPath(QStringLiteral("nav-waveform"));
    if (t == QLatin1String("translation"))
        return VexoIcons::assetPath(QStringLiteral("live-translate"));
    if (t == QLatin1String("system"))
        return VexoIcons::assetPath(QStringLiteral("info"));
    return VexoIcons::assetPath(QStringLiteral("bell"));
}

// The related title stands in only when the body is absent. A body that is present but empty wins
// and gives an empty line.
QString MessageCenterItemRow::bodyLine(const MessageCenterItem &item)
{
    return item.body.value_or(item.relatedTitle.value_or(QString()));
}

// Types are compared by the icon they lead to, so "system" and "System" count as alike, and so do
// two unknown types.
bool MessageCenterItemRow::looksSame(const MessageCenterItem &a, const MessageCenterItem &b)
{
    return a.messageId == b.messageId && a.isRead() == b.isRead() && a.title == b.title && a.body == b.body &&
           a.relatedTitle == b.relatedTitle && iconFor(a.type) == iconFor(b.type);
}

MessageCenterItemRow::MessageCenterItemRow(const MessageCenterItem &item, const QString &timeText, bool compact,
                                           QWidget *parent)
    : VexoPressable(parent), m_item(item), m_compact(compact)
{
    setObjectName(QStringLiteral("messageCenterItemRow"));
    // The id is read at the moment of the tap, so a row that was given another message reports the
    // new one.
    setOnTap([this] { emit activated(m_item.messageId); });
    setFocusPolicy(Qt::StrongFocus); // a click focuses the row too, unlike the kit's tab-only default

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kDotColumn, compact ? 10 : 14, compact ? 12 : 16, compact ? 10 : 14);
    row->setSpacing(12);
    m_mark = new TypeMark(this);
    row->addWidget(m_mark, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(compact ? 2 : 4);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    m_title = new VexoText(QString(), {}, this);
    // Ignoring the width hint lets a long title shrink and end in an ellipsis instead of widening
    // the row; the time beside it keeps its own width.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    head->addWidget(m_title, 1);
    m_time = new VexoText(timeText, {.variant = VexoTextVariant::caption, .tone = VexoTextTone::meta}, this);
    head->addWidget(m_time, 0, Qt::AlignRight | Qt::AlignVCenter);
    column->addLayout(head);
    m_body = new VexoText(QString(), {.variant = VexoTextVariant::caption,
                                      .tone = VexoTextTone::tertiary,
                                      .maxLines = 1,
                                      .ellipsis = true},
                          this);
    m_body->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(m_body);
    row->addLayout(column, 1);
    // Needs the mark, title and body to exist already, since it writes to all three.
    applyItem();
    VexoThemeScope::follow(this, [this] { update(); });
}

void MessageCenterItemRow::setItem(const MessageCenterItem &item)
{
    const bool same = looksSame(m_item, item);
    // Stored even when nothing visible changed, so that item() also returns the fields looksSame
    // leaves out. The comparison has to come first, while the old message is still held.
    m_item = item;
    if (!same)
        applyItem();
}

void MessageCenterItemRow::setTimeText(const QString &text)
{
    if (m_time->text() != text)
        m_time->setText(text);
}

void MessageCenterItemRow::applyItem()
{
    const bool unread = !m_item.isRead();
    setSemanticLabel(m_item.title);
    setAccessibleDescription(m_item.body.value_or(QString()));
    m_mark->set(iconFor(m_item.type), unread);
    m_title->setOptions({.variant = m_compact ? VexoTextVariant::label : VexoTextVariant::body,
                         .tone = unread ? VexoTextTone::primary : VexoTextTone::secondary,
                         .weight = unread ? VexoTextWeight::semibold : VexoTextWeight::medium,
                         .maxLines = 1,
                         .ellipsis = true});
    m_title->setText(m_item.title);
    const QString body = bodyLine(m_item);
    m_body->setText(body);
    // A hidden label takes no room in the column, so a message without a body line gets a shorter
    // row.
    m_body->setVisible(!body.isEmpty());
    // The unread dot belongs to the row's own painting, which the child widgets' updates do not
    // cover.
    update();
}

void MessageCenterItemRow::paintEvent(QPaintEvent *)
{
    const VexoColors &c = vexo(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hovered() || hasFocus()) {
        p.setPen(Qt::NoPen);
        p.setBrush(c.backgroundInactive.toQColor());
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 1, -2, -1), 10, 10);
    }
    if (!m_item.isRead()) {
        p.setPen(Qt::NoPen);
        p.setBrush(c.statusDanger.toQColor());
        // The mark is aligned to the top, so the dot is measured from the top margin and not from
        // the row's middle: 14 + 16 = 30 in the full look, 10 + 16 = 26 in the compact one.
        const double top = layout()->contentsMargins().top() + kIconCircle / 2.0;
        // In the start margin, which the layout puts on the right in right-to-left.
        const double x = kDotColumn / 2.0 + 1;
        // The centre lies 8 from the start edge, so a dot of radius 3.5 spans 4.5 to 11.5, inside
        // the 14 wide margin. In a right-to-left row 300 wide the centre is at 292.
        p.drawEllipse(QPointF(layoutDirection() == Qt::RightToLeft ? width() - x : x, top), 3.5, 3.5);
    }
}

} // namespace vexo
