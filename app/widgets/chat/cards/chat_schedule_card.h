#pragma once

#include "models/chat_schedule_card.h"

#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vexo {

class VexoButton;

// Carries out one row's proposed change; true when it was done. Never throws.
using ChatScheduleConfirm = std::function<QCoro::Task<bool>(ChatScheduleCardItem)>;

// A bordered list of proposed calendar changes with a confirm button per row (one button for a
// single row, none for a query). One confirmation at a time; a confirmed row shows as settled.
class ChatScheduleCard : public QWidget
{
    Q_OBJECT

public:
    ChatScheduleCard(ChatScheduleCardData data, ChatScheduleConfirm confirm, bool interactive,
                     QWidget *parent = nullptr);

    [[nodiscard]] bool isRowSettled(int row) const;
    [[nodiscard]] std::optional<int> busyRow() const { return m_busyRow; }
    // The action button of a row, if it has one.
    [[nodiscard]] VexoButton *actionButton(int row) const;
    void confirmRow(int row);

private:
    void rebuild();
    [[nodiscard]] QWidget *buildRow(int row, bool multi);
    [[nodiscard]] QWidget *buildActionButton(int row);
    [[nodiscard]] QString actionLabel(bool settled) const;
    void finishConfirm(int row, bool ok);

    ChatScheduleCardData m_data;
    ChatScheduleConfirm m_confirm;
    bool m_interactive;
    QSet<int> m_settled;
    std::optional<int> m_busyRow;
    QWidget *m_body = nullptr;
};

} // namespace vexo
