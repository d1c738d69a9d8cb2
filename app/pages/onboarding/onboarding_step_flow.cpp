/*
 * Runs the onboarding steps as one widget whose body is rebuilt from the flow's members. A press
 * goes through pressPrimary() or pressSecondary() to next(), finish() or one of the saves, which
 * in turn draw a new body, show a toast or report the end. Typed text and choices live in the
 * members, not in the child widgets, so they outlast a redraw; the recorder is the exception, one
 * widget handed from body to body. Both saves are coroutines that hold m_busy while they wait for
 * the server and check that the flow still exists each time they resume.
 */
#include "pages/onboarding/onboarding_step_flow.h"

#include "app/app_context.h"
#include "models/settings_records.h"
#include "pages/onboarding/onboarding_profile_form.h"
#include "pages/onboarding/onboarding_spoken_answer.h"
#include "pages/onboarding/onboarding_step_frame.h"
#include "pages/settings/settings_panel_frame.h"
#include "pages/settings/user_memory_panel.h"
#include "providers/cache/cached_async_notifier.h"
#include "providers/onboarding_providers.h"
#include "providers/provider_container.h"
#include "providers/settings_providers.h"
#include "services/settings/settings_notifiers.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_chip.h"
#include "widgets/base/vexo_desktop_action_group.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_text_field.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/vexo_voiceprint_capture_panel.h"
#include "widgets/base/window_texts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace vexo {

using onboarding_frame::flowText;
using onboarding_frame::StepFrame;
using onboarding_frame::stepFrame;

namespace {

// The step list keeps this width whatever the window does; the step beside it takes the remaining
// room, but no more than kContentWidth.
constexpr int kStepListWidth = 240;
constexpr int kContentWidth = 640;

// These strings are keys as well as names: MemorySettings::valueFor(), enableKind() and
// disableKind() take them, m_memoryChoice is keyed by them and the chips' object names end in
// them. Their order is the order of the chips and of the saves.
const QStringList &onboardingMemoryKinds()
{
    static const QStringList kinds{QStringLiteral("chatMemory"), QStringLiteral("knowledgeMemory"),
                                   QStringLiteral("meetingMemory"), QStringLiteral("scheduleMemory")};
    return kinds;
}

// The switch has no default, so a compiler that warns about unhandled enum values points here when
// a step kind is added. The empty string after it covers a value outside the enum.
QString stepLabel(const S &s, OnboardingStepKind kind)
{
    switch (kind) {
    case OnboardingStepKind::voice: return s.onboardingStepVoice();
    case OnboardingStepKind::calendar: return s.onboardingStepCalendar();
    case OnboardingStepKind::memoryTypes: return s.onboardingStepMemoryTypes();
    case OnboardingStepKind::profile: return s.onboardingStepMemory();
    }
    return {};
}

// Choice chips start under their label, in columns as wide as their widest chip; centred in
// equal columns they would drift away from the label and from each other.
void addChoiceChip(QGridLayout &grid, QWidget *chip, int index, int columns)
{
    // The cells fill row by row: with two columns, index 3 lands in row 3 / 2 = 1, column 3 % 2 =
    // 1, the second chip of the second row.
    grid.addWidget(chip, index / columns, index % columns, Qt::AlignLeading | Qt::AlignVCenter);
}

// The step list's card: the setup title and counter over one row per step.
using StepListSurface = SettingsCard;

} // namespace

// The slot starts with an empty factory. The constructor below copies whatever is in it at that
// moment, so a factory filled in later reaches new flows but not one that is already open.
const Provider<OnboardingRecorderSlot> onboardingRecorderProvider{
    QStringLiteral("onboardingRecorderProvider"),
    [](ProviderContainer &) { return std::make_shared<OnboardingRecorderSlot>(); }};

// The order matters: the recorder is settled and the layout exists before the first render(),
// which needs both. The connections have this flow as their context object, so Qt drops them when
// the flow is destroyed, although the providers may live on.
OnboardingStepFlow::OnboardingStepFlow(AppContext &context, Options options, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("onboardingStepFlow"));
    // A factory passed in the options wins over the shared slot. With neither, buildVoice() falls
    // back to the plain passage panel.
    if (!m_options.recorder) {
        if (const auto slot = m_context.providers().read(onboardingRecorderProvider))
            m_options.recorder = slot->factory;
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ProviderContainer &providers = m_context.providers();
    // What the steps show comes from the server; each answer redraws the step that shows it.
    if (const auto memory = providers.read(memorySettingsProvider))
        connect(memory.get(), &CachedStateHolder::changed, this, [this] {
            // A change that arrives during a save is not drawn here, since the end of the save
            // redraws, moves on or finishes by itself. A change for a step that is not on show
            // needs no redraw either: that step reads the current values when it is built.
            if (currentStep() == OnboardingStepKind::memoryTypes && !m_busy)
                render();
        });
    if (const auto onboarding = providers.read(profileOnboardingContextProvider))
        connect(onboarding.get(), &StateHolderBase::changed, this, [this] {
            if (currentStep() == OnboardingStepKind::profile && !m_busy)
                render();
        });
    followWindowTexts(this, [this] { render(); });
    render();
}

void OnboardingStepFlow::toast(const QString &text)
{
    showVexoToast(this, text, {.tone = VexoTone::warning});
}

void OnboardingStepFlow::pressPrimary()
{
    if (m_busy)
        return;
    // Voice and calendar have nothing left to save at this point, because the recorder and the
    // sync holder talk to the server themselves. The other two steps move on from their save once
    // it has succeeded.
    switch (currentStep()) {
    case OnboardingStepKind::voice:
    case OnboardingStepKind::calendar: next(); break;
    case OnboardingStepKind::memoryTypes: saveMemoryTypes(); break;
    case OnboardingStepKind::profile: saveProfile(); break;
    }
}

void OnboardingStepFlow::pressSecondary()
{
    if (m_busy)
        return;
    // The secondary button has three meanings: skip this step, return from the review to the form,
    // or end the flow without a profile. Skipping the memory types leaves m_memoryChoice unsent.
    if (currentStep() != OnboardingStepKind::profile) {
        next();
    } else if (m_review) {
        // Back to the form, with what the review filled in it.
        fillFormFromReview();
        // The review goes only after its values have been copied into the form, and before
        // render(), because buildProfile() shows the review for as long as m_review is set. The
        // drafts belong to the review's questions and go with it.
        m_review.reset();
        m_answerDrafts.clear();
        render();
    } else {
        finish(false);
    }
}

void OnboardingStepFlow::next()
{
    // With four steps, m_index 3 gives 3 + 1 >= 4 and ends the flow; the index stays on the last
    // step, so currentStep() remains within the list. Leaving the last step this way reports
    // false, as true is kept for a saved and completed profile.
    if (m_index + 1 >= stepCount()) {
        finish(false);
        return;
    }
    ++m_index;
    render();
}

// The owner may close or delete the flow from this callback, so callers touch no member after it.
void OnboardingStepFlow::finish(bool completed)
{
    if (m_options.onFinished)
        m_options.onFinished(completed);
}

// Replaces the whole body with one built for the current step, in this order: rescue the recorder,
// retire the old body, forget the pointers into it, build the new one. Any handler may call it,
// even one that belongs to a widget of the old body.
void OnboardingStepFlow::render()
{
    // The recorder keeps its take across a redraw (a language switch): it moves, it is not rebuilt.
    if (m_recorder) {
        // Qt deletes children with their parent, so the recorder has to leave the old body before
        // that body is deleted. On other steps it stays hidden under the flow, ready for the voice
        // step.
        m_recorder->hide();
        m_recorder->setParent(this);
    }
    // The old body goes later: the chip or button whose press redraws is still inside it.
    if (m_body) {
        layout()->removeWidget(m_body);
        // deleteLater() waits for the event loop, so until then two bodies exist; hiding the old
        // one and taking it out of the layout leaves the space to the new one at once.
        m_body->hide();
        m_body->deleteLater();
    }
    // These are plain pointers into the old body and would dangle once it is deleted. Clearing
    // them also makes a step without a secondary button or voice shortcut report null instead of
    // the previous step's.
    m_chips.clear();
    m_selected.clear();
    m_fields.clear();
    m_primary = nullptr;
    m_secondary = nullptr;
    m_voiceShortcut = nullptr;

    auto *body = new QWidget(this);
    m_body = body;
    auto *row = new QHBoxLayout(body);
    const VexoSpaceMetrics space = vexoSpace(this);
    row->setContentsMargins(int(space.sectionSpacious()), int(space.sectionSpacious()), int(space.sectionSpacious()),
                            int(space.sectionSpacious()));
    row->setSpacing(int(space.sectionSpacious()));
    // Stretch 0 here against 1 for the column gives the spare width to the step, while the top
    // alignment keeps the card at its own height instead of the height of the step.
    row->addWidget(buildStepList(body), 0, Qt::AlignTop);

    auto *column = new QWidget(body);
    column->setMaximumWidth(kContentWidth);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(int(space.groupDefault()));
    QWidget *step = nullptr;
    switch (currentStep()) {
    case OnboardingStepKind::voice: step = buildVoice(column); break;
    case OnboardingStepKind::calendar: step = buildCalendar(column); break;
    case OnboardingStepKind::memoryTypes: step = buildMemoryTypes(column); break;
    case OnboardingStepKind::profile: step = buildProfile(column); break;
    }
    columnLayout->addWidget(step);
    columnLayout->addStretch(1);
    row->addWidget(column, 1);
    layout()->addWidget(body);
    // On show at once, not on the layout's queued show: the old body is already hidden, and until
    // then the step's buttons could be neither clicked nor focused.
    body->show();
}

// The list is derived from m_index on each redraw and keeps no state of its own. With m_index 1 of
// 4, the first row is marked completed, the second current and the last two later, and the counter
// reads 2/4. Object names count from 1, like the counter.
QWidget *OnboardingStepFlow::buildStepList(QWidget *parent)
{
    const S s = windowTexts(this);
    auto *card = new StepListSurface(parent);
    card->setObjectName(QStringLiteral("onboardingStepList"));
    card->setFixedWidth(kStepListWidth);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    auto *header = new QHBoxLayout;
    header->addWidget(flowText(s.onboardingSetupTitle(), {.variant = VexoTextVariant::label, .weight = VexoTextWeight::semibold}, card), 1);
    auto *counter = flowText(QString::number(m_index + 1) + QLatin1Char('/') + QString::number(stepCount()),
                             {.variant = VexoTextVariant::caption, .tone = VexoTextTone::tertiary}, card);
    counter->setObjectName(QStringLiteral("onboardingStepCounter"));
    header->addWidget(counter);
    layout->addLayout(header);
    for (int i = 0; i < stepCount(); ++i) {
        auto *item = new QVBoxLayout;
        item->setSpacing(2);
        const bool current = i == m_index;
        auto *label = flowText(stepLabel(s, m_options.steps[i]),
                               {.variant = VexoTextVariant::body,
                                .tone = current ? VexoTextTone::primary : VexoTextTone::secondary,
                                .weight = current ? VexoTextWeight::semibold : VexoTextWeight::regular},
                               card);
        label->setObjectName(QStringLiteral("onboardingStepLabel%1").arg(i + 1));
        item->addWidget(label);
        const QString status = i < m_index ? s.onboardingStepCompleted()
                               : current   ? s.onboardingStepCurrent()
                                           : s.onboardingStepLater();
        auto *statusText = flowText(status,
                                    {.variant = VexoTextVariant::caption,
                                     .tone = i < m_index ? VexoTextTone::success
                                             : current   ? VexoTextTone::accent
                                                         : VexoTextTone::tertiary},
                                    card);
        statusText->setObjectName(QStringLiteral("onboardingStepStatus%1").arg(i + 1));
        item->addWidget(statusText);
        layout->addLayout(item);
    }
    return card;
}

namespace onboarding_frame {

VexoText *flowText(const QString &value, VexoText::Options options, QWidget *parent)
{
    // Wrapping lets a long translation grow downwards instead of widening the fixed step list or
    // the step's column.
    auto *label = new VexoText(value, options, parent);
    label->setWordWrap(true);
    return label;
}

// Builds the heading that the steps share and hands back two handles: the widget to return to
// render(), and an inner layout for the step's own rows. The inner layout belongs to the outer
// one, so rows added later still land below the title and description.
StepFrame stepFrame(const QString &title, const QString &description, QWidget *parent)
{
    auto *widget = new QWidget(parent);
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *titleText = flowText(title, {.variant = VexoTextVariant::title, .weight = VexoTextWeight::semibold}, widget);
    titleText->setObjectName(QStringLiteral("onboardingStepTitle"));
    layout->addWidget(titleText);
    layout->addWidget(flowText(description, {.variant = VexoTextVariant::body, .tone = VexoTextTone::secondary}, widget));
    auto *content = new QVBoxLayout;
    content->setSpacing(12);
    layout->addLayout(content);
    return {widget, content};
}

} // namespace onboarding_frame

// Shows the step in one of two states, chosen by m_voiceRegistered: before registration the single
// button means later and is drawn as secondary, afterwards it means continue and is drawn as
// primary. Both run the same pressPrimary(), which simply goes on.
QWidget *OnboardingStepFlow::buildVoice(QWidget *parent)
{
    const S s = windowTexts(this);
    StepFrame frame = stepFrame(m_voiceRegistered ? s.onboardingVoiceCompleteTitle() : s.onboardingVoiceReadyTitle(),
                                m_voiceRegistered ? s.onboardingVoiceCompleteDescription()
                                                  : s.onboardingVoiceReadyDescription(),
                                parent);
    // The factory runs when the voice step is first drawn, not in the constructor, and is not run
    // again while its widget lives. The recorder is created under the flow rather than the frame,
    // because frames come and go with each redraw.
    if (m_options.recorder && !m_recorder) {
        // Registration ends at a time the flow does not control, possibly after it was closed, so
        // the callback holds a guarded pointer. The flag is set before render(), which reads it
        // for the title, the texts and the button.
        const QPointer<OnboardingStepFlow> self(this);
        m_recorder = m_options.recorder(m_context, this, [self] {
            if (!self)
                return;
            self->m_voiceRegistered = true;
            self->render();
        });
    }
    if (m_recorder) {
        m_recorder->setParent(frame.widget);
        frame.content->addWidget(m_recorder);
        // render() hid the recorder explicitly, and setParent() hides a widget as well, so showing
        // the new parent would not bring it back; it needs its own show().
        m_recorder->show();
    } else {
        // Without a recorder the passage still shows; the step can only be left for later.
        VexoVoiceprintCapturePanel::Options panel;
        panel.phase = m_voiceRegistered ? VexoVoiceprintCapturePhase::completed : VexoVoiceprintCapturePhase::ready;
        panel.consent = m_voiceConsent;
        // Consent is kept in the flow because the panel is rebuilt on each redraw, for instance
        // after a language switch, and takes its starting value from here.
        panel.onConsentChanged = [this](bool on) { m_voiceConsent = on; };
        frame.content->addWidget(new VexoVoiceprintCapturePanel(std::move(panel), frame.widget));
    }
    frame.content->addWidget(flowText(s.onboardingVoiceGuidance(), {.variant = VexoTextVariant::caption,
                                                                     .tone = VexoTextTone::tertiary},
                                      frame.widget));
    VexoDesktopActionGroup::Options actions;
    actions.primaryLabel = m_voiceRegistered ? s.onboardingVoiceContinue() : s.onboardingVoiceLater();
    actions.primaryVariant = m_voiceRegistered ? VexoButtonVariant::primary : VexoButtonVariant::secondary;
    actions.onPrimary = [this] { pressPrimary(); };
    auto *footer = new VexoDesktopActionGroup(std::move(actions), frame.widget);
    m_primary = footer->primaryButton();
    frame.content->addWidget(footer);
    return frame.widget;
}

QWidget *OnboardingStepFlow::buildMemoryTypes(QWidget *parent)
{
    const S s = windowTexts(this);
    StepFrame frame = stepFrame(s.onboardingMemoryTitle(), s.onboardingMemoryDescription(), parent);
    const auto holder = m_context.providers().read(memorySettingsProvider);
    const std::optional<MemorySettings> values = holder ? holder->value() : std::nullopt;
    // Until the server's settings come no kind is shown on or can be changed, and nothing can be
    // saved: a guess drawn now would be taken for the user's settings.
    const bool loading =
        !values && holder && holder->state().status == AsyncState<MemorySettings>::Status::loading;
    frame.content->addWidget(flowText(s.onboardingMemoryTypesLabel(), {.variant = VexoTextVariant::label,
                                                                        .tone = VexoTextTone::secondary},
                                      frame.widget));
    auto *grid = new QGridLayout;
    grid->setSpacing(8);
    int i = 0;
    for (const QString &kind : onboardingMemoryKinds()) {
        // The user's own choice comes first, then the server's value, then on. The server's value
        // counts only under its master switch: with useMemory false a kind is drawn off even if
        // valueFor(kind) is true.
        const bool on = !loading
                        && (m_memoryChoice.contains(kind) ? m_memoryChoice.value(kind)
                                                          : (values ? values->useMemory && values->valueFor(kind) : true));
        std::function<void()> toggle;
        if (!loading) {
            // The handler flips the state it was drawn with. That stays correct because each press
            // redraws and so makes a new handler: a chip drawn on stores false, and the next one
            // drawn stores true. Nothing is sent until the primary button is pressed.
            toggle = [this, kind, on] {
                if (m_busy)
                    return;
                m_memoryChoice.insert(kind, !on);
                render();
            };
        }
        auto *chip = new VexoChip(memorySceneLabel(s, kind), std::move(toggle), {.selected = on, .compact = false},
                                  frame.widget);
        chip->setObjectName(QStringLiteral("onboardingMemory_") + kind);
        m_chips.append(chip);
        if (on)
            m_selected.append(chip->objectName());
        addChoiceChip(*grid, chip, i++, 2);
    }
    // The chips use columns 0 and 1; the empty column 2 takes the spare width, which keeps them at
    // their natural size.
    grid->setColumnStretch(2, 1);
    frame.content->addLayout(grid);
    VexoDesktopActionGroup::Options actions;
    actions.primaryLabel = s.onboardingMemoryContinue();
    actions.primaryLoading = m_busy || loading;
    actions.onPrimary = [this] { pressPrimary(); };
    actions.secondaryLabel = s.onboardingMemorySkip();
    actions.onSecondary = [this] { pressSecondary(); };
    auto *footer = new VexoDesktopActionGroup(std::move(actions), frame.widget);
    m_primary = footer->primaryButton();
    m_secondary = footer->secondaryButton();
    frame.content->addWidget(footer);
    return frame.widget;
}

// Compares the choices with the server's values, sends the differences and moves on when all of
// them were saved. With nothing to send it goes straight to the next step.
void OnboardingStepFlow::saveMemoryTypes()
{
    const auto holder = m_context.providers().read(memorySettingsProvider);
    if (!holder || !holder->value()) {
        // Still loading: the step's button waits for the settings; only a failed load is told.
        if (!holder || holder->state().status != AsyncState<MemorySettings>::Status::loading)
            toast(windowTexts(this).onboardingMemorySaveFailed());
        return;
    }
    // Only the kinds the user changed travel; the rest stay as the server has them.
    QList<std::pair<QString, bool>> changes;
    const MemorySettings &values = *holder->value();
    for (const QString &kind : onboardingMemoryKinds()) {
        if (!m_memoryChoice.contains(kind))
            continue;
        // Uses the same rule as the chips, so the comparison is with what the user saw. A kind
        // switched off and on again is still in m_memoryChoice, but equals the server's value and
        // is not sent.
        const bool now = values.useMemory && values.valueFor(kind);
        if (m_memoryChoice.value(kind) != now)
            changes.append({kind, m_memoryChoice.value(kind)});
    }
    if (changes.isEmpty()) {
        next();
        return;
    }
    m_busy = true;
    render();
    // The lambda captures nothing and takes everything as parameters, because a coroutine copies
    // its parameters into its frame, while the lambda object is gone after this statement. The
    // returned task may be dropped: a QCoro task starts at once and runs on without it.
    [](QPointer<OnboardingStepFlow> self, std::shared_ptr<MemorySettingsNotifier> holder,
       QList<std::pair<QString, bool>> changes) -> QCoro::Task<> {
        bool ok = true;
        // The kinds are saved one after the other. A failure does not stop the rest, it just makes
        // the overall result false, so one refused kind does not hold back the others.
        for (const auto &[kind, on] : changes) {
            QCoro::Task<bool> saving = on ? holder->enableKind(kind) : holder->disableKind(kind);
            const bool saved = co_await std::move(saving);
            ok = ok && saved;
            // The flow can be deleted during any co_await, so self is tested before each later
            // use. If it is gone, the remaining kinds are not sent.
            if (!self)
                co_return;
        }
        // Cleared before anything is drawn, because the builders read m_busy for the loading state
        // and for which buttons are enabled.
        self->m_busy = false;
        if (!ok) {
            // m_memoryChoice is kept after a failure, so the chips still show what was chosen, and
            // another press compares again with the holder's current values.
            self->render();
            self->toast(windowTexts(self).onboardingMemorySaveFailed());
            co_return;
        }
        self->next();
    }(QPointer<OnboardingStepFlow>(this), holder, std::move(changes));
}

QWidget *OnboardingStepFlow::buildProfile(QWidget *parent)
{
    // Form and review share the profile step: whether m_review is set decides which one is drawn,
    // and pressSecondary() returns to the form by resetting it.
    if (m_review)
        return buildReview(parent);
    const S s = windowTexts(this);
    StepFrame frame = stepFrame(s.onboardingProfileTitle(), s.onboardingProfileDescription(), parent);
    const auto context = m_context.providers().read(profileOnboardingContextProvider);
    const QList<OnboardingIndustry> industries = offeredOnboardingIndustries(
        context && context->state().context ? context->state().context->industries : QList<OnboardingIndustry>{});
    // This runs on each redraw because the offered list can change when the server's context
    // arrives. An industry that is still offered stays chosen; otherwise the first one takes its
    // place, so a non-empty list has one chip selected.
    if (m_industry.isEmpty() || std::none_of(industries.begin(), industries.end(),
                                             [this](const OnboardingIndustry &i) { return i.code == m_industry; }))
        m_industry = industries.value(0).code;

    frame.content->addWidget(flowText(s.onboardingProfileIndustry(), {.variant = VexoTextVariant::label,
                                                                       .tone = VexoTextTone::secondary},
                                      frame.widget));
    auto *grid = new QGridLayout;
    grid->setSpacing(8);
    int i = 0;
    for (const OnboardingIndustry &industry : industries) {
        const QString code = industry.code;
        auto *chip = new VexoChip(onboardingIndustryName(s, industry),
                                  [this, code] {
                                      // A press on the selected chip does nothing, so the choice
                                      // can be moved but not cleared. Moving it leaves m_details
                                      // alone, and coming back to an industry shows the text typed
                                      // there before.
                                      if (m_busy || code == m_industry)
                                          return;
                                      m_industry = code;
                                      render();
                                  },
                                  {.selected = code == m_industry}, frame.widget);
        chip->setObjectName(QStringLiteral("onboardingIndustry_") + code);
        m_chips.append(chip);
        if (code == m_industry)
            m_selected.append(chip->objectName());
        addChoiceChip(*grid, chip, i++, 3);
    }
    grid->setColumnStretch(3, 1);
    frame.content->addLayout(grid);

    const auto field = [&](const QString &key, const QString &label, const QString &hint, const QString &value,
                           std::function<void(const QString &)> onChanged) {
        auto *edit = new VexoTextField({.label = label, .hintText = hint}, frame.widget);
        edit->setObjectName(QStringLiteral("onboardingProfile_") + key);
        edit->setText(value);
        // The handler is attached after the text is set, so filling the field from the members
        // cannot count as typing. The handlers below store the text without a redraw, which would
        // replace the field in the middle of a word.
        edit->setOnChanged(std::move(onChanged));
        m_fields.append(edit);
        frame.content->addWidget(edit);
    };
    field(QStringLiteral("company"), s.onboardingProfileCompany(), s.onboardingProfileCompanyHint(), m_company,
          [this](const QString &text) { m_company = text; });
    for (const OnboardingDetailField &detail : onboardingDetailFields(s, m_industry)) {
        // The key is copied because the handler outlives this loop, and detail refers to an
        // element of a list that does not.
        const QString key = detail.key;
        field(key, detail.label, detail.hint, m_details.value(key),
              [this, key](const QString &text) { m_details.insert(key, text); });
    }
    // The voice shortcut: a spoken introduction the server turns into the fields above.
    auto *voiceRow = new QHBoxLayout;
    voiceRow->addWidget(flowText(s.onboardingProfileVoiceShortcut(), {.variant = VexoTextVariant::caption,
                                                                       .tone = VexoTextTone::secondary},
                                 frame.widget),
                        1);
    m_voiceShortcut = new VexoButton(s.onboardingProfileUseRecording(), [this] { recordIntroduction(); },
                                     {.variant = VexoButtonVariant::secondary}, frame.widget);
    m_voiceShortcut->setObjectName(QStringLiteral("onboardingProfileVoiceShortcut"));
    m_voiceShortcut->setAccessibleName(s.onboardingProfileVoiceA11y());
    m_voiceShortcut->setEnabled(!m_busy);
    voiceRow->addWidget(m_voiceShortcut);
    frame.content->addLayout(voiceRow);
    frame.content->addWidget(flowText(s.onboardingProfileAside(), {.variant = VexoTextVariant::caption,
                                                                    .tone = VexoTextTone::tertiary},
                                      frame.widget));
    VexoDesktopActionGroup::Options actions;
    actions.primaryLabel = s.onboardingProfileFinish();
    actions.primaryLoading = m_busy;
    actions.onPrimary = [this] { pressPrimary(); };
    actions.secondaryLabel = s.onboardingProfileSkip();
    actions.onSecondary = [this] { pressSecondary(); };
    auto *footer = new VexoDesktopActionGroup(std::move(actions), frame.widget);
    m_primary = footer->primaryButton();
    m_secondary = footer->secondaryButton();
    frame.content->addWidget(footer);
    return frame.widget;
}

// Gathers the form and, if there is one, the review into one profile, then saves it and marks the
// onboarding completed as two server calls in that order.
void OnboardingStepFlow::saveProfile()
{
    const auto service = m_context.providers().read(onboardingServiceProvider);
    if (!service) {
        toast(windowTexts(this).onboardingProfileSaveFailed());
        return;
    }
    if (m_review)
        fillFormFromReview();
    OnboardingProfile profile;
    profile.industry = m_industry;
    profile.company = m_company;
    // Only the details the chosen industry asks for; what was typed for another stays unsent.
    for (const OnboardingDetailField &detail : onboardingDetailFields(windowTexts(this), m_industry))
        profile.details.append({detail.key, m_details.value(detail.key)});
    // The confirmed rows of the review travel beside them; the form's own fields came from it already.
    if (m_review) {
        for (const auto &[key, value] : m_review->confirmedFields()) {
            // Keeps each key to a single entry. A confirmed company row is skipped, as
            // profile.company already holds it, and so is a detail the form asks for. Rows
            // appended by this loop count too, so a key that comes twice in the review is sent
            // with its first value.
            const bool inForm = key == QLatin1String("company") || key == QLatin1String("industry")
                                || std::any_of(profile.details.begin(), profile.details.end(),
                                               [&key](const auto &detail) { return detail.first == key; });
            if (!inForm)
                profile.details.append({key, value});
        }
    }
    m_busy = true;
    render();
    [](QPointer<OnboardingStepFlow> self, std::shared_ptr<OnboardingService> service,
       OnboardingProfile profile) -> QCoro::Task<> {
        QCoro::Task<bool> saving = service->saveProfile(std::move(profile));
        const bool saved = co_await std::move(saving);
        if (!self)
            co_return;
        // Completion is requested only after a successful save. If that second call fails, the
        // profile is already stored, and pressing again repeats both calls.
        if (!saved) {
            self->m_busy = false;
            self->render();
            self->toast(windowTexts(self).onboardingProfileSaveFailed());
            co_return;
        }
        QCoro::Task<bool> completing = service->complete();
        const bool completed = co_await std::move(completing);
        if (!self)
            co_return;
        self->m_busy = false;
        if (!completed) {
            self->render();
            self->toast(windowTexts(self).onboardingProfileActionFailed());
            co_return;
        }
        // Last on purpose: the callback may delete the flow, and nothing here uses self
        // afterwards.
        self->finish(true);
    }(QPointer<OnboardingStepFlow>(this), service, std::move(profile));
}

} // namespace vexo
