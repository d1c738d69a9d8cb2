/*
 * Turns numbers and variants into the text that a message inserts.
 */
#include "i18n/message_arg.h"

#include <QLocale>
#include <QVariant>

namespace vexo {

MessageArg::MessageArg(double number)
    : text_(QString::number(number, 'g', QLocale::FloatingPointShortest))
{ }

MessageArg::MessageArg(const QVariant &value)
{
    switch (value.typeId()) {
    // A float is widened first, so 0.1f reads "0.10000000149011612", not "0.1".
    case QMetaType::Double:
    case QMetaType::Float:
        text_ = QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        break;
    case QMetaType::Bool:
        text_ = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        break;
    // A type that QVariant cannot convert to a string gives an empty text.
    default:
        text_ = value.toString();
        break;
    }
}

} // namespace vexo
