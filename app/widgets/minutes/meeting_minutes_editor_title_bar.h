#pragma once

#include <QWidget>

#include <functional>

namespace vexo {

class VexoButton;
class VexoIconButton;

// The title bar of the minutes editors: the title on one line, the save button (busy while
// saving) and the close button; both act only while the bar is interactive and not saving.
class MeetingMinutesEditorTitleBar : public QWidget
{
    Q_OBJECT

public:
    MeetingMinutesEditorTitleBar(const QString &title, std::function<void()> onSave, std::function<void()> onClose, QWidget *parent);

    void setState(bool interactive, bool saving);

private:
    std::function<void()> m_onSave;
    std::function<void()> m_onClose;
    VexoButton *m_save = nullptr;
    VexoIconButton *m_exit = nullptr;
};

} // namespace vexo
