#include "utils/text_direction.h"

#include <QChar>

namespace vexo {

std::optional<Qt::LayoutDirection> textReadingDirection(const QString &text)
{
    for (const char32_t letter : text.toUcs4()) {
        switch (QChar::direction(letter)) {
        case QChar::DirL: return Qt::LeftToRight;
        case QChar::DirR:
        case QChar::DirAL: return Qt::RightToLeft;
        default: break;
        }
    }
    return std::nullopt;
}

QString isolatedText(const QString &text)
{
    static constexpr char16_t kFirstStrongIsolate = 0x2068;
    static constexpr char16_t kPopDirectionalIsolate = 0x2069;
    return QChar(kFirstStrongIsolate) + text + QChar(kPopDirectionalIsolate);
}

QString withPhoneNumberLeftToRight(const QString &text, const QString &number)
{
    static constexpr char16_t kLeftToRightIsolate = 0x2066;
    static constexpr char16_t kPopDirectionalIsolate = 0x2069;
    const qsizetype at = number.isEmpty() ? -1 : text.indexOf(number);
    if (at < 0)
        return text;
    const qsizetype end = at + number.size();
    // Back over the country code: its digits, its plus and the spaces between, not the space
    // that parts it from the words.
    qsizetype start = at;
    while (start > 0 && (text.at(start - 1).isDigit() || text.at(start - 1) == u'+' || text.at(start - 1) == u' '))
        --start;
    while (start < at && text.at(start) == u' ')
        ++start;
    return text.left(start) + QChar(kLeftToRightIsolate) + text.mid(start, end - start) + QChar(kPopDirectionalIsolate)
        + text.mid(end);
}

QString keepingEllipsisWithItsRun(QString elided, Qt::LayoutDirection reading)
{
    const bool cut = elided.endsWith(QChar(0x2026)) || elided.endsWith(QLatin1String("..."));
    if (!cut)
        return elided;
    // A cut Latin title in an Arabic line (or the reverse) would see its ellipsis go to the line's
    // far end, away from the words it cuts: a mark of the cut run's own direction keeps it there.
    for (qsizetype i = elided.size() - 1; i >= 0; --i) {
        switch (elided.at(i).direction()) {
        case QChar::DirL:
            if (reading == Qt::RightToLeft)
                elided += QChar(0x200E);
            return elided;
        case QChar::DirR:
        case QChar::DirAL:
            if (reading == Qt::LeftToRight)
                elided += QChar(0x200F);
            return elided;
        default:
            break;
        }
    }
    return elided;
}

} // namespace vexo
