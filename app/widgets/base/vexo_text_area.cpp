/*
 * Turns a small set of area options into the options of the base text field at construction;
 * everything after that is the base field's own behaviour.
 */
#include "widgets/base/vexo_text_area.h"

namespace vexo {

VexoTextField::Options VexoTextArea::fieldOptions(const AreaOptions &options)
{
    VexoTextField::Options o;
    o.label = options.label;
    o.hintText = options.hintText;
    o.size = VexoTextFieldSize::standard;
    o.shape = VexoTextFieldShape::standard;
    o.enabled = options.enabled;
    o.expands = options.expands;
    o.autofocus = false;
    if (options.expands) {
        o.minLines = std::nullopt;
        o.maxLines = std::nullopt;
    } else {
        // The base builds its multi-line editor from 2 rows up; 1 row gives its single-line one.
        o.minLines = options.rows;
        o.maxLines = options.rows;
    }
    return o;
}

VexoTextArea::VexoTextArea(AreaOptions options, QWidget *parent) : VexoTextField(fieldOptions(options), parent) {}

} // namespace vexo
