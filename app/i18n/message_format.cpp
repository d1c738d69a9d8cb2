/*
 * Copies a pattern while replacing its numbered placeholders, in one pass from left to right.
 */
#include "i18n/message_format.h"

namespace vexo {

QString insertMessageArguments(QStringView pattern, std::span<const QString> arguments)
{
    QString out;
    qsizetype reserve = pattern.size();
    for (const QString &a : arguments)
        reserve += a.size();
    out.reserve(reserve);

    qsizetype literalStart = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != u'{')
            continue;
        qsizetype j = i + 1;
        qsizetype index = 0;
        // At most three digits are read, so "{1234}" stays literal and index cannot overflow.
        while (j < pattern.size() && pattern[j] >= u'0' && pattern[j] <= u'9' && j - i <= 3)
            index = index * 10 + (pattern[j++].unicode() - u'0');
        if (j == i + 1 || j >= pattern.size() || pattern[j] != u'}' || index >= qsizetype(arguments.size()))
            continue;
        // For "a{0}b" with "x" this adds "a", then "x", and literalStart moves to 4, leaving "b"
        // for the end.
        out += pattern.sliced(literalStart, i - literalStart);
        out += arguments[size_t(index)];
        literalStart = j + 1;
        i = j;
    }
    out += pattern.sliced(literalStart);
    return out;
}

} // namespace vexo
