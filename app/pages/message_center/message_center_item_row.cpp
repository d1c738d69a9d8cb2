#include "pages/message_center/message_center_item_row.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace vexo {

namespace {

constexpr int kDotColumn = 14;
constexpr int kIconCircle = 32;

// The type icon on a soft circle.
class TypeMark : public QWidget
{
public:
    TypeMark(const QString &asset, bool unread, QWidget *parent) : QWidget(parent), m_unread(unread)
    {
        setFixedSize(kIconCircle, kIconCircle);
        auto *icon = new VexoIcon(asset, this);
        icon->setSize(16);
        const QSize s = icon->sizeHint();
        icon->setGeometry((kIconCircle - s.width()) / 2, (kIconCircle - s.height()) / 2, s.width(), s.height());
        auto tint = [this, icon] { icon->setColor(m_unread ? vexo(this).borderFocus : vexo(this).textTertiary); };
        tint();
        VexoThemeScope::follow(this, [this, tint] {
            tint();
            update();
        });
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
    bool m_unread;
};

} // namespace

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

MessageCenterItemRow::MessageCenterItemRow(const MessageCenterItem &item, const QString &timeText, bool compact,
                                           QWidget *parent)
    : VexoPressable(parent), m_messageId(item.messageId), m_unread(!item.isRead())
{
    setObjectName(QStringLiteral("messageCenterItemRow"));
    setOnTap([this] { emit activated(m_messageId); });
    setFocusPolicy(Qt::StrongFocus); // a click focuses the row too, unlike the kit's tab-only default
    setSemanticLabel(item.title);
    if (item.body)
        setAccessibleDescription(*item.body);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kDotColumn, compact ? 10 : 14, compact ? 12 : 16, compact ? 10 : 14);
    row->setSpacing(12);
    row->addWidget(new TypeMark(iconFor(item.type), m_unread, this), 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(compact ? 2 : 4);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    m_title = new VexoText(item.title, {.variant = compact ? VexoTextVariant::label : VexoTextVariant::body,
                                        .tone = m_unread ? VexoTextTone::primary : VexoTextTone::secondary,
                                        .weight = m_unread ? VexoTextWeight::semibold : VexoTextWeight::medium,
                                        .maxLines = 1,
                                        .ellipsis = true},
                           this);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    head->addWidget(m_title, 1);
    m_time = new VexoText(timeText, {.variant = VexoTextVariant::caption, .tone = VexoTextTone::meta}, this);
    head->addWidget(m_time, 0, Qt::AlignRight | Qt::AlignVCenter);
    column->addLayout(head);
    const QString bodyText = item.body.value_or(item.relatedTitle.value_or(QString()));
    if (!bodyText.isEmpty()) {
        auto *body = new VexoText(bodyText, {.variant = VexoTextVariant::caption,
                                             .tone = VexoTextTone::tertiary,
                                             .maxLines = 1,
                                             .ellipsis = true},
                                  this);
        body->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        column->addWidget(body);
    }
    row->addLayout(column, 1);
    VexoThemeScope::follow(this, [this] { update(); });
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
    if (m_unread) {
        p.setPen(Qt::NoPen);
        p.setBrush(c.statusDanger.toQColor());
        const double top = layout()->contentsMargins().top() + kIconCircle / 2.0;
        p.drawEllipse(QPointF(kDotColumn / 2.0 + 1, top), 3.5, 3.5);
    }
}

} // namespace vexo
