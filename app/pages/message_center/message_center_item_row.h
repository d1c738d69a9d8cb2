#pragma once

#include "models/message_center_item.h"
#include "widgets/base/vexo_common.h"

namespace vexo {

class VexoText;

// One message: unread mark, type icon, title with its time, and up to two lines of body. The
// panel uses the compact look. Activated by click, Return or Space.
class MessageCenterItemRow : public VexoPressable
{
    Q_OBJECT

public:
    MessageCenterItemRow(const MessageCenterItem &item, const QString &timeText, bool compact,
                         QWidget *parent = nullptr);

    [[nodiscard]] const QString &messageId() const { return m_item.messageId; }
    [[nodiscard]] const MessageCenterItem &item() const { return m_item; }
    [[nodiscard]] bool isUnread() const { return !m_item.isRead(); }
    [[nodiscard]] VexoText *titleText() const { return m_title; }
    [[nodiscard]] VexoText *timeText() const { return m_time; }

    // Shows the message's new state in this row; a message that looks the same touches nothing.
    void setItem(const MessageCenterItem &item);
    void setTimeText(const QString &text);

    // Whether two states of a message are drawn alike (the time aside, which the caller writes).
    [[nodiscard]] static bool looksSame(const MessageCenterItem &a, const MessageCenterItem &b);
    // The line under the title: the body, else the related item's title.
    [[nodiscard]] static QString bodyLine(const MessageCenterItem &item);
    // The icon for a message type: meeting, translation, system, else general.
    [[nodiscard]] static QString iconFor(const QString &type);

signals:
    void activated(const QString &messageId);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    class TypeMark;
    void applyItem();

    MessageCenterItem m_item;
    bool m_compact = false;
    TypeMark *m_mark = nullptr;
    VexoText *m_title = nullptr;
    VexoText *m_time = nullptr;
    VexoText *m_body = nullptr;
};

} // namespace vexo
