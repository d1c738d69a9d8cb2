#pragma once

#include "widgets/base/vexo_common.h"

namespace vexo {

// The 36 px round jump-to-latest button over the message list.
class ChatScrollToBottomButton : public VexoPressable
{
    Q_OBJECT

public:
    ChatScrollToBottomButton(std::function<void()> onTap, QWidget *parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override { return { 36, 36 }; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace vexo
