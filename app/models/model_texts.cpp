/*
 * Picks a label's display text: the catalogue message when keyed, else its own.
 */
#include "models/model_texts.h"

#include "generated/l10n.h"

namespace vexo {

QString modelLabelText(const ModelLabel &label, const S &texts)
{
    return label.key ? texts.message(*label.key) : label.text;
}

} // namespace vexo
