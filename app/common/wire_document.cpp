/*
 * Copies a CBOR map or array into a shared tree; nesting past 1024 levels gives an empty document.
 */
#include "common/wire_document.h"

namespace vexo::json {

WireDocument WireDocument::fromCbor(const QCborValue &value)
{
    if (!value.isMap() && !value.isArray())
        return {};
    std::optional<WireTree> tree = WireTree::fromCbor(value);
    if (!tree)
        return {};
    auto shared = std::make_shared<const WireTree>(std::move(*tree));
    // Taken before the move below empties shared.
    const WireValue root = shared->root();
    return WireDocument(std::move(shared), root);
}

} // namespace vexo::json
