#include "widgets/base/vexo_tabular_figures.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QString>
#include <QTextCharFormat>

#include <algorithm>

namespace vexo {

QList<QTextLayout::FormatRange> tabularFigureFormats(const QString &text, const QFont &font)
{
    const QFontMetricsF metrics(font);
    QHash<char16_t, double> widest; // by the set's zero
    // Per character, the room added after it; a digit's room is split around it (the half
    // before it goes after the character before) so it stands in the middle of its cell.
    QList<double> room(text.size(), 0.0);
    QList<bool> digit(text.size(), false);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const int value = c.digitValue();
        if (value < 0 || c.category() != QChar::Number_DecimalDigit)
            continue;
        const char16_t zero = char16_t(c.unicode() - value);
        auto it = widest.find(zero);
        if (it == widest.end()) {
            double most = 0;
            for (int d = 0; d < 10; ++d)
                most = std::max(most, metrics.horizontalAdvance(QChar(char16_t(zero + d))));
            it = widest.insert(zero, most);
        }
        const double pad = std::max(0.0, *it - metrics.horizontalAdvance(c));
        digit[i] = true;
        if (i > 0) {
            room[i - 1] += pad / 2;
            room[i] += pad / 2;
        } else {
            room[i] += pad;
        }
    }
    QList<QTextLayout::FormatRange> formats;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!digit[i] && room[i] == 0)
            continue;
        QTextCharFormat format;
        format.setFontKerning(false); // a kerned pair would undo the equal cells
        format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        format.setFontLetterSpacing(room[i]);
        formats.append({ int(i), 1, format });
    }
    return formats;
}

double tabularFigureAdvance(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setFormats(tabularFigureFormats(text, font));
    layout.beginLayout();
    QTextLine line = layout.createLine();
    double advance = 0;
    if (line.isValid()) {
        line.setLineWidth(1e6);
        advance = line.naturalTextWidth();
    }
    layout.endLayout();
    return advance;
}

} // namespace vexo
