#pragma once

#include "widgets/calendar/calendar_widget_support.h"

#include <QWidget>

#include <functional>

namespace vexo {

class VexoText;

// The value end of an option tile: the value in secondary text and a chevron. Named by the tile's
// key, it is the anchor the value's popover opens at.
class CalendarEntryOptionValue : public QWidget
{
    Q_OBJECT

public:
    CalendarEntryOptionValue(const QString &value, const QString &key, QWidget *parent = nullptr);

    [[nodiscard]] QString text() const;
    [[nodiscard]] VexoText *valueText() const { return m_text; }

private:
    VexoText *m_text;
};

// A picked value of the entry form: its label, and at the end the value. A click anywhere on the
// row, or Return or Space while it has the focus, picks, with the value end as the anchor.
class CalendarEntryOptionTile : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        QString label;
        QString value;
        QString key;
        std::function<void(QWidget *anchor)> onPressed;
    };

    explicit CalendarEntryOptionTile(Inputs inputs, QWidget *parent = nullptr);

    [[nodiscard]] CalendarEntryOptionValue *value() const { return m_value; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void press();

    std::function<void(QWidget *anchor)> m_onPressed;
    CalendarEntryOptionValue *m_value;
    bool m_pressed = false;
};

// A date of the entry form (a journey's departure): the label above the value, a chevron at the
// end; the tile carries the key and is the anchor of its picker.
class CalendarEntryDateTimeTile : public CalendarTapArea
{
    Q_OBJECT

public:
    struct Inputs
    {
        QString label;
        QString value;
        QString key;
        std::function<void(QWidget *anchor)> onPressed;
    };

    explicit CalendarEntryDateTimeTile(Inputs inputs, QWidget *parent = nullptr);

    [[nodiscard]] VexoText *valueText() const { return m_value; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<void(QWidget *anchor)> m_onPressed;
    VexoText *m_value;
};

} // namespace vexo
