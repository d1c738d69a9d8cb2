#pragma once

#include <QWidget>

namespace vexo {

// The line height of a schedule's running text (notes, a meeting's preparation), in font sizes.
inline constexpr double kScheduleTextLineHeight = 1.55;

// A titled text block of the schedule detail (the notes): a section label, then the body. A body
// that is blank once trimmed shows nothing and takes no room.
class ScheduleTextCard : public QWidget
{
    Q_OBJECT

public:
    ScheduleTextCard(const QString &title, const QString &body, QWidget *parent = nullptr);
};

} // namespace vexo
