/*
 * Turns what the user says or types into a set of extracted fields, lets them check it, and copies
 * the accepted values into the form. An extraction from the introduction starts a new review,
 * while one from a follow-up answer is merged into the review that exists. Both paths then fill
 * the form and render again, so the page is built from m_review, m_answerDrafts and m_busy instead
 * of being patched in place. Extractions arrive after the call that asked for them, so the code
 * waiting for one holds a QPointer to the flow and tests it first.
 */
#include "pages/onboarding/onboarding_step_flow.h"

#include "app/app_context.h"
#include "pages/onboarding/onboarding_profile_form.h"
#include "pages/onboarding/onboarding_spoken_answer.h"
#include "pages/onboarding/onboarding_step_frame.h"
#include "providers/onboarding_providers.h"
#include "providers/provider_container.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_desktop_action_group.h"
#include "widgets/base/vexo_selection.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_text_field.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vexo {

using onboarding_frame::flowText;
using onboarding_frame::StepFrame;
using onboarding_frame::stepFrame;

// Created on first use and reused while m_spoken is set, so a flow without any voice input never
// builds it.
OnboardingSpokenAnswer &OnboardingStepFlow::spoken()
{
    if (!m_spoken)
        m_spoken = new OnboardingSpokenAnswer(m_context, this);
    return *m_spoken;
}

void OnboardingStepFlow::recordIntroduction()
{
    // The review page's record-again button lands here too, so the guard also covers a press while
    // a typed answer is still being extracted.
    if (m_busy || currentStep() != OnboardingStepKind::profile)
        return;
    const QPointer<OnboardingStepFlow> self(this);
    // The empty first argument means that no question is being answered; answerByVoice passes one
    // here.
    spoken().open({}, [self](std::optional<OnboardingExtraction> extraction) {
                      if (self)
                          self->takeIntroduction(std::move(extraction));
                  });
}

// A successful recording replaces the whole review. Edits, ticks and typed answers of the earlier
// one are gone, whereas takeAnswer keeps them and merges.
void OnboardingStepFlow::takeIntroduction(std::optional<OnboardingExtraction> extraction)
{
    // Nothing taken is no review: the form stays as it was, to be filled by hand or spoken again.
    if (!extraction || extraction->fields.isEmpty()) {
        toast(windowTexts(this).onboardingProfileExtractFailed());
        return;
    }
    OnboardingExtractionReview review;
    review.merge(*extraction);
    m_review = std::move(review);
    // Drafts are keyed by question text and belong to the questions of the review just replaced.
    m_answerDrafts.clear();
    fillFormFromReview();
    render();
}

// Copies the confirmed company, industry and terms into the form's members. An empty value leaves
// its member as it was, so nothing here clears a field that was filled by hand or by an earlier
// call.
void OnboardingStepFlow::fillFormFromReview()
{
    if (!m_review)
        return;
    if (const QString company = m_review->confirmedValue(QStringLiteral("company")); !company.isEmpty())
        m_company = company;
    // An industry is taken only when it is one the step offers, by its code or its shown name.
    if (const QString industry = m_review->confirmedValue(QStringLiteral("industry")); !industry.isEmpty()) {
        const auto context = m_context.providers().read(profileOnboardingContextProvider);
        const S s = windowTexts(this);
        // Without a loaded context the helper is given an empty list, and the match runs over
        // whatever it offers for that.
        for (const OnboardingIndustry &offered : offeredOnboardingIndustries(
                 context && context->state().context ? context->state().context->industries : QList<OnboardingIndustry>{})) {
            // With an offered code "retail", an extracted "Retail" matches, and so does the shown
            // name in any case. The offered code is stored, not the extracted spelling. Without a
            // match m_industry stays unchanged.
            if (offered.code.compare(industry, Qt::CaseInsensitive) == 0
                || onboardingIndustryName(s, offered).compare(industry, Qt::CaseInsensitive) == 0) {
                m_industry = offered.code;
                break;
            }
        }
    }
    // The value may come under either key, and "terms" wins when both are filled. It is stored
    // under "term" in both cases, replacing what was there.
    QString terms = m_review->confirmedValue(QStringLiteral("terms"));
    if (terms.isEmpty())
        terms = m_review->confirmedValue(QStringLiteral("term"));
    if (!terms.isEmpty())
        m_details.insert(QStringLiteral("term"), terms);
}

// Sends the typed draft for extraction and hands the result to takeAnswer. The draft is looked up
// by the question's text, the same key the answer field writes under, and one made of spaces
// counts as empty.
void OnboardingStepFlow::answerByText(const QString &question)
{
    const QString answer = m_answerDrafts.value(question).trimmed();
    if (m_busy || !m_review || answer.isEmpty())
        return;
    const auto service = m_context.providers().read(onboardingServiceProvider);
    if (!service) {
        toast(windowTexts(this).onboardingProfileExtractFailed());
        return;
    }
    // Set before the render, because buildReview reads m_busy to disable its fields and show the
    // append button as loading.
    m_busy = true;
    render();
    QCoro::Task<std::optional<OnboardingExtraction>> extracting = service->extractFromText(answer);
    // The state goes in as parameters, not captures: a coroutine keeps its parameters in its own
    // frame, while the captures of this temporary lambda would be gone after the first suspension.
    [](QPointer<OnboardingStepFlow> self, QString question,
       QCoro::Task<std::optional<OnboardingExtraction>> extracting) -> QCoro::Task<> {
        std::optional<OnboardingExtraction> extraction = co_await std::move(extracting);
        if (!self)
            co_return;
        // Cleared before takeAnswer, whose render would otherwise build the controls disabled
        // again.
        self->m_busy = false;
        self->takeAnswer(question, std::move(extraction));
    }(QPointer<OnboardingStepFlow>(this), question, std::move(extracting));
}

// Differs from the typed path in that m_busy is not set here. The question is captured as well as
// passed on, so the result can be matched to it later.
void OnboardingStepFlow::answerByVoice(const QString &question)
{
    if (m_busy || !m_review)
        return;
    const QPointer<OnboardingStepFlow> self(this);
    spoken().open(question, [self, question](std::optional<OnboardingExtraction> extraction) {
        if (self)
            self->takeAnswer(question, std::move(extraction));
    });
}

// Common end of the typed and the spoken answer. The review is tested again because it may have
// been dropped while the extraction was running.
void OnboardingStepFlow::takeAnswer(const QString &question, std::optional<OnboardingExtraction> extraction)
{
    if (!m_review)
        return;
    // An answer the server took nothing from leaves the question open, with what was typed.
    if (!extraction || extraction->fields.isEmpty()) {
        // Needed although nothing was merged: answerByText left the page drawn as busy, and this
        // draws it enabled with the draft put back.
        render();
        toast(windowTexts(this).onboardingProfileExtractFailed());
        return;
    }
    m_review->merge(*extraction);
    m_review->answered(question);
    // A draft left behind would fill the field again if a question with the same text came back.
    m_answerDrafts.remove(question);
    fillFormFromReview();
    render();
}

// Needs m_review to be set, since it is read here without a test. The handlers do test it, as they
// run later.
QWidget *OnboardingStepFlow::buildReview(QWidget *parent)
{
    const S s = windowTexts(this);
    StepFrame frame = stepFrame(s.onboardingExtractionTitle(), s.onboardingExtractionDescription(), parent);
    frame.content->addWidget(flowText(s.onboardingExtractionSectionTitle(),
                                      {.variant = VexoTextVariant::label, .weight = VexoTextWeight::semibold},
                                      frame.widget));
    frame.content->addWidget(flowText(s.onboardingExtractionSectionDesc(),
                                      {.variant = VexoTextVariant::caption, .tone = VexoTextTone::tertiary},
                                      frame.widget));
    // The handlers below keep only the row's index, so whatever changes the order of the rows must
    // be followed by a render.
    const QList<OnboardingReviewRow> rows = m_review->rows();
    for (int i = 0; i < rows.size(); ++i) {
        const OnboardingReviewRow &row = rows[i];
        const bool meeting = !row.frequency.isEmpty();
        // A row with a frequency is a meeting: "weekly" gives the label "weekly：". Other rows are
        // labelled by the name of their key.
        const QString label = meeting ? row.frequency + QStringLiteral("：") : onboardingExtractedFieldLabel(s, row.key);
        auto *line = new QHBoxLayout;
        auto *confirm = new VexoCheckbox({.value = row.confirmed, .label = label, .enabled = !m_busy},
                                         [this, i](bool on) {
                                             if (m_review)
                                                 m_review->setConfirmed(i, on);
                                         },
                                         frame.widget);
        confirm->setObjectName(QStringLiteral("onboardingReviewConfirm_") + row.key);
        confirm->setAccessibleName(label);
        line->addWidget(confirm);
        QWidget *value = nullptr;
        if (meeting) {
            // The meeting reads as one sentence: the time, then the suffix, nothing between.
            value = flowText(row.value + s.onboardingExtractionMeetingSuffix(), {.variant = VexoTextVariant::body},
                             frame.widget);
        } else {
            auto *edit = new VexoTextField({.enabled = !m_busy}, frame.widget);
            edit->setText(row.value);
            // Attached after setText, so filling the field does not count as an edit.
            edit->setOnChanged([this, i](const QString &text) {
                if (m_review)
                    m_review->setValue(i, text);
            });
            value = edit;
        }
        value->setObjectName(QStringLiteral("onboardingReviewValue_") + row.key);
        value->setAccessibleName(s.onboardingExtractionEdit() + QLatin1Char(' ') + label);
        line->addWidget(value, 1);
        frame.content->addLayout(line);
    }

    if (!m_review->questions().isEmpty()) {
        frame.content->addWidget(flowText(s.onboardingExtractionFollowup(),
                                          {.variant = VexoTextVariant::label, .weight = VexoTextWeight::semibold},
                                          frame.widget));
        int n = 0;
        for (const QString &question : m_review->questions()) {
            // Numbered by position from 1, so the first question's field is
            // onboardingFollowupAnswer_1. When an earlier question drops out, the later ones move
            // up at the next build.
            const QString suffix = QString::number(++n);
            auto *asked = flowText(question, {.variant = VexoTextVariant::body}, frame.widget);
            asked->setObjectName(QStringLiteral("onboardingFollowupQuestion_") + suffix);
            frame.content->addWidget(asked);
            auto *line = new QHBoxLayout;
            auto *answer = new VexoTextField({.enabled = !m_busy}, frame.widget);
            answer->setObjectName(QStringLiteral("onboardingFollowupAnswer_") + suffix);
            answer->setText(m_answerDrafts.value(question));
            // Typed text is kept outside the field, so it survives the rebuild of the page and is
            // there for answerByText.
            answer->setOnChanged([this, question](const QString &text) { m_answerDrafts.insert(question, text); });
            line->addWidget(answer, 1);
            auto *append = new VexoButton(s.onboardingExtractionAppend(), [this, question] { answerByText(question); },
                                          {.variant = VexoButtonVariant::secondary, .loading = m_busy}, frame.widget);
            append->setObjectName(QStringLiteral("onboardingFollowupAppend_") + suffix);
            line->addWidget(append);
            auto *voice = new VexoButton(s.onboardingExtractionVoiceAnswer(), [this, question] { answerByVoice(question); },
                                         {.variant = VexoButtonVariant::secondary}, frame.widget);
            voice->setObjectName(QStringLiteral("onboardingFollowupVoice_") + suffix);
            voice->setEnabled(!m_busy);
            line->addWidget(voice);
            frame.content->addLayout(line);
        }
    }

    auto *rerecord = new VexoButton(s.onboardingExtractionRerecord(), [this] { recordIntroduction(); },
                                    {.variant = VexoButtonVariant::secondary}, frame.widget);
    rerecord->setObjectName(QStringLiteral("onboardingReviewRerecord"));
    rerecord->setEnabled(!m_busy);
    // Points at the button of this build, as m_primary and m_secondary do below; each build has to
    // set them anew.
    m_voiceShortcut = rerecord;
    frame.content->addWidget(rerecord, 0, Qt::AlignLeading);

    VexoDesktopActionGroup::Options actions;
    actions.primaryLabel = s.onboardingProfileFinish();
    actions.primaryLoading = m_busy;
    actions.onPrimary = [this] { pressPrimary(); };
    actions.secondaryLabel = s.onboardingExtractionManual();
    actions.onSecondary = [this] { pressSecondary(); };
    auto *footer = new VexoDesktopActionGroup(std::move(actions), frame.widget);
    m_primary = footer->primaryButton();
    m_secondary = footer->secondaryButton();
    frame.content->addWidget(footer);
    return frame.widget;
}

} // namespace vexo
