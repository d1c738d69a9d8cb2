#include "i18n/word_separator.h"

namespace vexo {

namespace {

// Han, kana and their punctuation, and the full-width forms: scripts written without blanks.
bool isUnspacedScript(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x2e80 && u <= 0x9fff) || (u >= 0xf900 && u <= 0xfaff) || (u >= 0xff00 && u <= 0xffef);
}

} // namespace

QString wordSeparator(QStringView before, QStringView after)
{
    if (before.isEmpty() || after.isEmpty())
        return {};
    const QChar last = before.back();
    const QChar first = after.front();
    if (last.isSpace() || first.isSpace() || first.isPunct() || isUnspacedScript(last) || isUnspacedScript(first))
        return {};
    return QStringLiteral(" ");
}

} // namespace vexo
