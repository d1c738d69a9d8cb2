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

} // namespace vexo
