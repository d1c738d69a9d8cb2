#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vexo {

class VexoButton;
class VexoIconButton;
class VexoText;

// The inspector's header bar: title, optional save and edit buttons, and close. A button whose
// callback is absent shows disabled.
class CalendarInspectorChrome : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        QString title;
        bool showEdit = false;
        bool showSave = false;
        std::optional<QString> saveLabel;
        std::function<void()> onEdit;
        std::function<void()> onSave;
        std::function<void()> onClose;
    };

    CalendarInspectorChrome(Options options, QWidget *parent = nullptr);

    [[nodiscard]] VexoText *titleText() const { return m_title; }
    [[nodiscard]] VexoIconButton *closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Options m_options;
    VexoText *m_title = nullptr;
    VexoButton *m_save = nullptr;
    VexoButton *m_edit = nullptr;
    VexoIconButton *m_close = nullptr;
};

// What the inspector shows while no schedule is open: the calendar icon, a title and a hint.
class CalendarInspectorEmptyState : public QWidget
{
    Q_OBJECT

public:
    explicit CalendarInspectorEmptyState(QWidget *parent = nullptr);
};

} // namespace vexo
