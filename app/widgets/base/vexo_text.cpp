#include "widgets/base/vexo_text.h"

#include "theme/vexo_theme_scope.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace vexo {

QString textVariantName(VexoTextVariant v)
{
    static const char *const names[] = {"display", "title", "titleSmall", "bodyLarge", "body",
                                        "nav",     "label", "caption",    "micro"};
    return QString::fromLatin1(names[int(v)]);
}

int textWeightValue(VexoTextWeight w)
{
    static const int weights[] = {400, 500, 600, 700};
    return weights[int(w)];
}

VexoColor textToneColor(const VexoColors &c, VexoTextTone tone)
{
    switch (tone) {
    case VexoTextTone::secondary:
        return c.textSecondary;
    case VexoTextTone::tertiary:
        return c.textTertiary;
    case VexoTextTone::meta:
        return c.textMeta;
    case VexoTextTone::disabled:
        return c.textDisabled;
    case VexoTextTone::inverse:
        return c.textInverse;
    case VexoTextTone::accent:
        return c.actionAccent;
    case VexoTextTone::danger:
        return c.statusDangerText;
    case VexoTextTone::success:
        return c.statusSuccessText;
    case VexoTextTone::warning:
        return c.statusWarningText;
    case VexoTextTone::primary:
        break;
    }
    return c.textPrimary;
}

VexoText::VexoText(const QString &text, Options options, QWidget *parent)
    : QLabel(parent), m_options(std::move(options))
{
    setTextFormat(Qt::PlainText);
    setText(text);
    VexoThemeScope::follow(this, [this] { applyStyle(); });
    applyStyle();
}

void VexoText::setOptions(const Options &options)
{
    m_options = options;
    applyStyle();
}

VexoTextStyle VexoText::baseStyle() const { return vexoType(this).forVariant(textVariantName(m_options.variant)); }

VexoTextStyle VexoText::resolvedStyle() const
{
    VexoTextStyle s = baseStyle();
    s.color = m_options.color.value_or(textToneColor(vexo(this), m_options.tone));
    s.fontWeight = textWeightValue(m_options.weight);
    return s;
}

void VexoText::applyStyle()
{
    const VexoTextStyle s = resolvedStyle();
    QFont font = s.toFont();
    font.setUnderline(m_options.underline);
    setFont(font);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, s.color->toQColor());
    setPalette(pal);
    setAlignment(m_options.textAlign.value_or(Qt::AlignLeading | Qt::AlignVCenter));
    const bool single = m_options.maxLines == 1;
    setWordWrap(!single);
    if (m_options.maxLines && *m_options.maxLines > 0) {
        const double line = s.lineHeightPx().value_or(QFontMetricsF(font).height());
        setMaximumHeight(int(std::ceil(line * *m_options.maxLines)));
    } else {
        setMaximumHeight(QWIDGETSIZE_MAX);
    }
    updateGeometry();
    update();
}

void VexoText::paintEvent(QPaintEvent *event)
{
    if (!m_options.ellipsis) {
        QLabel::paintEvent(event);
        return;
    }
    // Elide the last visible line instead of clipping it.
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(font());
    const QFontMetricsF fm(font());
    const int lines = std::max(1, m_options.maxLines.value_or(1));
    QString remaining = text();
    double y = 0;
    for (int i = 0; i < lines && !remaining.isEmpty(); ++i) {
        QTextLayout layout(remaining, font());
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(width());
        layout.endLayout();
        const int end = line.textLength();
        QString shown = remaining.left(end);
        if (i == lines - 1 && end < remaining.size())
            shown = fm.elidedText(remaining, Qt::ElideRight, width());
        p.drawText(QRectF(0, y, width(), fm.height()), int(alignment()), shown);
        remaining = remaining.mid(end);
        y += fm.height();
    }
}

VexoMonoLabel::VexoMonoLabel(const QString &text, VexoTextTone tone, VexoTextWeight weight,
                             std::optional<VexoColor> color, QWidget *parent)
    : VexoText(text, Options{VexoTextVariant::body, tone, weight, color, {}, {}, false, false}, parent)
{
    // The base style is virtual, so restyle now that the mono override is in place.
    setOptions(options());
}

VexoTextStyle VexoMonoLabel::baseStyle() const
{
    VexoTextStyle s = vexoType(this).bodyDefault();
    s.fontFamily = vexoType(this).monoFamily;
    s.fontFamilyFallback = VexoFontFallbacks::mono();
    return s;
}

VexoSectionLabel::VexoSectionLabel(const QString &text, std::optional<double> topPadding,
                                   std::optional<double> bottomPadding, QWidget *parent)
    : QWidget(parent), m_top(topPadding), m_bottom(bottomPadding)
{
    auto *layout = new QHBoxLayout(this); // owned by this
    m_label = new VexoText(text, {VexoTextVariant::label, VexoTextTone::secondary, VexoTextWeight::semibold}, this);
    m_label->setAccessibleDescription(QStringLiteral("heading"));
    layout->addWidget(m_label);
    VexoThemeScope::follow(this, [this] { applyPadding(); });
    applyPadding();
}

void VexoSectionLabel::applyPadding()
{
    const VexoSpaceMetrics space = vexoSpace(this);
    const int side = int(std::lround(space.inlineTight()));
    layout()->setContentsMargins(side, int(std::lround(m_top.value_or(space.insetCard()))), side,
                                 int(std::lround(m_bottom.value_or(space.stackRelated()))));
}

} // namespace vexo
