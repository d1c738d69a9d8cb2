/*
 * Builds one transcript turn as two equal columns, each a fixed-height header row over a
 * word-wrapped body text, and paints a one-pixel line along the bottom edge. The constructor
 * creates the whole widget tree once through the three helpers below; Qt's parent links own what
 * it creates. Later changes come through setTranslation, which touches the right body text alone.
 * Sizes come from the theme's space metrics at construction and are not read again here.
 */
#include "widgets/base/vexo_translation_turn.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_avatar.h"
#include "widgets/base/vexo_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace vexo {

namespace {

// Both columns get a header of the same height, so the source and the translation start on the
// same line whatever the avatar or label measures.
QWidget *fixedHeader(QWidget *parent)
{
    auto *header = new QWidget(parent);
    header->setFixedHeight(VexoTranslationTurn::kHeaderHeight);
    auto *row = new QHBoxLayout(header); // owned by header
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(rounded(vexoSpace(parent).stackRelated()));
    return header;
}

// The Ignored horizontal policy drops the size hint's width, which leaves the stretch factor to
// share out the space. Height-for-width stays on because the wrapped text gets taller as the
// column gets narrower.
QWidget *equalColumn(QWidget *parent)
{
    auto *column = new QWidget(parent);
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHorizontalStretch(1);
    policy.setHeightForWidth(true);
    column->setSizePolicy(policy);
    auto *l = new QVBoxLayout(column); // owned by column
    l->setContentsMargins(0, 0, 0, 0);
    return column;
}

VexoText *bodyText(const QString &text, std::optional<VexoColor> color, QWidget *parent)
{
    auto *t = new VexoText(text, {VexoTextVariant::body, VexoTextTone::primary, VexoTextWeight::regular, color},
                           parent);
    t->setWordWrap(true);
    return t;
}

} // namespace

VexoTranslationTurn::VexoTranslationTurn(const QString &speakerName, const QString &sourceText,
                                         const QString &translationText, const QString &translationLabel,
                                         VexoColor translationColor, QWidget *parent)
    : QWidget(parent)
{
    const VexoSpaceMetrics space = vexoSpace(parent ? parent : this);
    auto *columns = new QHBoxLayout(this); // owned by this
    // The line below sits in the bottom margin.
    columns->setContentsMargins(0, rounded(space.stackRelated()), 0, rounded(space.stackRelated()) + 1);
    columns->setSpacing(rounded(space.insetCard()));

    // Columns ignore their texts' own widths, so they always take equal shares.
    auto *leftColumn = equalColumn(this);
    auto *left = static_cast<QVBoxLayout *>(leftColumn->layout());
    left->setSpacing(rounded(space.inlineTight()));
    m_sourceHeader = fixedHeader(leftColumn);
    m_avatar = new VexoAvatar({avatarInitialOf(speakerName), VexoAvatarSize::sm, VexoAvatarTone::soft},
                              m_sourceHeader);
    VexoText::Options nameOptions{VexoTextVariant::body, VexoTextTone::primary, VexoTextWeight::medium};
    nameOptions.maxLines = 1;
    nameOptions.ellipsis = true;
    m_speaker = new VexoText(speakerName, nameOptions, m_sourceHeader);
    m_sourceHeader->layout()->addWidget(m_avatar);
    // The stretch hands the name the width left beside the avatar; with one line and an ellipsis,
    // a long name is cut there.
    static_cast<QHBoxLayout *>(m_sourceHeader->layout())->addWidget(m_speaker, 1);
    left->addWidget(m_sourceHeader);
    m_source = bodyText(sourceText, std::nullopt, leftColumn);
    left->addWidget(m_source);
    // The spare height of the shorter column goes below its text, so both texts stay at the top.
    left->addStretch(1);

    auto *rightColumn = equalColumn(this);
    auto *right = static_cast<QVBoxLayout *>(rightColumn->layout());
    right->setSpacing(rounded(space.inlineTight()));
    m_translationHeader = fixedHeader(rightColumn);
    VexoText::Options labelOptions{VexoTextVariant::body, VexoTextTone::secondary, VexoTextWeight::medium};
    labelOptions.maxLines = 1;
    labelOptions.ellipsis = true;
    m_label = new VexoText(translationLabel, labelOptions, m_translationHeader);
    m_translationHeader->layout()->addWidget(m_label);
    right->addWidget(m_translationHeader);
    m_translation = bodyText(translationText, translationColor, rightColumn);
    right->addWidget(m_translation);
    right->addStretch(1);

    columns->addWidget(leftColumn, 1);
    columns->addWidget(rightColumn, 1);
}

// Text and colour are compared separately, so repeating a call with the same values changes
// nothing. The other options are copied from the label, which keeps its variant and weight.
void VexoTranslationTurn::setTranslation(const QString &text, VexoColor color)
{
    if (m_translation->text() != text)
        m_translation->setText(text);
    if (m_translation->options().color != color) {
        VexoText::Options options = m_translation->options();
        options.color = color;
        m_translation->setOptions(options);
    }
}

void VexoTranslationTurn::paintEvent(QPaintEvent *)
{
    // Fills the extra pixel that the constructor adds to the bottom margin: in a turn 80 high the
    // line is at y 79, below both columns.
    QPainter(this).fillRect(QRect(0, height() - 1, width(), 1), vexo(this).borderDefault.toQColor());
}

} // namespace vexo
