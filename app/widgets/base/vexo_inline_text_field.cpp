/*
 * Puts a label and a frameless editor in one row and passes the user's edits on through
 * m_onChanged. The constructor builds the children once; everything that depends on the theme or
 * on m_enabled is set in restyle(), which runs at construction, on theme changes and from
 * setEnabledFlag().
 */
#include "widgets/base/vexo_inline_text_field.h"

#include "common/guarded_call.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_text_field.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>

#include <cmath>

namespace vexo {

VexoInlineTextField::VexoInlineTextField(const QString &label, std::optional<QString> hintText, bool enabled,
                                         QWidget *parent)
    : QWidget(parent), m_enabled(enabled)
{
    auto *row = new QHBoxLayout(this); // owned by this
    VexoText::Options labelOptions{VexoTextVariant::body, VexoTextTone::tertiary, VexoTextWeight::regular};
    labelOptions.maxLines = 1;
    labelOptions.ellipsis = true;
    m_label = new VexoText(label, labelOptions, this);
    m_label->setAccessibleName(label);
    m_editor = new QLineEdit(this);
    m_editor->setFrame(false);
    m_editor->setPlaceholderText(hintText.value_or(QString()));
    m_editor->setAccessibleName(label);
    // textEdited fires for the user's edits but not for setText(), so filling the field from code
    // does not call m_onChanged.
    connect(m_editor, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (m_onChanged)
            runGuarded("[VexoInlineTextField]", "onChanged", [&] { m_onChanged(t); });
    });
    row->addWidget(m_label, 0, Qt::AlignVCenter);
    row->addWidget(m_editor, 1, Qt::AlignVCenter);
    VexoThemeScope::follow(this, [this] { restyle(); });
    restyle();
}

QString VexoInlineTextField::text() const { return m_editor->text(); }

void VexoInlineTextField::setText(const QString &text) { m_editor->setText(text); }

void VexoInlineTextField::setEnabledFlag(bool enabled)
{
    m_enabled = enabled;
    restyle();
}

void VexoInlineTextField::restyle()
{
    const VexoSpaceMetrics space = vexoSpace(this);
    const VexoGeometryMetrics geometry = vexoGeometry(this);
    // The cast relies on the constructor having installed a QHBoxLayout before the first
    // restyle().
    auto *row = static_cast<QHBoxLayout *>(layout());
    row->setContentsMargins(rounded(space.insetCard()), 0, rounded(space.insetCard()), 0);
    row->setSpacing(rounded(space.insetCard()));
    setMinimumHeight(rounded(geometry.minimumTarget()));
    m_label->setFixedWidth(rounded(geometry.navigationShell()));
    styleVexoBareEditor(m_editor, vexoType(this).bodyDefault(), vexo(this).textTertiary,
                        rounded(space.stackRelated()), 0);
    // Only the editor is disabled; the row itself stays enabled as a QWidget and is merely dimmed
    // below.
    m_editor->setEnabled(m_enabled);
    m_editor->setFocusPolicy(m_enabled ? Qt::StrongFocus : Qt::NoFocus);
    if (m_enabled) {
        // Removing or replacing an effect deletes the old one, so repeated restyling does not pile
        // effects up and no pointer to one may be kept.
        setGraphicsEffect(nullptr);
    } else {
        auto *effect = new QGraphicsOpacityEffect(this); // owned through setGraphicsEffect
        effect->setOpacity(kVexoOpacityInactive);
        setGraphicsEffect(effect);
    }
}

} // namespace vexo
