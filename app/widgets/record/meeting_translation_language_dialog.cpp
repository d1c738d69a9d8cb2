#include "widgets/record/meeting_translation_language_dialog.h"

#include "services/meeting/meeting_translation_labels.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_single_select_list.h"
#include "widgets/base/window_texts.h"
#include "widgets/record/meeting_record_dialog_outcome.h"

#include <QVBoxLayout>

namespace vexo {

MeetingTranslationLanguageDialog::MeetingTranslationLanguageDialog(MeetingTranslationTarget current,
                                                                   std::optional<MeetingTranslationTarget> disabledTarget,
                                                                   QWidget *parent)
    : QWidget(parent), m_disabled(disabledTarget), m_selection(meetingTranslationResolvedTarget(disabledTarget, current))
{
    const S s = windowTexts(parent ? parent : this);
    QList<VexoSingleSelectOption> options;
    for (MeetingTranslationTarget target : meetingTranslationTargets())
        options.append({int(target), meetingTranslationTargetLabel(s, target), std::nullopt, target == m_disabled});
    auto *column = new QVBoxLayout(this); // owned by this
    column->setContentsMargins(0, 0, 0, 0);
    m_list = new VexoSingleSelectList(
        options, int(m_selection),
        [this](const QVariant &value) { choose(static_cast<MeetingTranslationTarget>(value.toInt())); },
        s.meetingTranslationDialogTitle(), VexoSingleSelectDensity::compact, this);
    m_list->setObjectName(QStringLiteral("meeting-record-translation-language-list"));
    column->addWidget(m_list);
}

void MeetingTranslationLanguageDialog::choose(MeetingTranslationTarget target)
{
    if (target == m_disabled)
        return;
    m_selection = target;
    m_list->setValue(int(target));
}

QCoro::Task<std::optional<MeetingTranslationTarget>> MeetingTranslationLanguageDialog::show(
    QWidget *context, MeetingTranslationTarget current, std::optional<MeetingTranslationTarget> disabledTarget)
{
    MeetingRecordDialogOutcome outcome;
    const S s = windowTexts(context);
    VexoDialogRoute *route = showVexoDialog(
        context,
        [&](VexoDialogRoute *r) -> QWidget * {
            auto *body = new MeetingTranslationLanguageDialog(current, disabledTarget, r);
            QPointer<MeetingTranslationLanguageDialog> guard(body);
            VexoDesktopDialogPanel::Options panel;
            panel.title = s.meetingTranslationDialogTitle();
            panel.onClose = r->closer();
            panel.body = body;
            panel.secondaryAction = VexoDesktopDialogAction{s.commonCancel(), r->closer(), VexoButtonVariant::secondary};
            panel.secondaryAction->buttonKey = QStringLiteral("meeting-record-translation-cancel");
            panel.primaryAction = VexoDesktopDialogAction{s.meetingTranslationDialogConfirm(), [outcome, guard, r] {
                                                              if (guard)
                                                                  outcome.closer(r, int(guard->selection()))();
                                                          }};
            panel.primaryAction->buttonKey = QStringLiteral("meeting-record-translation-confirm");
            panel.width = VexoDesktopDialogWidth::standard;
            return new VexoDesktopDialogPanel(std::move(panel), r);
        },
        {.barrierDismissible = true, .dialogWidth = VexoDesktopDialogWidth::standard}, outcome.resultCallback());
    outcome.watch(route);
    co_return meetingRecordDialogChoice<MeetingTranslationTarget>(co_await outcome.result());
}

} // namespace vexo
