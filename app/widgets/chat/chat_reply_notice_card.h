#pragma once

#include <QWidget>

#include <functional>
#include <optional>

namespace vexo {

// The card inside a reply that broke off (with a retry) or that ran out of quota (with a way to
// resolve it). The button shows only when its action is given.
class ChatReplyNoticeCard : public QWidget
{
    Q_OBJECT

public:
    enum class Kind
    {
        failure,
        quota
    };

    // detail: a plain line under the message (never Markdown), when the failure carries one.
    ChatReplyNoticeCard(
        Kind kind, std::function<void()> onAction, std::optional<QString> detail, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace vexo
