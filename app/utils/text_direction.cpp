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

} // namespace vexo
