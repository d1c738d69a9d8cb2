/*
 * Builds minutes blocks, sorts their types into groups and reads their loosely typed attributes.
 * The attribute readers check the stored type first, so a missing key and a value of the wrong
 * type look the same to callers, who supply their own default.
 */
#include "services/minutes/minutes_node.h"

namespace vexo {

MinutesNode MinutesNode::make(QLatin1StringView type, QVariantMap attributes, MinutesText text)
{
    MinutesNode node;
    node.type = type;
    node.attributes = std::move(attributes);
    node.text = std::move(text);
    return node;
}

bool MinutesNode::hasText() const
{
    return type == minutes_node::paragraph || type == minutes_node::heading || type == minutes_node::bulletedList
        || type == minutes_node::numberedList || type == minutes_node::todoList || type == minutes_node::quote
        || type == minutes_node::raw;
}

bool MinutesNode::isFormattable() const
{
    return type == minutes_node::paragraph || type == minutes_node::heading || isNestableList();
}

// To-do items are left out, so code that means every kind of list item must test for them as well.
bool MinutesNode::isNestableList() const
{
    return type == minutes_node::bulletedList || type == minutes_node::numberedList;
}

std::optional<qint64> MinutesNode::intAttribute(QLatin1StringView key) const
{
    const QVariant value = attributes.value(key);
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double:
        return static_cast<qint64>(value.toDouble());
    default:
        return std::nullopt;
    }
}

// Only a real bool counts; an integer 1 gives no value.
std::optional<bool> MinutesNode::boolAttribute(QLatin1StringView key) const
{
    const QVariant value = attributes.value(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    return std::nullopt;
}

QString MinutesNode::textAttribute(QLatin1StringView key) const
{
    const QVariant value = attributes.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace vexo
