#pragma once

#include "generated/l10n.h"
#include "models/message_center_item.h"
#include "services/message_center/message_center_time_text.h"
#include "widgets/base/vexo_virtual_list.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QHash>

#include <optional>
#include <vector>

namespace vexo {

// The message center's column: day headings and message rows painted in one viewport, so a list
// of thousands costs what a screenful costs. A change of the messages keeps every row it already
// has (measured, in place); only new, gone or restyled rows are touched. Hover, a row the keyboard
// is on (Up, Down, Home, End; Enter or Space opens it), which is what assistive technology reads.
// Headings and times are written at paint time in the window's language. UI thread.
class MessageCenterList : public VexoVirtualList
{
    Q_OBJECT

public:
    explicit MessageCenterList(QWidget *parent = nullptr);
    ~MessageCenterList() override;

    // Brings the rows in line with the messages (newest first); now groups them by day.
    void setItems(const QList<MessageCenterItem> &items, const QDateTime &now);
    // The messages' ids in the order shown.
    [[nodiscard]] QStringList messageIds() const;
    // The headings' texts in the order shown.
    [[nodiscard]] QStringList sectionTexts() const;
    [[nodiscard]] const MessageCenterItem *item(const QString &messageId) const;
    // The time a message's row shows; empty for no such row.
    [[nodiscard]] QString timeText(const QString &messageId);
    // A message's row in viewport coordinates; none for no such row.
    [[nodiscard]] std::optional<QRect> messageRect(const QString &messageId);
    // Rows measured since the list was built: a change measures only the rows it touched.
    [[nodiscard]] int rowsMeasured() const { return m_rowsMeasured; }
    // The message the keyboard is on; empty before it moved.
    [[nodiscard]] QString focusedMessage() const;

signals:
    void activated(const QString &messageId);

protected:
    [[nodiscard]] int rowCount() const override { return int(m_rows.size()); }
    [[nodiscard]] int measureRow(int row, int width) override;
    void paintRow(QPainter &p, int row, const QRect &rect) override;
    [[nodiscard]] QString rowKey(int row) const override;
    [[nodiscard]] int rowOfKey(const QString &key) const override;

    bool viewportEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    struct Row
    {
        bool section = false;
        MessageCenterDayGroup group = MessageCenterDayGroup::earlier;
        MessageCenterItem item;
        std::optional<QDateTime> created;
        QString key; // "s:" + group, or the message id
    };
    struct Style
    {
        QFont titleUnread;
        QFont titleRead;
        QFont time;
        QFont body;
        QFont section;
        double titleLine = 22;
        double timeLine = 18;
        double bodyLine = 18;
        double sectionLine = 18;
        QColor titleUnreadColor;
        QColor titleReadColor;
        QColor timeColor;
        QColor bodyColor;
        QColor sectionColor;
        QColor hoverFill;
        QColor unreadDot;
        QColor markUnreadFill;
        QColor markReadFill;
        QColor markUnreadIcon;
        QColor markReadIcon;
        QColor focusRing;
        double sectionSide = 4;
        double sectionBottom = 6;
    };

    void takeStyle();
    void takeTexts();
    [[nodiscard]] bool looksSame(const Row &a, const Row &b) const;
    [[nodiscard]] QString sectionText(MessageCenterDayGroup group) const;
    [[nodiscard]] const QString &timeTextOf(int row);
    void paintSection(QPainter &p, int row, const QRect &rect);
    void paintMessage(QPainter &p, int row, const QRect &rect);
    [[nodiscard]] int messageRowAt(QPoint viewportPos);
    void setHovered(int row);
    // Moves the keyboard to the message row nearest row in direction step (clamped).
    void focusRow(int row, int step);
    void updateRow(int row);
    void announce(int row);

    std::vector<Row> m_rows;
    QHash<QString, int> m_rowOfKey;
    Style m_style;
    S m_texts;
    QString m_localeName;
    QDateTime m_now;
    // Times are kept per message while the minute and the language stay.
    QHash<QString, QString> m_times;
    qint64 m_timesMinute = -1;
    int m_rowsMeasured = 0;
    int m_hovered = -1;
    int m_pressed = -1;
    int m_focusRow = -1;
    bool m_focusShown = false;
};

} // namespace vexo
