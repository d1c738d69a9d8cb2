#include "i18n/word_separator.h"

namespace vexo {

namespace {

// Han, kana and their punctuation, and the full-width forms: scripts written without blanks.
bool isUnspacedScript(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x2e80 && u <= 0x9fff) || (u >= 0xf900 && u <= 0xfaff) || (u >= 0xff00 && u <= 0xffef);
}

// Thai runs its words together; only a Latin word or a digit beside it takes a blank.
bool isThai(QChar c)
{
    const char16_t u = c.unicode();
    return u >= 0x0e01 && u <= 0x0e5b;
}

// An Arabic conjunction of one letter ("و" and, "ف" then) is written onto the word after it.
bool endsInArabicConjunction(QStringView text)
{
    const QChar last = text.back();
    if (last != QChar(0x0648) && last != QChar(0x0641))
        return false;
    return text.size() == 1 || text.at(text.size() - 2).isSpace();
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
    if ((isThai(last) && isThai(first)) || endsInArabicConjunction(before))
        return {};
    return QStringLiteral(" ");
}

} // namespace vexo
