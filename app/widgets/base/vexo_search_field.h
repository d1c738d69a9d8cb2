#pragma once

#include "widgets/base/vexo_text_field.h"

namespace vexo {

// A single-line field led by the search icon.
class VexoSearchField : public VexoTextField
{
    Q_OBJECT

public:
    VexoSearchField(const QString &hintText, VexoTextFieldSize size = VexoTextFieldSize::standard,
                    VexoTextFieldShape shape = VexoTextFieldShape::standard, bool enabled = true,
                    QWidget *parent = nullptr);
};

} // namespace vexo
