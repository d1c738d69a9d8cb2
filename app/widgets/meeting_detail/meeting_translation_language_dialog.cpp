/*
 * Lets the user pick a translation language and hands the choice back when the dialog closes. The
 * show function opens a route whose content is the dialog widget. List taps go to choose(), which
 * moves the pending selection; confirm() or cancel then passes a target or nothing to the close
 * callback. That callback closes the route with a QVariant, which the route's result handler turns
 * back into an optional target. A tap by itself reports nothing to the caller.
 */
#include "widgets/meeting_detail/meeting_translation_language_dialog.h"

#include "services/meeting/meeting_translation_labels.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_single_select_list.h"
#include "widgets/base/window_texts.h"

#include <QPointer>
#include <QVBoxLayout>

namespace vexo {

// m_selection is resolved from the parameters and not from m_disabled, because members are
// initialised in declaration order and m_disabled comes after it.
MeetingTranslationLanguageDialog::MeetingTranslationLanguageDialog(
    MeetingTranslationTarget current, std::optional<MeetingTranslationTarget> disabledTarget,
    std::function<void(std::optional<MeetingTranslationTarget>)> close, QWidget *parent)
    : QWidget(parent)
    , m_selection(meetingTranslationResolvedTarget(disabledTarget, current))
    , m_disabled(disabledTarget)
    , m_close(std::move(close))
{
    const S s = windowTexts(parent);
    setObjectName(QStringLiteral("meeting-translation-language-dialog"));
    QList<VexoSingleSelectOption> options;
    // Without a disabled target the comparison with the empty optional is false for each language,
    // so no row is disabled.
    for (const MeetingTranslationTarget target : meetingTranslationTargets())
        options.append({ .value = int(target), .label = meetingTranslationTargetLabel(s, target),
                         .disabled = target == m_disabled });
    m_list = new VexoSingleSelectList(options, int(m_selection),
                                      [this](const QVariant &value) { choose(MeetingTranslationTarget(value.toInt())); },
                                      s.meetingTranslationDialogTitle());
    m_list->setObjectName(QStringLiteral("meeting-translation-language-list"));
    // Shared by the close control and the cancel button; nullopt is what sets them apart from a
    // confirm.
    const auto cancel = [this] { if (m_close) m_close(std::nullopt); };
    auto *panel = new VexoDesktopDialogPanel(
        { .title = s.meetingTranslationDialogTitle(), .onClose = cancel, .closeLabel = s.commonClose(), .body = m_list,
          .primaryAction = VexoDesktopDialogAction { .label = s.meetingTranslationDialogConfirm(), .onPressed = [this] { confirm(); },
                                                     .buttonKey = QStringLiteral("meeting-translation-language-confirm") },
          .secondaryAction = VexoDesktopDialogAction { .label = s.commonCancel(), .onPressed = cancel,
                                                       .variant = VexoButtonVariant::secondary,
                                                       .buttonKey = QStringLiteral("meeting-translation-language-cancel") },
          .width = VexoDesktopDialogWidth::standard },
        this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
}

void MeetingTranslationLanguageDialog::choose(MeetingTranslationTarget target)
{
    // choose() is public, so code can pass the disabled target without using the list; the
    // selection then stays as it was.
    if (target == m_disabled)
        return;
    m_selection = target;
    // Keeps the list in step with m_selection when the call comes from code and not from a tap.
    m_list->setValue(int(target));
}

void MeetingTranslationLanguageDialog::confirm()
{
    if (m_close)
        m_close(m_selection);
}

VexoDialogRoute *showMeetingTranslationLanguageDialog(QWidget *context, MeetingTranslationTarget current,
                                                      std::optional<MeetingTranslationTarget> disabledTarget,
                                                      std::function<void(std::optional<MeetingTranslationTarget>)> onResult)
{
    return showVexoDialog(
        context,
        [current, disabledTarget](VexoDialogRoute *route) -> QWidget * {
            // The QPointer turns null once the route is destroyed, so a late call of the close
            // callback does nothing.
            QPointer<VexoDialogRoute> guard(route);
            return new MeetingTranslationLanguageDialog(current, disabledTarget,
                                                        [guard](std::optional<MeetingTranslationTarget> picked) {
                                                            // A target whose number is 0 becomes QVariant(0),
                                                            // which is still valid, so it is not mistaken for
                                                            // the invalid QVariant of a cancel.
                                                            if (guard)
                                                                guard->close(picked ? QVariant(int(*picked)) : QVariant());
                                                        },
                                                        route);
        },
        { .barrierDismissible = true, .dialogWidth = VexoDesktopDialogWidth::standard },
        [onResult](std::optional<QVariant> result) {
            if (!onResult)
                return;
            // A missing result and an invalid QVariant both end as nullopt.
            if (result && result->isValid())
                onResult(MeetingTranslationTarget(result->toInt()));
            else
                onResult(std::nullopt);
        });
}

} // namespace vexo
