#pragma once

#include "widgets/base/vexo_common.h"

namespace vexo {

// A text action inside a status banner: semibold label in the accent action colour, dimmed while
// hovered (0.88) and pressed (0.68).
class MeetingRecordBannerAction : public VexoPressable
{
    Q_OBJECT

public:
    MeetingRecordBannerAction(const QString &label, std::function<void()> onTap, QWidget *parent = nullptr);
    [[nodiscard]] const QString &label() const { return m_label; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] double stateOpacity() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void onPressableStateChanged() override;

private:
    [[nodiscard]] QFont labelFont() const;

    QString m_label;
};

} // namespace vexo
