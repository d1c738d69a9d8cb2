#pragma once

#include "common/wire_tree.h"

#include <QCborValue>

#include <memory>

namespace vexo::json {

// A value read into a light tree, kept together with its tree: for holders that keep what an
// answer said beyond the call that read it, without handing it over to Qt's containers first.
class WireDocument
{
public:
    WireDocument() = default;
    // The value must lie in tree.
    WireDocument(std::shared_ptr<const WireTree> tree, WireValue value)
        : m_tree(std::move(tree))
        , m_value(value)
    {
    }

    // The same value read from Qt's containers (a cached copy), by WireTree::fromCbor: integer and real
    // stay apart and keys keep their order. Undefined for anything but a map or an array.
    [[nodiscard]] static WireDocument fromCbor(const QCborValue &value);

    [[nodiscard]] WireValue value() const { return m_value; }
    // Another value of the same tree (an element or field of this one), kept alive the same way.
    [[nodiscard]] WireDocument with(WireValue value) const { return WireDocument(m_tree, value); }
    [[nodiscard]] bool isMap() const { return m_value.isMap(); }

private:
    std::shared_ptr<const WireTree> m_tree;
    WireValue m_value;
};

} // namespace vexo::json
