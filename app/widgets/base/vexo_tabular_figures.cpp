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
    QList<QTextLayout::FormatRange> formats;
    const QFontMetricsF metrics(font);
    QHash<char16_t, double> widest; // by the set's zero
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
        QTextCharFormat format;
        format.setFontKerning(false);
        format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        format.setFontLetterSpacing(std::max(0.0, *it - metrics.horizontalAdvance(c)));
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
