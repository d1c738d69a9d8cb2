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

    [[nodiscard]] const QString &messageId() const { return m_messageId; }
    [[nodiscard]] bool isUnread() const { return m_unread; }
    [[nodiscard]] VexoText *titleText() const { return m_title; }
    [[nodiscard]] VexoText *timeText() const { return m_time; }

    // The icon for a message type: meeting, translation, system, else general.
    [[nodiscard]] static QString iconFor(const QString &type);

signals:
    void activated(const QString &messageId);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_messageId;
    bool m_unread = false;
    VexoText *m_title = nullptr;
    VexoText *m_time = nullptr;
};

} // namespace vexo
