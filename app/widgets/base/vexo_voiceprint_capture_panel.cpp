/*
 * Builds a voice capture panel for one phase: a title, a card with a waveform or a check mark
 * above a message, a prompt line and, in the ready phase, a consent row. The constructor picks the
 * widgets from the phase, creates the labels empty and registers a callback that fills them from
 * the window's texts through messageFor() and promptFor(). Consent changes and taps on the
 * agreement link go to the host's callbacks by way of runGuarded().
 */
#include "widgets/base/vexo_voiceprint_capture_panel.h"

#include "common/guarded_call.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_selection.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_voiceprint_waveform.h"
#include "widgets/base/window_texts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace vexo {

namespace {

constexpr const char *kVoiceprintLogTag = "[VexoVoiceprintCapturePanel]";
constexpr int kCheckSize = 32;

// The agreement name, drawn as a link and opened on a tap.
class AgreementLink : public VexoPressable
{
public:
    AgreementLink(std::function<void()> onTap, QWidget *parent) : VexoPressable(parent)
    {
        auto *l = new QHBoxLayout(this); // owned by this
        l->setContentsMargins(0, 0, 0, 0);
        // One line: a wrapping label asks for about half its text's width when it is short.
        m_text = new VexoText(QString(),
                              {.variant = VexoTextVariant::caption, .tone = VexoTextTone::accent,
                               .weight = VexoTextWeight::medium, .maxLines = 1},
                              this);
        l->addWidget(m_text);
        setOnTap(std::move(onTap));
    }
    // One call sets both the visible words and the semantic label, so a change of texts cannot
    // leave them different.
    void setText(const QString &text)
    {
        m_text->setText(text);
        setSemanticLabel(text);
    }

protected:
    void onPressableStateChanged() override { setDrawOpacity(pressed() ? kVexoOpacityPressed : 1.0); }

private:
    VexoText *m_text;
};

// Ready and recording share the passage, so the words to read out stay the same when the recording
// begins. They leave the switch, and the final return also covers a value outside the enum.
QString messageFor(const S &s, VexoVoiceprintCapturePhase phase)
{
    switch (phase) {
    case VexoVoiceprintCapturePhase::processing:
        return s.onboardingVoiceProcessingMessage();
    case VexoVoiceprintCapturePhase::completed:
        return s.onboardingVoiceCompleteMessage();
    case VexoVoiceprintCapturePhase::ready:
    case VexoVoiceprintCapturePhase::recording:
        break;
    }
    return s.onboardingVoicePassage();
}

QString promptFor(const S &s, VexoVoiceprintCapturePhase phase)
{
    switch (phase) {
    case VexoVoiceprintCapturePhase::recording:
        return s.onboardingVoiceReadPrompt();
    case VexoVoiceprintCapturePhase::processing:
        return s.onboardingVoiceProcessingPrompt();
    case VexoVoiceprintCapturePhase::completed:
        return s.onboardingVoiceReadyMono();
    case VexoVoiceprintCapturePhase::ready:
        break;
    }
    return s.onboardingVoiceReadyPrompt();
}

// Completed maps to idle only so that each phase has a result: the constructor shows a check mark
// then and does not ask for a waveform state.
VexoVoiceprintWaveformState waveformStateFor(VexoVoiceprintCapturePhase phase)
{
    switch (phase) {
    case VexoVoiceprintCapturePhase::recording:
        return VexoVoiceprintWaveformState::recording;
    case VexoVoiceprintCapturePhase::processing:
        return VexoVoiceprintWaveformState::ambient;
    case VexoVoiceprintCapturePhase::ready:
    case VexoVoiceprintCapturePhase::completed:
        break;
    }
    return VexoVoiceprintWaveformState::idle;
}

} // namespace

VexoVoiceprintCapturePanel::VexoVoiceprintCapturePanel(Options options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options))
{
    // Metrics and colours come from the parent if there is one and otherwise from the panel
    // itself, so a panel can also be built without a parent.
    const VexoSpaceMetrics space = vexoSpace(parent ? parent : this);
    const VexoVoiceprintCapturePhase phase = m_options.phase;
    auto *column = new QVBoxLayout(this); // owned by this
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(rounded(space.insetCard()));
    auto *title = new VexoText(QString(),
                               {VexoTextVariant::titleSmall, VexoTextTone::primary, VexoTextWeight::semibold}, this);
    column->addWidget(title, 0, Qt::AlignHCenter);

    auto *surface = new VexoSurface({VexoSurfaceVariant::card}, this);
    surface->setMaximumWidth(kMaxCardWidth);
    m_card = surface;
    auto *inner = new QWidget();
    auto *cardColumn = new QVBoxLayout(inner); // owned by inner
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(rounded(space.insetCard()));
    // The card holds one of the two: m_check is set here only for the completed phase and
    // m_waveform only for the others.
    if (phase == VexoVoiceprintCapturePhase::completed) {
        auto *check = new VexoIcon(VexoIcons::assetPath(QStringLiteral("check")), inner);
        check->setSize(kCheckSize);
        check->setColor(vexo(parent ? parent : this).statusSuccess);
        m_check = check;
        cardColumn->addWidget(check, 0, Qt::AlignHCenter);
    } else {
        m_waveform = new VexoVoiceprintWaveform(waveformStateFor(phase), VexoVoiceprintTone::standard,
                                                m_options.levels, VexoVoiceprintMotionMode::scrollLeft, inner);
        cardColumn->addWidget(m_waveform, 0, Qt::AlignHCenter);
    }
    m_message = new VexoText(QString(), {VexoTextVariant::bodyLarge, VexoTextTone::primary, VexoTextWeight::regular,
                                         std::nullopt, Qt::AlignHCenter},
                             inner);
    m_message->setWordWrap(true);
    cardColumn->addWidget(m_message);
    surface->setChild(inner);
    // Centred, as wide as the column allows up to its cap: an aligned item would be given its
    // narrower hint's width but the column's height for the full width, cutting the passage short.
    auto *cardRow = new QHBoxLayout(); // owned by column
    cardRow->setContentsMargins(0, 0, 0, 0);
    cardRow->setSpacing(0);
    // The factors 1, 1000 and 1 give the card nearly all the width until it meets its maximum; the
    // rest is then split evenly. In a row of 1002 pixels with no cap the shares would be 1, 1000
    // and 1, while a cap of 400 in a row of 600 would leave 100 on each side.
    cardRow->addStretch(1);
    cardRow->addWidget(surface, 1000);
    cardRow->addStretch(1);
    column->addLayout(cardRow);

    // Completed uses a mono label in the success tone, the other phases a caption, accented while
    // recording. Both are kept as m_prompt, so the code below treats them alike.
    if (phase == VexoVoiceprintCapturePhase::completed)
        m_prompt = new VexoMonoLabel(QString(), VexoTextTone::success, VexoTextWeight::medium, std::nullopt, this);
    else
        m_prompt = new VexoText(QString(),
                                {VexoTextVariant::caption,
                                 phase == VexoVoiceprintCapturePhase::recording ? VexoTextTone::accent
                                                                                : VexoTextTone::secondary,
                                 VexoTextWeight::regular},
                                this);
    // The column's whole width, centred within it: aligned, the prompt would be given its hint's
    // narrower width but the height of one full-width line, and lose its last words.
    VexoText::Options promptOptions = m_prompt->options();
    promptOptions.textAlign = Qt::AlignHCenter;
    m_prompt->setOptions(promptOptions);
    column->addWidget(m_prompt);

    // Stays null outside the ready phase. The text callback below may use it only behind its
    // m_consent check, as both are set in the same branch.
    VexoText *prefix = nullptr;
    if (phase == VexoVoiceprintCapturePhase::ready) {
        auto *consentRow = new QHBoxLayout(); // owned by column
        consentRow->setSpacing(rounded(space.inlineTight()));
        VexoCheckbox::Options box;
        // The starting value only: a toggle is reported to the host and not written back to
        // m_options here.
        box.value = m_options.consent;
        box.size = VexoCheckboxSize::compact;
        box.labelTone = VexoTextTone::secondary;
        // The host's callback is copied into the handler, and an unset one is skipped. The inner
        // lambda holds cb and value by reference, so it must finish before the handler returns.
        m_consent = new VexoCheckbox(box,
                                     [cb = m_options.onConsentChanged](bool value) {
                                         if (cb)
                                             runGuarded(kVoiceprintLogTag, "onConsentChanged", [&] { cb(value); });
                                     },
                                     this);
        consentRow->addStretch(1);
        consentRow->addWidget(m_consent, 0, Qt::AlignVCenter);
        prefix = new VexoText(QString(), {.variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary, .maxLines = 1},
                              this);
        consentRow->addWidget(prefix, 0, Qt::AlignVCenter);
        m_link = new AgreementLink([cb = m_options.onOpenAgreement] {
                                       if (cb)
                                           runGuarded(kVoiceprintLogTag, "onOpenAgreement", cb);
                                   },
                                   this);
        consentRow->addWidget(m_link, 0, Qt::AlignVCenter);
        consentRow->addStretch(1);
        column->addLayout(consentRow);
    }

    // Comes last because it needs the labels in place: they were created with empty text and show
    // nothing until this callback has run. The title and prefix it captures are children of the
    // panel.
    bindWindowTexts(this, [this, title, prefix](const S &s) {
        title->setText(s.onboardingVoiceSectionTitle());
        m_message->setText(messageFor(s, m_options.phase));
        m_prompt->setText(promptFor(s, m_options.phase));
        if (m_consent) {
            m_consent->setSemanticLabel(s.onboardingVoiceConsentCheckbox());
            prefix->setText(s.onboardingVoiceConsentPrefix());
            // m_link receives an AgreementLink in the same branch that sets m_consent, so the cast
            // holds here.
            static_cast<AgreementLink *>(m_link)->setText(s.onboardingVoiceConsentLink());
        }
    });
}

} // namespace vexo
