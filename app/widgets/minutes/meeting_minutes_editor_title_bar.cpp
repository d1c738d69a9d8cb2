/*
 * Lays out the title row of a minutes editor and switches its two buttons on and off together.
 * Both callbacks are kept as members because setState takes them off the buttons while the editor
 * is busy and later puts the same ones back.
 */
#include "widgets/minutes/meeting_minutes_editor_title_bar.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"

#include <QHBoxLayout>
#include <QPainter>

namespace vexo {

MeetingMinutesEditorTitleBar::MeetingMinutesEditorTitleBar(const QString &title, std::function<void()> onSave,
    std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , m_onSave(std::move(onSave))
    , m_onClose(std::move(onClose))
{
    const S texts = windowTexts(this);
    auto *row = new QHBoxLayout(this);
    const int inset = static_cast<int>(vexoSpace(this).insetCard());
    row->setContentsMargins(inset, inset / 2, inset, inset / 2);
    VexoText::Options titleOptions { VexoTextVariant::title, VexoTextTone::primary, VexoTextWeight::semibold };
    titleOptions.maxLines = 1;
    titleOptions.ellipsis = true;
    // The stretch of 1 gives the title all spare width, which keeps both buttons at the end edge.
    row->addWidget(new VexoText(texts.meetingMinutesEditNamed(title), titleOptions, this), 1);
    m_save = new VexoButton(texts.meetingMinutesEditDone(), m_onSave, { VexoButtonVariant::primary }, this);
    m_save->setObjectName(QStringLiteral("minutes-editor-save"));
    row->addWidget(m_save);
    m_exit = new VexoIconButton(QStringLiteral("assets/icons/vexo/close.svg"), texts.meetingMinutesEditClose(), m_onClose, {}, this);
    m_exit->setObjectName(QStringLiteral("minutes-editor-exit"));
    m_exit->setToolTip(texts.meetingMinutesEditClose());
    row->addWidget(m_exit);
}

void MeetingMinutesEditorTitleBar::setState(bool interactive, bool saving)
{
    const bool acts = interactive && !saving;
    // While the bar must not act, the button gets an empty function, so a press has no callback to
    // run.
    m_save->setOnPressed(acts ? m_onSave : std::function<void()>());
    // The current options are read back and only loading changes, so the primary variant from the
    // constructor stays.
    VexoButton::Options options = m_save->options();
    options.loading = saving;
    m_save->setOptions(options);
    m_exit->setOnPressed(acts ? m_onClose : std::function<void()>());
}

} // namespace vexo
