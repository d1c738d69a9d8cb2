#pragma once

#include <QWidget>

namespace vexo {

class VexoText;

// One row of the calendar's display preferences: title over description on the start side, the
// control on the end side, an optional divider below.
class CalendarPreferenceRow : public QWidget
{
    Q_OBJECT

public:
    // The row owns control.
    CalendarPreferenceRow(const QString &title, const QString &description, QWidget *control, bool dividerBelow,
                          QWidget *parent = nullptr);

    [[nodiscard]] VexoText *titleText() const { return m_title; }
    [[nodiscard]] VexoText *descriptionText() const { return m_description; }
    [[nodiscard]] QWidget *control() const { return m_control; }
    [[nodiscard]] bool hasDivider() const { return m_divider != nullptr; }

private:
    VexoText *m_title = nullptr;
    VexoText *m_description = nullptr;
    QWidget *m_control = nullptr;
    QWidget *m_divider = nullptr;
};

} // namespace vexo
