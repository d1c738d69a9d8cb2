/*
 * Builds one view of a meeting's translation from the controller's state at construction: a notice
 * without a controller, the language picker without a target, a spinner while nothing is
 * translated yet, or the bilingual rows. The constructor also stores a key that describes the
 * parts it built. On a later change refreshInPlace() computes the key again; if it matches, new
 * translations are written into the existing rows, and if not, the caller has to replace the tab.
 * The constructor and partsKey() must therefore choose the body by the same conditions.
 */
#include "widgets/meeting_detail/meeting_translation_tab.h"

#include "services/meeting/meeting_detail_translation_controller.h"
#include "services/meeting/meeting_translation_labels.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_status.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/meeting_detail/meeting_artifact_shell.h"
#include "widgets/meeting_detail/meeting_detail_translation_bilingual_body.h"
#include "widgets/meeting_detail/meeting_detail_translation_pick_target_body.h"

#include <QVBoxLayout>

#include <algorithm>

namespace vexo {

MeetingTranslationTab::MeetingTranslationTab(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    const S s = windowTexts(parent);
    setObjectName(QStringLiteral("meeting-detail-translation-tab"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 12, 24, 0);
    column->setSpacing(12);
    const MeetingDetailTranslationController *controller = m_inputs.controller;
    // Returning here leaves m_partsKey empty while partsKey() gives "none", so refreshInPlace()
    // reports false for a tab without a controller.
    if (!controller) {
        column->addStretch(1);
        column->addWidget(new VexoText(s.meetingTranslationUnavailable(),
                                       { .variant = VexoTextVariant::body, .tone = VexoTextTone::secondary, .textAlign = Qt::AlignCenter },
                                       this));
        column->addStretch(1);
        return;
    }
    const std::optional<MeetingTranslationTarget> target = controller->currentTarget();
    if (target) {
        auto *language = new MeetingArtifactGhostButton(
            { .label = meetingTranslationDirectionLabel(s, *target, controller->sourceTarget(), layoutDirection()),
              .onPressed = m_inputs.onOpenLanguageDialog,
              .leadingIcon = VexoIcons::assetPath(QStringLiteral("globe")),
              .trailingIcon = VexoIcons::assetPath(QStringLiteral("chevron-down")) },
            this);
        language->setObjectName(QStringLiteral("meeting-detail-translation-language"));
        column->addWidget(language, 0, Qt::AlignLeft);
    }
    // A message of blanks counts as no error, here and in partsKey(), so it brings up no banner.
    if (const std::optional<QString> &error = controller->errorMessage(); error && !error->trimmed().isEmpty()) {
        QWidget *retry = nullptr;
        // The button depends on hasError() and not on the message alone, so a banner can stand
        // without a retry.
        if (controller->hasError()) {
            MeetingDetailTranslationController *retrying = m_inputs.controller;
            retry = new VexoButton(s.meetingTranslationRetry(), [retrying] {
                // QCoro starts the task at the call, and dropping the handle does not cancel it.
                // The lambda holds a bare pointer, so the controller has to outlive the button.
                QCoro::Task<> again = retrying->retry();
                Q_UNUSED(again);
            }, { .variant = VexoButtonVariant::secondary, .size = VexoControlSize::xs }, nullptr);
            retry->setObjectName(QStringLiteral("meeting-detail-translation-retry"));
        }
        auto *banner = new VexoBanner({ .title = meetingTranslationErrorBannerTitle(s, *error), .tone = VexoTone::danger,
                                        .icon = VexoIcons::assetPath(QStringLiteral("warning")) },
                                      retry, this);
        banner->setObjectName(QStringLiteral("meeting-detail-translation-error"));
        column->addWidget(banner);
    }
    // Recorded in the same pass that builds the parts, so it describes what this tab shows and not
    // a later state of the controller.
    m_partsKey = partsKey();
    const QList<MeetingTranslationTurnItem> items = controller->items();
    const bool anyTranslated = std::any_of(items.cbegin(), items.cend(), [](const MeetingTranslationTurnItem &item) {
        return !item.translatedText.trimmed().isEmpty();
    });
    // While a known target is loading, the spinner stands until one row has non-blank text. With 3
    // rows of which 1 is translated, anyTranslated is true and the bilingual body is built
    // although the other 2 are still to come.
    if (!target) {
        auto *pick = new MeetingDetailTranslationPickTargetBody(
            { .items = items, .onSelectTarget = m_inputs.onSelectTarget, .detectedSource = controller->sourceTarget() }, this);
        column->addWidget(pick, 1);
    } else if (controller->isLoading() && !anyTranslated) {
        auto *spinner = new VexoSpinner(this);
        spinner->setObjectName(QStringLiteral("meeting-detail-translation-loading"));
        column->addStretch(1);
        column->addWidget(spinner, 0, Qt::AlignCenter);
        column->addStretch(1);
    } else {
        column->addWidget(bilingualBody(*target), 1);
    }
}

QString MeetingTranslationTab::partsKey() const
{
    const MeetingDetailTranslationController *controller = m_inputs.controller;
    if (!controller)
        return QStringLiteral("none");
    const S s = windowTexts(this);
    // A control character between the fields keeps neighbours apart: "ab" and "c" give another key
    // than "a" and "bc".
    const QChar unit(0x1f);
    const std::optional<MeetingTranslationTarget> target = controller->currentTarget();
    const QList<MeetingTranslationTurnItem> items = controller->items();
    const bool anyTranslated = std::any_of(items.cbegin(), items.cend(), [](const MeetingTranslationTurnItem &item) {
        return !item.translatedText.trimmed().isEmpty();
    });
    // When the first translation arrives during loading, "loading" becomes "turns", the key no
    // longer matches, and the spinner gives way to rows through a rebuild.
    const QString body = !target ? QStringLiteral("pick")
        : controller->isLoading() && !anyTranslated ? QStringLiteral("loading")
                                                    : QStringLiteral("turns");
    const std::optional<QString> &error = controller->errorMessage();
    // Absent values add an empty string, so these six leading fields keep their positions in the
    // key.
    QStringList parts { body,
                        target ? QString::number(int(*target)) : QString(),
                        controller->sourceTarget() ? QString::number(int(*controller->sourceTarget())) : QString(),
                        error && !error->trimmed().isEmpty() ? *error : QString(),
                        controller->hasError() ? QStringLiteral("retry") : QString(),
                        bool(m_inputs.feedback) ? QStringLiteral("feedback") : QString() };
    // The spinner shows no rows, so turns that arrive still untranslated leave the key unchanged
    // and cause no rebuild.
    if (body != QLatin1String("loading")) {
        for (const MeetingTranslationTurnItem &item : items) {
            parts << item.segmentId << item.speakerLabel << item.sourceText;
            // fillTranslations() updates a row's text and flag but not its label, so a changed row
            // language has to change the key. The fallback to the tab's target matches
            // bilingualBody().
            if (target)
                parts << meetingTranslationLabeled(s, tryParseMeetingTranslationTarget(item.targetLanguage).value_or(*target));
        }
    }
    return parts.join(unit);
}

bool MeetingTranslationTab::refreshInPlace()
{
    if (partsKey() != m_partsKey)
        return false;
    // With rows on show, equal keys mean the same segments in the same order, which lets
    // fillTranslations() pair rows and items by index.
    fillTranslations();
    return true;
}

void MeetingTranslationTab::fillTranslations()
{
    const MeetingDetailTranslationController *controller = m_inputs.controller;
    if (!controller)
        return;
    // The picker and the spinner have no row list, so a matching key there leaves nothing to
    // update.
    if (!m_list)
        return;
    const S s = windowTexts(this);
    const QList<MeetingTranslationTurnItem> items = controller->items();
    // The flag comes from the item's own translation and not from the display text, so a
    // placeholder is still marked as untranslated.
    for (int i = 0; i < m_list->rows().size() && i < items.size(); ++i)
        m_list->setTranslation(i, controller->translationDisplayText(i, s), !items.at(i).translatedText.trimmed().isEmpty());
}

// Needs a controller, which the constructor has checked before calling this. It also sets m_list,
// the list that later refreshes write into.
QWidget *MeetingTranslationTab::bilingualBody(MeetingTranslationTarget target)
{
    const S s = windowTexts(this);
    const MeetingDetailTranslationController &controller = *m_inputs.controller;
    const QList<MeetingTranslationTurnItem> items = controller.items();
    QList<MeetingTranslationTurnRow> rows;
    rows.reserve(items.size());
    for (int i = 0; i < items.size(); ++i) {
        const MeetingTranslationTurnItem &item = items.at(i);
        const std::optional<MeetingTranslationTarget> language = tryParseMeetingTranslationTarget(item.targetLanguage);
        // A row whose language cannot be parsed is labelled with the tab's target.
        rows.append({ item.segmentId, item.speakerLabel, item.sourceText, controller.translationDisplayText(i, s),
                      meetingTranslationLabeled(s, language.value_or(target)), !item.translatedText.trimmed().isEmpty() });
    }
    m_list = new MeetingDetailTranslationBilingualBody(std::move(rows), this);
    // The factory may be absent or may return null; in both cases no trailing widget is set.
    if (m_inputs.feedback) {
        if (QWidget *feedback = m_inputs.feedback(nullptr))
            m_list->setTrailingWidget(feedback, 16);
    }
    return m_list;
}

} // namespace vexo
