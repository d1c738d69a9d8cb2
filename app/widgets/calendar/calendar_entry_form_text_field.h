#pragma once

#include "widgets/base/vexo_text_field.h"

#include <functional>

namespace vexo {

class VexoCaret;

// A text value of the entry form: no label of its own, the label goes into the hint ("Enter …").
// The form keeps the value; the field shows it and reports every edit. UI thread only.
class CalendarEntryFormTextField : public VexoTextField
{
    Q_OBJECT

public:
    struct Inputs
    {
        QString label;
        QString text;
        int maxLines = 1;
        // Flight and train numbers, gates: the keyboard offers capitals.
        bool capitals = false;
        std::function<void(const QString &)> onChanged;
    };

    explicit CalendarEntryFormTextField(Inputs inputs, QWidget *parent = nullptr);

    [[nodiscard]] const QString &label() const { return m_label; }
    // The caret drawn 1.1 times the font size high; the editor's own is zero wide.
    [[nodiscard]] VexoCaret *caret() const { return m_caret; }

private:
    QString m_label;
    VexoCaret *m_caret = nullptr;
};

} // namespace vexo
