/*
 * Builds a text field for one form value. The label and line count become the base field's options
 * before the base is constructed, and the constructor body then fills in text, keyboard hints,
 * edit callback and caret.
 */
#include "widgets/calendar/calendar_entry_form_text_field.h"

#include "widgets/base/vexo_caret.h"
#include "widgets/base/window_texts.h"

namespace vexo {

namespace {

VexoTextField::Options formFieldOptions(const S &s, const CalendarEntryFormTextField::Inputs &inputs)
{
    VexoTextField::Options options;
    options.hintText = s.calendarPleaseEnter(inputs.label);
    options.maxLines = inputs.maxLines;
    // With 3 lines the field is 3 high from the start; a one-line field keeps the default minimum.
    if (inputs.maxLines > 1)
        options.minLines = inputs.maxLines;
    return options;
}

} // namespace

CalendarEntryFormTextField::CalendarEntryFormTextField(Inputs inputs, QWidget *parent)
    : VexoTextField(formFieldOptions(windowTexts(parent ? parent : this), inputs), parent), m_label(inputs.label)
{
    setAccessibleName(inputs.label);
    setText(inputs.text);
    if (inputs.capitals)
        editor()->setInputMethodHints(editor()->inputMethodHints() | Qt::ImhUppercaseOnly);
    // Set after the initial text, so filling the field does not reach this callback.
    setOnChanged(std::move(inputs.onChanged));
    m_caret = new VexoCaret(editor()); // owned by the editor
}

} // namespace vexo
