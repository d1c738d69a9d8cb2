#include "widgets/minutes/minutes_text_style.h"

#include "i18n/message_facility.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/window_texts.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextDocument>

namespace vexo {

MinutesTextDocumentStyle minutesTextDocumentStyle(const QWidget *widget)
{
    const VexoColors &colors = vexo(widget);
    MinutesTextDocumentStyle style;
    style.body = vexoText(widget).bodyMedium.toFont();
    style.text = colors.textPrimary.toQColor();
    style.link = colors.borderFocus.toQColor();
    style.codeFill = colors.backgroundSubtle.toQColor();
    style.tableBorder = colors.borderDefault.toQColor();
    style.tableHeaderFill = colors.backgroundChrome.toQColor();
    style.quoteBar = colors.borderStrong.toQColor();
    style.cellPadding = vexoSpace(widget).stackRelated();
    // Room for the row and column handles beside a table.
    style.tableGutter = 12 + 2 * vexoSpace(widget).inlineTight();
    style.quoteIndent = vexoStroke(widget).guideEmphasis() + vexoSpace(widget).insetControl();
    return style;
}

QString minutesLocaleName(const QWidget *widget)
{
    const WindowTextsScope *scope = WindowTextsScope::of(widget);
    return scope ? scope->facility().currentLocaleName() : QStringLiteral("zh_CN");
}

QWidget *minutesDividerLine(QWidget *parent)
{
    // Painted from the window's border token each time, so it follows a style switch.
    return new VexoDivider(Qt::Horizontal, std::nullopt, parent);
}

QScrollArea *minutesEditorBody(QWidget *column, int maxWidth, const QMargins &margins, QWidget *parent)
{
    auto *body = new QScrollArea(parent);
    body->setFrameShape(QFrame::NoFrame);
    body->setWidgetResizable(true);
    body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(body);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(margins);
    row->setSpacing(0);
    // A centring alignment would hold the column to its size hint; the two stretches of factor 0
    // only share what the column leaves beyond its maximum width.
    row->addStretch(0);
    column->setParent(content);
    column->setMaximumWidth(maxWidth);
    row->addWidget(column, 1, Qt::AlignTop);
    row->addStretch(0);
    body->setWidget(content);
    // Set after setWidget, which turns the content's own fill on.
    body->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return body;
}

void paintMinutesRowDivider(QWidget *row)
{
    QPainter painter(row);
    painter.fillRect(QRectF(0, row->height() - 1, row->width(), 1), vexo(row).borderSubtle.toQColor());
}

void paintMinutesQuoteBars(QPainter &painter, const QTextDocument &document, const MinutesTextDocumentStyle &style, int scrollY)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QList<double> offsets = MinutesTextDocumentAdapter::quoteBarOffsets(block, style);
        if (offsets.isEmpty())
            continue;
        const QRectF rect = document.documentLayout()->blockBoundingRect(block).translated(0, -scrollY);
        for (const double offset : offsets)
            painter.fillRect(QRectF(rect.left() + offset + 2, rect.top() + 2, 3, std::max(0.0, rect.height() - 4)), style.quoteBar);
    }
}

} // namespace vexo
