/*
 * Shows the user's voiceprint and the official voice, each with a preview, and hosts the recorder
 * for a new voiceprint. The panel has one body at a time: an error, a loading state, the cards or
 * the recorder. Changes of the voice settings, the model settings, the preview players or the
 * language lead to render(), which builds the body anew from the providers' current values, so the
 * button pointers last until the next replacement. While the recorder is open, render() does
 * nothing; closeRecorder() brings the cards back. Waiting work runs in coroutines that hold the
 * panel through a QPointer.
 */
#include "pages/settings/sound_management_panel.h"

#include "app/app_context.h"
#include "pages/settings/settings_panel_frame.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "pages/settings/voiceprint_recording_view.h"
#include "providers/settings_providers.h"
#include "services/settings/settings_extras_repository.h"
#include "services/settings/model_settings_notifier.h"
#include "services/speech/chat_tts_reader.h"
#include "services/speech/settings_preview_audio_coordinator.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_avatar.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_chip.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_see_through_scroll.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_text_field.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/vexo_voiceprint_waveform.h"
#include "widgets/base/window_texts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtDebug>

namespace vexo {

namespace {

const QString kPlayIcon = QStringLiteral("assets/icons/vexo/play.svg");
const QString kPauseIcon = QStringLiteral("assets/icons/vexo/pause.svg");
const QString kPlusIcon = QStringLiteral("assets/icons/vexo/plus.svg");

// A card surface of the panel.
using SoundCard = SettingsCard;

// The block that opens the recorder: a plus and the label inside a dashed rounded outline.
class DashedRecordButton : public VexoPressable
{
public:
    static constexpr double radius = 10;

    // The children must exist before the loop below, since findChildren() sees just those present
    // at the call. They let mouse events through, so the whole block acts as one button.
    DashedRecordButton(const QString &label, std::function<void()> onTap, QWidget *parent) : VexoPressable(parent)
    {
        setMinimumHeight(36);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(6);
        row->addStretch(1);
        auto *icon = new VexoIcon(kPlusIcon, this);
        icon->setFixedSize(16, 16);
        row->addWidget(icon);
        m_text = new VexoText(label, {.variant = VexoTextVariant::body, .weight = VexoTextWeight::semibold}, this);
        row->addWidget(m_text);
        row->addStretch(1);
        for (QWidget *child : findChildren<QWidget *>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        setSemanticLabel(label);
        setOnTap(std::move(onTap));
    }

protected:
    // The outline is drawn by paintEvent(), so besides the opacity for the content a repaint is
    // needed to dim the dashes as well.
    void onPressableStateChanged() override
    {
        setDrawOpacity(pressed() ? 0.68 : 1.0);
        update();
    }
    void paintEvent(QPaintEvent *event) override
    {
        VexoPressable::paintEvent(event);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(pressed() ? 0.68 : 1.0);
        // Dashes of 6 and gaps of 4 along the outline, 1.5 wide; Qt counts them in pen widths.
        QPen pen(vexo(this).borderStrong.toQColor(), 1.5);
        pen.setCapStyle(Qt::RoundCap);
        // In pen widths the pattern is 6 / 1.5 = 4 on and 4 / 1.5, about 2.67, off. A change of
        // the pen's width has to be made in these divisors too.
        pen.setDashPattern({6 / 1.5, 4 / 1.5});
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // A stroke is centred on its path, so the rectangle is inset by half the pen's width, 1.5
        // / 2 = 0.75; without that the outer half would be cut off at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    }

private:
    VexoText *m_text = nullptr;
};

// The play or pause action at a card row's end.
VexoButton *playbackAction(bool active, const QString &label, const QString &pauseLabel, std::function<void()> onPressed,
                           QWidget *parent)
{
    auto *button = new VexoButton(active ? pauseLabel : label, std::move(onPressed),
                                  {.variant = VexoButtonVariant::ghost, .size = VexoControlSize::xs}, parent);
    button->setLeading(new VexoIcon(active ? kPauseIcon : kPlayIcon));
    return button;
}

// Wraps the text unless the options limit its lines, as the voiceprint name does with one line and
// an ellipsis.
VexoText *line(const QString &text, VexoText::Options options, QWidget *parent)
{
    auto *label = new VexoText(text, options, parent);
    label->setWordWrap(!options.maxLines);
    return label;
}

// The voiceprint's new name: the trimmed text on save, nothing on cancel, close or a click outside.
void showEditVoiceprintNameDialog(QWidget *context, const QString &initial, std::function<void(std::optional<QString>)> onResult)
{
    QWidget *window = VexoOverlayRoot::of(context);
    if (!window)
        return;
    auto *route = new VexoDialogRoute(window, true, [onResult = std::move(onResult)](std::optional<QVariant> result) {
        onResult(result ? std::optional<QString>(result->toString()) : std::nullopt);
    }); // owned by window
    const S s = windowTexts(context);
    auto *field = new VexoTextField({.label = s.settingsSoundNameLabel(), .hintText = s.settingsSoundNameHint(),
                                     .autofocus = true});
    field->setObjectName(QStringLiteral("settingsSoundNameField"));
    field->setText(initial);
    // The save action can be held longer than the dialog lives, so it reaches the route and the
    // field through guarded pointers and does nothing once either is gone.
    QPointer<VexoDialogRoute> guard(route);
    QPointer<VexoTextField> typed(field);
    auto *panel = new VexoDesktopDialogPanel(
        {.title = s.settingsSoundEditNameTitle(),
         .message = s.settingsSoundEditNameDesc(),
         .onClose = route->closer(),
         .closeLabel = s.settingsSoundEditNameClose(),
         .body = field,
         .primaryAction = VexoDesktopDialogAction{.label = s.commonSave(),
                                                  .onPressed =
                                                      [guard, typed] {
                                                          if (guard && typed)
                                                              guard->close(QVariant(typed->text().trimmed()));
                                                      },
                                                  .buttonKey = QStringLiteral("settingsSoundNameSave")},
         .secondaryAction = VexoDesktopDialogAction{.label = s.commonCancel(),
                                                    .onPressed = route->closer(),
                                                    .variant = VexoButtonVariant::secondary,
                                                    .buttonKey = QStringLiteral("settingsSoundNameCancel")},
         .width = VexoDesktopDialogWidth::standard},
        route);
    panel->setObjectName(QStringLiteral("settingsSoundNameDialog"));
    route->setPanel(panel); // owned by route
}

} // namespace

// Connects to its sources first and then renders once from what they already hold. m_previews may
// be null; the panel then still shows its cards, and a tap on a preview gives a message instead.
SoundManagementPanel::SoundManagementPanel(AppContext &context, SettingsPanelHooks hooks, QWidget *parent)
    : QWidget(parent), m_context(context), m_hooks(std::move(hooks)), m_previews(ChatTtsReader::previewsOf(context))
{
    setObjectName(QStringLiteral("soundManagementPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_previews) {
        connect(&m_previews->myVoice(), &WsTtsStreamPreviewPlayer::changed, this, [this] { render(); });
        connect(&m_previews->timbre(), &WsTtsPreviewPlayer::changed, this, [this] { render(); });
        // Releases previews that may still be held from before the panel opened. A QCoro task
        // starts at once and runs on when its handle is dropped, so the constructor does not wait
        // for it.
        QCoro::Task<TtsSerialOutcome> releasing = m_previews->releaseAll();
        Q_UNUSED(releasing);
    }
    if (auto voice = m_context.providers().read(voiceSettingsProvider))
        connect(voice.get(), &CachedStateHolder::changed, this, [this] { render(); });
    if (auto models = m_context.providers().read(modelSettingsProvider)) {
        connect(models.get(), &CachedStateHolder::changed, this, [this] { render(); });
        // The model settings load on demand; the official voice card needs them.
        if (!models->value())
            models->build();
    }
    followWindowTexts(this, [this] { render(); });
    render();
    QPointer<SoundManagementPanel> self(this);
    // Clears the subpage header from the event loop, after the constructor has returned, so the
    // host is not called back while it is still creating the panel.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self && self->m_hooks.onHeaderChanged)
                self->m_hooks.onHeaderChanged(std::nullopt);
        },
        Qt::QueuedConnection);
}

// Disconnects before the release: stopping a player can emit changed, and that would call render()
// on a panel that is being destroyed.
SoundManagementPanel::~SoundManagementPanel()
{
    if (m_previews) {
        disconnect(&m_previews->myVoice(), nullptr, this, nullptr);
        disconnect(&m_previews->timbre(), nullptr, this, nullptr);
        QCoro::Task<TtsSerialOutcome> releasing = m_previews->releaseAll();
        Q_UNUSED(releasing);
    }
}

// Takes the first code point, not the first QChar, so a character outside the basic plane is not
// cut in half. Just ASCII letters are raised: " guest" gives "G", "élan" gives "é". A name of
// nothing but spaces gives the fallback.
QString SoundManagementPanel::initialsFromName(const QString &name, const QString &fallback)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return fallback;
    const char32_t first = trimmed.toUcs4().front();
    if ((first >= U'a' && first <= U'z') || (first >= U'A' && first <= U'Z'))
        return QString(QChar(char16_t(first))).toUpper();
    return QString::fromUcs4(&first, 1);
}

// Asks the player for the key of the current voice id, so playback under another key does not show
// this card as playing. Without a coordinator or a voice id the answer is false.
bool SoundManagementPanel::myVoiceActive() const
{
    const auto voice = m_context.providers().read(voiceSettingsProvider);
    const QString voiceId = voice && voice->value() ? voice->value()->voiceId.trimmed() : QString();
    return m_previews && !voiceId.isEmpty() && m_previews->myVoice().isActive(WsTtsStreamPreviewPlayer::keyFor(voiceId));
}

bool SoundManagementPanel::timbreActive() const
{
    return m_previews && m_previews->timbre().isActive();
}

// Swaps in the new body and forgets the pointers into the old one. Call it before building the
// cards: the builders set these members, and a later call would clear them again.
void SoundManagementPanel::replaceBody(QWidget *body)
{
    if (m_body) {
        // A tap inside the old body may be what brought this change.
        m_body->hide();
        m_body->deleteLater();
    }
    // These widgets go away with the old body. A builder sets just the ones it creates, so a null
    // here means that the current body has no such part.
    m_badge = nullptr;
    m_name = nullptr;
    m_myVoiceButton = nullptr;
    m_timbreButton = nullptr;
    m_editButton = nullptr;
    m_timbreCard = nullptr;
    m_recordButton = nullptr;
    m_avatar = nullptr;
    m_waveform = nullptr;
    m_body = body;
    layout()->addWidget(body);
    body->show();
}

// Chooses the body from the voice settings. A value takes precedence over the status, so settings
// already loaded stay on show even if a later load reports an error.
void SoundManagementPanel::render()
{
    // The recorder keeps its take across profile and text changes.
    if (m_recorder)
        return;
    const auto voice = m_context.providers().read(voiceSettingsProvider);
    if (!voice)
        return;
    const auto &state = voice->state();
    if (!state.value) {
        if (state.status == AsyncState<VoiceSettings>::Status::error) {
            QPointer<SoundManagementPanel> self(this);
            replaceBody(new SettingsPanelError(
                [self] { return self ? windowTexts(self).settingsSoundLoadFailed() : QString(); },
                [self] {
                    if (self)
                        invalidateSettingsHolder(self->m_context.providers(), voiceSettingsProvider);
                },
                this));
        } else if (!qobject_cast<SettingsPanelLoading *>(m_body.data())) {
            replaceBody(new SettingsPanelLoading(this));
        }
        return;
    }
    // The cards are new widgets on each pass. Whatever must outlast a change belongs in the panel
    // or the providers, not in a card.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("soundManagementScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *column = new QWidget;
    column->setAutoFillBackground(false);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 24);
    columnLayout->setSpacing(16);
    scroll->setWidget(column);
    makeScrollAreaSeeThrough(scroll);
    // Has to come before the builders below, because replaceBody() clears the members they fill.
    replaceBody(scroll);
    columnLayout->addWidget(buildVoiceprintCard(column));
    if (QWidget *timbre = buildTimbreCard(column))
        columnLayout->addWidget(timbre);
    columnLayout->addStretch(1);
}

// Needs loaded voice settings: the value is dereferenced without a test, which holds because
// render() returns earlier when there is none.
QWidget *SoundManagementPanel::buildVoiceprintCard(QWidget *parent)
{
    const S s = windowTexts(this);
    const VoiceSettings &settings = *m_context.providers().read(voiceSettingsProvider)->value();
    const QString nickname = settings.voiceprintNickname.trimmed();
    // The label for an unnamed voice is just for display. The avatar below gets the real nickname,
    // so an empty one leads to its own fallback initial and not to the first letter of this label.
    const QString shownName = nickname.isEmpty() ? s.onboardingVoiceSelfLabel() : nickname;
    const bool canPreview = !settings.voiceId.trimmed().isEmpty();
    const bool active = myVoiceActive();

    auto *card = new SoundCard(parent);
    card->setObjectName(QStringLiteral("soundVoiceprintCard"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(12);
    auto *header = new QHBoxLayout;
    header->addWidget(line(s.settingsSoundMyVoiceprint(), {.variant = VexoTextVariant::bodyLarge,
                                                           .weight = VexoTextWeight::semibold},
                           card),
                      1);
    m_badge = new VexoBadge(settings.voiceprintRegistered ? s.settingsSoundRegistered() : s.settingsSoundNotRegistered(),
                            settings.voiceprintRegistered ? VexoTone::success : VexoTone::neutral, card);
    header->addWidget(m_badge);
    column->addLayout(header);

    QPointer<SoundManagementPanel> self(this);
    // Without a registered voiceprint the card ends with the record button. The name, preview,
    // waveform and edit members stay null, as replaceBody() left them.
    if (!settings.voiceprintRegistered) {
        auto *record = new DashedRecordButton(s.settingsSoundRecord(),
                                              [self] {
                                                  if (self)
                                                      self->openRecorder();
                                              },
                                              card);
        record->setObjectName(QStringLiteral("soundRecordButton"));
        m_recordButton = record;
        column->addWidget(record);
        return card;
    }

    auto *identity = new QHBoxLayout;
    identity->setSpacing(12);
    auto *avatar = new VexoAvatar({.label = initialsFromName(nickname, s.commonSelfInitial()),
                                   .size = VexoAvatarSize::md, .tone = VexoAvatarTone::brand},
                                  card);
    avatar->setObjectName(QStringLiteral("soundVoiceprintAvatar"));
    m_avatar = avatar;
    identity->addWidget(avatar);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    m_name = line(shownName, {.variant = VexoTextVariant::body, .weight = VexoTextWeight::semibold, .maxLines = 1,
                              .ellipsis = true},
                  card);
    m_name->setObjectName(QStringLiteral("soundVoiceprintName"));
    names->addWidget(m_name);
    names->addWidget(line(s.settingsSoundDisplayHint(), {.variant = VexoTextVariant::caption,
                                                         .tone = VexoTextTone::secondary},
                          card));
    identity->addLayout(names, 1);
    if (canPreview) {
        // Exists just when there is a voice id to play; a registered voiceprint without one shows
        // its name and no preview button.
        m_myVoiceButton = playbackAction(active, s.commonPlay(), s.commonPause(),
                                         [self] {
                                             if (self)
                                                 self->toggleMyVoicePreview();
                                         },
                                         card);
        m_myVoiceButton->setObjectName(QStringLiteral("soundMyVoicePreview"));
        identity->addWidget(m_myVoiceButton, 0, Qt::AlignVCenter);
    }
    column->addLayout(identity);

    // The state is fixed at building. It follows playback because the player's changed signal
    // leads to render(), which makes a new waveform.
    m_waveform = new VexoVoiceprintWaveform(active ? VexoVoiceprintWaveformState::previewing
                                                   : VexoVoiceprintWaveformState::idle,
                                            VexoVoiceprintTone::standard, nullptr, VexoVoiceprintMotionMode::scrollLeft,
                                            card);
    column->addWidget(m_waveform, 0, Qt::AlignHCenter);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    m_editButton = new VexoButton(s.settingsSoundEditName(),
                                  [self] {
                                      if (self)
                                          self->editNickname();
                                  },
                                  {.variant = VexoButtonVariant::secondary, .size = VexoControlSize::sm, .fullWidth = true},
                                  card);
    m_editButton->setObjectName(QStringLiteral("soundEditName"));
    auto *rerecord = new VexoButton(s.settingsSoundRerecord(),
                                    [self] {
                                        if (self)
                                            self->openRecorder();
                                    },
                                    {.variant = VexoButtonVariant::secondary, .size = VexoControlSize::sm, .fullWidth = true},
                                    card);
    rerecord->setObjectName(QStringLiteral("soundRerecord"));
    // m_recordButton stands for whichever button opens the recorder: the dashed one before
    // registration, this one after it.
    m_recordButton = rerecord;
    actions->addWidget(m_editButton, 1);
    actions->addWidget(rerecord, 1);
    column->addLayout(actions);
    return card;
}

// Returns null when the models are not loaded, have no preview voice or give no label for it;
// render() then leaves the card out. When the models arrive, their changed signal renders again
// and the card can appear.
QWidget *SoundManagementPanel::buildTimbreCard(QWidget *parent)
{
    const auto models = m_context.providers().read(modelSettingsProvider);
    if (!models || !models->value() || !models->value()->hasTtsPreviewVoice())
        return nullptr;
    const QString label = models->value()->ttsPreviewLabel();
    if (label.isEmpty())
        return nullptr;
    const S s = windowTexts(this);
    auto *card = new SoundCard(parent);
    card->setObjectName(QStringLiteral("soundTimbreCard"));
    m_timbreCard = card;
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(line(s.settingsSoundTimbre(), {.variant = VexoTextVariant::bodyLarge,
                                                    .weight = VexoTextWeight::semibold},
                          card));
    texts->addWidget(line(s.settingsSoundTimbreHint(label), {.variant = VexoTextVariant::caption,
                                                             .tone = VexoTextTone::secondary},
                          card));
    row->addLayout(texts, 1);
    QPointer<SoundManagementPanel> self(this);
    m_timbreButton = playbackAction(timbreActive(), s.settingsSoundPreview(), s.commonPause(),
                                    [self] {
                                        if (self)
                                            self->toggleOfficialPreview();
                                    },
                                    card);
    m_timbreButton->setObjectName(QStringLiteral("soundTimbrePreview"));
    row->addWidget(m_timbreButton, 0, Qt::AlignVCenter);
    return card;
}

// Starts or stops the official voice's preview. The voice is read at the tap and not when the card
// was built, so the current selection is the one used.
void SoundManagementPanel::toggleOfficialPreview()
{
    const auto models = m_context.providers().read(modelSettingsProvider);
    const std::optional<TtsVoiceSelection> voice =
        models && models->value() ? models->value()->ttsPreviewVoice() : std::nullopt;
    if (!voice)
        return;
    if (!m_previews) {
        showVexoToast(window(), windowTexts(this).settingsSoundPlayUnavailable(), {.tone = VexoTone::danger});
        return;
    }
    // Panel, coordinator, voice and text are parameters because a coroutine copies those into its
    // frame; captures would be lost with the temporary lambda as soon as this statement ends.
    [](QPointer<SoundManagementPanel> self, SettingsPreviewAudioCoordinator *previews, TtsVoiceSelection voice,
       QString text) -> QCoro::Task<> {
        QCoro::Task<TtsSerialOutcome> toggling = previews->toggleTimbre(std::move(voice), std::move(text));
        const TtsSerialOutcome outcome = co_await std::move(toggling);
        if (outcome.ok)
            co_return;
        // A failure is logged even if the panel has gone during the wait; the message needs the
        // panel's window and is shown just while it exists.
        qWarning().noquote() << QStringLiteral("[timbre] tts preview failed: ") + outcome.error;
        if (self)
            showVexoToast(self->window(), windowTexts(self).settingsSoundTimbreFailed(), {.tone = VexoTone::danger});
    }(QPointer<SoundManagementPanel>(this), m_previews, *voice, windowTexts(this).settingsSoundTimbrePreviewText());
}

void SoundManagementPanel::toggleMyVoicePreview()
{
    const auto voice = m_context.providers().read(voiceSettingsProvider);
    // Trimmed as in myVoiceActive(), so the id that is played and the id whose state is asked for
    // are the same.
    const QString voiceId = voice && voice->value() ? voice->value()->voiceId.trimmed() : QString();
    if (voiceId.isEmpty())
        return;
    if (!m_previews) {
        showVexoToast(window(), windowTexts(this).settingsSoundPlayUnavailable(), {.tone = VexoTone::danger});
        return;
    }
    // Works like the coroutine in toggleOfficialPreview(), with its own log tag and message so
    // that the two failures can be told apart.
    [](QPointer<SoundManagementPanel> self, SettingsPreviewAudioCoordinator *previews, QString voiceId,
       QString text) -> QCoro::Task<> {
        QCoro::Task<TtsSerialOutcome> toggling = previews->toggleMyVoice(std::move(voiceId), std::move(text));
        const TtsSerialOutcome outcome = co_await std::move(toggling);
        if (outcome.ok)
            co_return;
        qWarning().noquote() << QStringLiteral("[my-voice] tts preview failed: ") + outcome.error;
        if (self)
            showVexoToast(self->window(), windowTexts(self).settingsSoundPlayFailed(), {.tone = VexoTone::danger});
    }(QPointer<SoundManagementPanel>(this), m_previews, voiceId, windowTexts(this).settingsSoundMyVoicePreviewText());
}

// Needs a signed-in user and does nothing without one. The dialog starts with the stored nickname,
// empty if there is none, and not with the label shown in its place.
void SoundManagementPanel::editNickname()
{
    const std::optional<QString> userId = signedInUserId(m_context.providers());
    if (!userId || userId->isEmpty())
        return;
    const auto voice = m_context.providers().read(voiceSettingsProvider);
    const QString current = voice && voice->value() ? voice->value()->voiceprintNickname.trimmed() : QString();
    QPointer<SoundManagementPanel> self(this);
    showEditVoiceprintNameDialog(this, current, [self](std::optional<QString> name) {
        // No name means the dialog was dismissed, and nothing is saved. An empty name is passed
        // on, so that saveNickname() can tell the user that one is required.
        if (self && name)
            self->saveNickname(*name);
    });
}

// Refuses a blank name before anything is sent. A successful save shows no message; the card is
// redrawn when the voice settings report a change.
void SoundManagementPanel::saveNickname(QString name)
{
    if (name.trimmed().isEmpty()) {
        showVexoToast(window(), windowTexts(this).settingsSoundNameRequired(), {.tone = VexoTone::danger});
        return;
    }
    const auto voice = m_context.providers().read(voiceSettingsProvider);
    if (!voice)
        return;
    // The shared pointer in the coroutine's frame keeps the notifier alive until the save is over,
    // even if the panel closes first.
    [](QPointer<SoundManagementPanel> self, std::shared_ptr<VoiceSettingsNotifier> voice, QString name) -> QCoro::Task<> {
        QCoro::Task<bool> saving = voice->updateVoiceprintNickname(std::move(name));
        const bool ok = co_await std::move(saving);
        if (!ok && self)
            showVexoToast(self->window(), windowTexts(self).commonSaveFailed(), {.tone = VexoTone::danger});
    }(QPointer<SoundManagementPanel>(this), voice, std::move(name));
}

VoiceprintRecordingView *SoundManagementPanel::recorder() const { return m_recorder.data(); }

// Opens the recorder once the previews are released, so that playback is dealt with before a
// recording can begin. It needs a signed-in user and does nothing while a recorder is open.
void SoundManagementPanel::openRecorder()
{
    const std::optional<QString> userId = signedInUserId(m_context.providers());
    if (!userId || userId->isEmpty() || m_recorder)
        return;
    const auto voice = m_context.providers().read(voiceSettingsProvider);
    const QString current = voice && voice->value() ? voice->value()->voiceprintNickname.trimmed() : QString();
    [](QPointer<SoundManagementPanel> self, SettingsPreviewAudioCoordinator *previews, QString userId,
       QString current) -> QCoro::Task<> {
        if (previews) {
            // The outcome is ignored on purpose of the cast: the recorder opens whether or not the
            // release reports an error.
            QCoro::Task<TtsSerialOutcome> releasing = previews->releaseAll();
            (void)co_await std::move(releasing);
        }
        if (self)
            self->showRecorder(userId, current.isEmpty() ? windowTexts(self).onboardingVoiceSelfLabel() : current);
    }(QPointer<SoundManagementPanel>(this), m_previews, *userId, current);
}

// Makes the recorder the panel's body. The second test of m_recorder matters because
// openRecorder() waits in between: two quick taps can both pass its check, and the later one ends
// here.
void SoundManagementPanel::showRecorder(const QString &userId, const QString &nickname)
{
    if (m_recorder)
        return;
    QPointer<SoundManagementPanel> self(this);
    const auto close = [self] {
        // The recorder may be what asked; it goes once its own call returned.
        QMetaObject::invokeMethod(
            self, [self] {
                if (self)
                    self->closeRecorder();
            },
            Qt::QueuedConnection);
    };
    VoiceprintRecordingOptions options = VoiceprintRecordingView::windowOptions(m_context);
    options.userId = userId;
    options.nickname = nickname;
    options.onClose = close;
    options.onCompleted = [self, close] {
        if (!self)
            return;
        // Invalidated before the close, so that the cards are built from the state that follows
        // the new recording. Any render() this causes in the meantime returns early, as the
        // recorder is still set; closeRecorder() makes up for it.
        invalidateSettingsHolder(self->m_context.providers(), voiceSettingsProvider);
        close();
    };
    options.onHeaderChanged = [self](SettingsSubpageHeader header) {
        if (self && self->m_hooks.onHeaderChanged)
            self->m_hooks.onHeaderChanged(std::move(header));
    };
    auto *recorder = new VoiceprintRecordingView(std::move(options), this);
    replaceBody(recorder);
    // From here on render() leaves the body alone, so a settings or language change cannot remove
    // a recording in progress.
    m_recorder = recorder;
    // The header's way back uses the same queued close as the recorder itself, so both ways out
    // end in closeRecorder().
    if (m_hooks.onHeaderChanged)
        m_hooks.onHeaderChanged(SettingsSubpageHeader{windowTexts(this).onboardingVoiceRecordTitle(), close, {}});
}

// Returns to the cards. Several close requests can be queued, and those after the first find no
// recorder and do nothing.
void SoundManagementPanel::closeRecorder()
{
    if (!m_recorder)
        return;
    // Cleared before render(), which would otherwise return at once and leave the recorder on
    // show. The recorder is still the body at this point, so replaceBody() hides it and has it
    // deleted later.
    m_recorder = nullptr;
    render();
    if (m_hooks.onHeaderChanged)
        m_hooks.onHeaderChanged(std::nullopt);
}

} // namespace vexo
