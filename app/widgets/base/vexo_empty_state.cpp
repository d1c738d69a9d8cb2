#include "widgets/base/vexo_empty_state.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_text.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

class IconCircle : public QWidget
{
public:
    IconCircle(const QString &asset, double diameter, double iconSize, QWidget *parent) : QWidget(parent)
    {
        const int d = rounded(diameter);
        setFixedSize(d, d);
        auto *icon = new VexoIcon(asset, this);
        icon->setSize(iconSize);
        icon->setColor(vexo::vexo(parent).textTertiary);
        const QSize s = icon->sizeHint();
        icon->setGeometry((d - s.width()) / 2, (d - s.height()) / 2, s.width(), s.height());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(vexo::vexo(this).backgroundSubtle.toQColor());
        p.drawEllipse(QRectF(rect()));
    }
};

// A wrapping label's own size hint is narrow; short texts stay on one line up to the cap. A longer
// one wraps at the cap and keeps the height of all its lines there, which the centred block, sized
// by its hint, would not give it.
void keepNaturalWidth(VexoText *text, double maxWidth)
{
    const int natural = text->naturalWidth() + 2;
    const int width = std::min(natural, rounded(maxWidth));
    text->setMinimumWidth(width);
    text->setMinimumHeight(natural > width ? text->heightForWidth(width) : 0);
}

} // namespace

VexoEmptyState::VexoEmptyState(Options options, QWidget *action, QWidget *parent)
    : QWidget(parent), m_options(std::move(options))
{
    const auto space = vexoSpace(parent ? parent : this);
    const bool compact = isCompactLook();
    m_block = new QWidget();
    auto *column = new QVBoxLayout(m_block); // owned by the block
    const int pad = rounded(compact ? space.pageGutter() : space.sectionDefault());
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(rounded(space.insetControl()));
    column->setSizeConstraint(QLayout::SetMinimumSize);
    column->addWidget(new IconCircle(m_options.icon, circleDiameter(),
                                     compact ? vexoIconSize(parent ? parent : this).control()
                                             : vexoIconSize(parent ? parent : this).prominent(),
                                     m_block),
                      0, Qt::AlignHCenter);
    auto *texts = new QVBoxLayout(); // owned by column
    texts->setSpacing(rounded(space.stackRelated()));
    m_title = new VexoText(m_options.title, {compact ? VexoTextVariant::label : VexoTextVariant::titleSmall,
                                             VexoTextTone::primary, VexoTextWeight::semibold, std::nullopt,
                                             Qt::AlignHCenter},
                           m_block);
    m_title->setWordWrap(true);
    m_title->setMaximumWidth(rounded(m_options.maxTextWidth));
    keepNaturalWidth(m_title, m_options.maxTextWidth);
    texts->addWidget(m_title, 0, Qt::AlignHCenter);
    if (m_options.description) {
        m_description = new VexoText(*m_options.description, {VexoTextVariant::caption, VexoTextTone::secondary,
                                                               VexoTextWeight::regular, std::nullopt,
                                                               Qt::AlignHCenter},
                                     m_block);
        m_description->setWordWrap(true);
        m_description->setMaximumWidth(rounded(m_options.maxTextWidth));
        keepNaturalWidth(m_description, m_options.maxTextWidth);
        texts->addWidget(m_description, 0, Qt::AlignHCenter);
    }
    column->addLayout(texts);
    if (action) {
        action->setParent(m_block);
        column->addWidget(action, 0, Qt::AlignHCenter);
    }

    auto *outer = new QVBoxLayout(this); // owned by this
    outer->setContentsMargins(0, 0, 0, 0);
    if (fills()) {
        // Centred in large spaces, scrolling in small ones.
        auto *scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->viewport()->setAutoFillBackground(false);
        auto *holder = new QWidget();
        auto *centre = new QVBoxLayout(holder); // owned by holder
        centre->addStretch(1);
        centre->addWidget(m_block, 0, Qt::AlignCenter);
        centre->addStretch(1);
        scroll->setWidget(holder); // owned by scroll
        holder->setAutoFillBackground(false); // setWidget turns it on, which would paint over the surface below
        outer->addWidget(scroll);
    } else {
        m_block->setParent(this);
        // The block keeps its own height; extra height from the parent goes around it, never
        // between the title and the description.
        outer->addWidget(m_block, 0, Qt::AlignCenter);
    }
}

void VexoEmptyState::setTexts(const QString &title, const QString &description)
{
    m_title->setText(title);
    keepNaturalWidth(m_title, m_options.maxTextWidth);
    if (m_description) {
        m_description->setText(description);
        keepNaturalWidth(m_description, m_options.maxTextWidth);
    }
}

bool VexoEmptyState::isCompactLook() const
{
    if (m_options.layout)
        return *m_options.layout == VexoEmptyStateLayout::list;
    return m_options.compact.value_or(false);
}

bool VexoEmptyState::fills() const { return m_options.fillViewport.value_or(m_options.layout.has_value()); }

double VexoEmptyState::circleDiameter() const
{
    return isCompactLook() ? vexoGeometry(parentWidget() ? parentWidget() : this).minimumTarget()
                           : vexoGeometry(parentWidget() ? parentWidget() : this).navigationMinimal();
}

} // namespace vexo
