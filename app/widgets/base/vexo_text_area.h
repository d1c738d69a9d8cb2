#pragma once

#include "widgets/base/vexo_text_field.h"

namespace vexo {

// A multi-line field of a given number of rows (or filling its parent when it expands).
class VexoTextArea : public VexoTextField
{
    Q_OBJECT

public:
    struct AreaOptions
    {
        std::optional<QString> label;
        std::optional<QString> hintText;
        int rows = 3;
        bool expands = false;
        bool enabled = true;
    };

    explicit VexoTextArea(AreaOptions options, QWidget *parent = nullptr);

    // The field options an area stands for: rows fix both line limits unless it expands.
    [[nodiscard]] static VexoTextField::Options fieldOptions(const AreaOptions &options);
};

} // namespace vexo
