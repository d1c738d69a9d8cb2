/*
 * Shows the steps of a voice note as a dialog panel over a scrim and hands the user's choices back
 * to the host. New options go through rebuild(), which deletes the child widgets and builds the
 * panel for the current state, while meter readings take a lighter path through readMeter() and
 * touch only the existing card. Callbacks are looked up in m_options when a control fires and run
 * through call(). The pointers to panel, card and elapsed text become null when their widget is
 * deleted, so the update methods check them first.
 */
#include "widgets/base/vexo_voice_recording_sheet.h"

#include "common/guarded_call.h"
#include "generated/l10n.h"
#include "theme/vexo_shadow_painter.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_accessibility.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

constexpr int kCardMinHeight = 164;
constexpr int kBusyHeight = 82;
// Room around the surface for the glow: a widget cannot paint outside its own rectangle, so the
// card's layout reserves this margin and paintEvent() insets its box by the same amount. With the
// minimum surface height the card needs at least 164 + 2 * 24 = 212 pixels.
constexpr int kGlowMargin = 24;
constexpr double kBusyIndicatorSize = 36;

// The tap-to-close area under the panel.
class SheetScrim : public QWidget
{
public:
    SheetScrim(std::function<void()> onTap, QWidget *parent) : QWidget(parent), m_onTap(std::move(onTap))
    {
        setAccessibleName(windowTexts(this).voiceSheetCloseA11y());
        VexoAccessibility::setRole(this, QAccessible::Button);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        if (event->button() == Qt::LeftButton && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// The recording card: a subtle surface in a listening glow whose strength follows the level.
class RecordingCard : public QWidget
{
public:
    // Builds the two centred labels and hands the elapsed one back through elapsedOut, which must
    // not be null. The caller keeps that pointer to change the visible text, since setElapsed()
    // changes only the accessible name.
    RecordingCard(VexoText **elapsedOut, const QString &elapsed, QWidget *parent) : QWidget(parent)
    {
        auto *outer = new QVBoxLayout(this); // owned by this
        outer->setContentsMargins(kGlowMargin, kGlowMargin, kGlowMargin, kGlowMargin);
        auto *surface = new VexoSurface({.variant = VexoSurfaceVariant::subtle}, this);
        surface->setMinimumHeight(kCardMinHeight);
        auto *content = new QWidget();
        auto *column = new QVBoxLayout(content); // owned by content
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(rounded(vexoSpace(parent).insetControl()));
        column->addStretch(1);
        column->addWidget(new VexoText(windowTexts(this).voiceSheetRecordingBadge(), {VexoTextVariant::titleSmall,
                                                                        VexoTextTone::accent,
                                                                        VexoTextWeight::semibold, std::nullopt,
                                                                        Qt::AlignHCenter},
                                       content));
        auto *elapsedText = new VexoText(elapsed, {VexoTextVariant::title, VexoTextTone::accent,
                                                   VexoTextWeight::semibold, std::nullopt, Qt::AlignHCenter},
                                         content);
        column->addWidget(elapsedText);
        column->addStretch(1);
        surface->setChild(content);
        outer->addWidget(surface);
        *elapsedOut = elapsedText;
        VexoAccessibility::setRole(this, QAccessible::StaticText);
        setElapsed(elapsed);
    }

    void setElapsed(const QString &elapsed)
    {
        setAccessibleName(windowTexts(this).voiceSheetRecordingTitle() + QLatin1Char(' ') + elapsed);
    }
    void setLevel(double level)
    {
        m_level = std::clamp(level, 0.0, 1.0);
        update();
    }

protected:
    // Paints the glow on the card itself, which Qt draws before its children, so the surface lies
    // on top. Level 0 gives an opacity of 0.55, level 0.5 gives 0.55 + 0.225 = 0.775 and level 1
    // gives 1.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A quiet microphone still glows faintly; speech brightens it.
        p.setOpacity(0.55 + 0.45 * m_level);
        const QRectF box = QRectF(rect()).adjusted(kGlowMargin, kGlowMargin, -kGlowMargin, -kGlowMargin);
        m_shadows.paint(p, box, vexoShape(this).overlayDialog(), vexoEffects(this).glowListening);
    }

private:
    VexoShadowPainter m_shadows;
    double m_level = 0;
};

// The busy area of the processing state.
QWidget *busyArea(QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setFixedHeight(kBusyHeight);
    auto *l = new QVBoxLayout(box); // owned by box
    auto *spinner = new VexoSpinner(box);
    spinner->setSize(kBusyIndicatorSize);
    spinner->setColor(vexo(parent).actionAccent);
    l->addWidget(spinner, 0, Qt::AlignCenter);
    return box;
}

QWidget *stateIcon(const char *name, VexoColor color, QWidget *parent)
{
    auto *icon = new VexoIcon(VexoIcons::assetPath(QString::fromLatin1(name)), nullptr);
    icon->setSize(vexoIconSize(parent).prominent());
    icon->setColor(color);
    return icon;
}

} // namespace

// Whole seconds are cut, not rounded: 18999 ms gives 18 s and "00:18", 3725000 ms gives 3725 s and
// "62:05". A negative time counts as 0, and two digits are a minimum, so 100 minutes read
// "100:00".
QString formatVoiceRecordingElapsed(qint64 elapsedMs)
{
    const qint64 seconds = std::max<qint64>(0, elapsedMs) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

VexoVoiceRecordingErrorReason VexoVoiceRecordingSheet::effectiveReason(
    VexoVoiceRecordingState state, std::optional<VexoVoiceRecordingErrorReason> reason)
{
    if (reason)
        return *reason;
    return state == VexoVoiceRecordingState::captureError ? VexoVoiceRecordingErrorReason::noSpeech
                                                          : VexoVoiceRecordingErrorReason::network;
}

VexoVoiceRecordingSheet::ErrorCopy VexoVoiceRecordingSheet::errorCopy(const S &s, VexoVoiceRecordingErrorReason reason)
{
    // There is no default label, so a compiler can warn when a new reason lacks a case. noSpeech
    // leaves the switch and shares the final return with values outside the enum.
    switch (reason) {
    case VexoVoiceRecordingErrorReason::noisy: return {s.voiceSheetErrNoisyTitle(), s.voiceSheetErrNoisyBody()};
    case VexoVoiceRecordingErrorReason::interrupted:
        return {s.voiceSheetErrInterruptedTitle(), s.voiceSheetErrInterruptedBody()};
    case VexoVoiceRecordingErrorReason::network:
        return {s.voiceSheetErrNetworkTitle(), s.voiceSheetErrNetworkBody()};
    case VexoVoiceRecordingErrorReason::timeout:
        return {s.voiceSheetErrTimeoutTitle(), s.voiceSheetErrTimeoutBody()};
    case VexoVoiceRecordingErrorReason::noSpeech: break;
    }
    return {s.voiceSheetErrNoSpeechTitle(), s.voiceSheetErrNoSpeechBody()};
}

VexoVoiceRecordingSheet::VexoVoiceRecordingSheet(Options options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options))
{
    setObjectName(QStringLiteral("vexoVoiceRecordingSheet"));
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    // Colours, spacing and icon sizes are read while the panel is built, so a theme change needs a
    // full rebuild and not just a repaint.
    VexoThemeScope::follow(this, [this] { rebuild(); });
    rebuild();
}

// Replaces the options as a whole: fields the caller leaves out fall back to their defaults,
// callbacks included. The widgets are rebuilt even when nothing differs, which also moves the
// focus, so a running clock belongs in setElapsedLabel() or the meter.
void VexoVoiceRecordingSheet::setOptions(Options options)
{
    m_options = std::move(options);
    rebuild();
}

void VexoVoiceRecordingSheet::setElapsedLabel(const QString &label)
{
    // Kept in the options too, so a later rebuild, for example on a theme change, starts with the
    // current time.
    m_options.elapsedLabel = label;
    if (m_elapsed)
        m_elapsed->setText(label);
    // rebuild() sets m_card either to a RecordingCard or to null, which makes the cast valid.
    if (auto *card = static_cast<RecordingCard *>(m_card.data()))
        card->setElapsed(label);
}

void VexoVoiceRecordingSheet::setMeter(VexoVoiceRecordingMeter *meter)
{
    // The old link goes first, or the earlier meter would keep triggering readMeter() as well. A
    // null meter just ends the updates: the last level and label stay.
    disconnect(m_meterLink);
    m_meter = meter;
    if (meter) {
        m_meterLink = connect(meter, &VexoVoiceRecordingMeter::changed, this, [this] { readMeter(); });
        readMeter();
    }
}

void VexoVoiceRecordingSheet::readMeter()
{
    if (!m_meter)
        return;
    // Stored even when no card exists, so that a recording card built later starts at this level.
    m_level = std::clamp(m_meter->level(), 0.0, 1.0);
    if (auto *card = static_cast<RecordingCard *>(m_card.data()))
        card->setLevel(m_level);
    setElapsedLabel(formatVoiceRecordingElapsed(m_meter->elapsedMs()));
}

void VexoVoiceRecordingSheet::call(const std::function<void()> &callback, const char *what)
{
    if (callback)
        runGuarded("[VexoVoiceSheet]", what, callback);
}

// Order matters: the old widgets go before the visibility check, so a hidden sheet holds none, and
// the new panel is complete and shown before it is laid out and focused.
void VexoVoiceRecordingSheet::rebuild()
{
    // Direct children only: a recursive list would also hold grandchildren, already destroyed with
    // their parent by the time the loop reached them.
    for (QWidget *w : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        delete w;
    followParent();
    if (!m_options.visible) {
        // Nothing drawn and nothing in the way of the pointer.
        hide();
        return;
    }

    const S s = windowTexts(this);
    const VexoColors &c = vexo(this);
    const VexoVoiceRecordingState state = m_options.state;
    const auto dismiss = [this] { call(m_options.onDismiss, "onDismiss"); };
    auto makeAction = [this](const QString &label, std::function<void()> Options::*member, VexoButtonVariant v,
                             const char *what) {
        return VexoDesktopDialogAction{label, [this, member, what] { call(m_options.*member, what); }, v};
    };

    VexoDesktopDialogPanel::Options panel;
    // The panel's close control is wired to dismiss in each state, whatever barrierDismissible
    // says; that flag governs only the scrim and Escape.
    panel.onClose = dismiss;
    panel.closeLabel = s.voiceSheetCloseA11y();
    panel.width = VexoDesktopDialogWidth::compact;
    panel.useViewportHeight = true;
    const ErrorCopy error = errorCopy(windowTexts(this), effectiveReason(state, m_options.errorReason));
    m_card = nullptr;
    m_elapsed = nullptr;
    switch (state) {
    case VexoVoiceRecordingState::ready:
        panel.title = s.voiceSheetReadyTitle();
        panel.message = m_options.readyDescription.value_or(QString());
        panel.icon = stateIcon("mic", c.actionAccent, this);
        panel.secondaryAction = makeAction(s.voiceSheetSkip(), &Options::onDismiss, VexoButtonVariant::secondary,
                                           "onDismiss");
        panel.primaryAction = makeAction(s.voiceSheetStart(), &Options::onStart, VexoButtonVariant::primary,
                                         "onStart");
        break;
    case VexoVoiceRecordingState::recording: {
        panel.title = s.voiceSheetRecordingTitle();
        panel.message = s.voiceSheetRecordingDesc();
        VexoText *elapsed = nullptr;
        auto *card = new RecordingCard(&elapsed, m_options.elapsedLabel, this);
        // A new card starts at level 0; passing on the last level keeps the glow steady when a
        // rebuild happens in mid-recording.
        card->setLevel(m_level);
        m_card = card;
        m_elapsed = elapsed;
        panel.body = card;
        panel.secondaryAction = makeAction(s.voiceSheetCancelRecording(), &Options::onDismiss,
                                           VexoButtonVariant::secondary, "onDismiss");
        panel.primaryAction = makeAction(s.voiceSheetStopOrganize(), &Options::onStop, VexoButtonVariant::primary,
                                         "onStop");
        break;
    }
    case VexoVoiceRecordingState::processing:
        panel.title = s.voiceSheetOrganizingTitle();
        panel.message = s.voiceSheetOrganizingDesc();
        panel.body = busyArea(this);
        break;
    case VexoVoiceRecordingState::complete: {
        panel.title = s.voiceSheetDoneTitle();
        panel.message = s.voiceSheetDoneDesc();
        panel.icon = stateIcon("check", c.statusSuccess, this);
        auto *transcript = new VexoText(m_options.transcript.value_or(s.voiceSheetDefaultTranscript()),
                                        {VexoTextVariant::body, VexoTextTone::secondary, VexoTextWeight::regular},
                                        this);
        transcript->setWordWrap(true);
        transcript->setTextInteractionFlags(Qt::TextSelectableByMouse);
        panel.body = transcript;
        panel.secondaryAction = makeAction(s.voiceSheetClose(), &Options::onDismiss, VexoButtonVariant::secondary,
                                           "onDismiss");
        panel.primaryAction = makeAction(m_options.doneLabel.value_or(s.commonDone()), &Options::onDone,
                                         VexoButtonVariant::primary, "onDone");
        break;
    }
    case VexoVoiceRecordingState::captureError:
    case VexoVoiceRecordingState::processingError:
        panel.title = error.title;
        panel.message = error.body;
        panel.icon = stateIcon("warning", c.statusDanger, this);
        panel.secondaryAction = makeAction(s.voiceSheetDismiss(), &Options::onDismiss, VexoButtonVariant::secondary,
                                           "onDismiss");
        if (state == VexoVoiceRecordingState::captureError) {
            panel.primaryAction = makeAction(s.voiceSheetRerecord(), &Options::onRerecord,
                                             VexoButtonVariant::primary, "onRerecord");
        } else {
            // Without onReorganize the main button calls onRerecord, as the small button below
            // does too. The choice is made here and stays current because setOptions() rebuilds.
            panel.primaryAction = makeAction(s.voiceSheetReorganize(),
                                             m_options.onReorganize ? &Options::onReorganize : &Options::onRerecord,
                                             VexoButtonVariant::primary, "onReorganize");
            auto *switchHolder = new QWidget(this);
            auto *l = new QVBoxLayout(switchHolder); // owned by the holder
            l->setContentsMargins(0, 0, 0, 0);
            l->addWidget(new VexoButton(s.voiceSheetSwitchRerecord(),
                                        [this] { call(m_options.onRerecord, "onRerecord"); },
                                        {.variant = VexoButtonVariant::ghost, .size = VexoControlSize::sm},
                                        switchHolder),
                         0, Qt::AlignLeft);
            panel.body = switchHolder;
        }
        break;
    }

    // A child made in a shown widget stays hidden until shown: the sheet is shown from its first
    // state on, and each later state builds its scrim and panel anew.
    if (m_options.barrierDismissible)
        (new SheetScrim(dismiss, this))->show(); // owned by this, under the panel
    // Made after the scrim, because Qt stacks later siblings on top; the other way round the scrim
    // would cover the panel and take its clicks.
    m_panel = new VexoDesktopDialogPanel(std::move(panel), this); // owned by this
    m_panel->setObjectName(QStringLiteral("vexoVoiceSheetPanel"));
    m_panel->show();
    show();
    raise();
    // Comes after show(), since Qt holds back resize events for hidden widgets and relayout()
    // relies on resizeEvent() to place the panel.
    relayout();
    // A focused button was deleted with the old panel, so the focus is set again on each rebuild.
    // Key presses the button ignores then climb to the sheet's keyPressEvent().
    if (VexoButton *primary = m_panel->primaryButton())
        primary->setFocus(Qt::OtherFocusReason);
    else if (m_panel->closeButton())
        m_panel->closeButton()->setFocus(Qt::OtherFocusReason);
}

// Keeps the event filter on the current parent, or on none when embedded. The old target loses the
// filter before the new one gets it, so at most one parent is watched. A new parent is noticed
// only at the next rebuild.
void VexoVoiceRecordingSheet::followParent()
{
    QWidget *p = m_options.embedded ? nullptr : parentWidget();
    if (m_watchedParent == p)
        return;
    if (m_watchedParent)
        m_watchedParent->removeEventFilter(this);
    m_watchedParent = p;
    if (p)
        p->installEventFilter(this);
}

bool VexoVoiceRecordingSheet::eventFilter(QObject *watched, QEvent *event)
{
    // By the time a filter sees Resize the parent already has its new size, so relayout() can read
    // its rect().
    if (watched == m_watchedParent && event->type() == QEvent::Resize)
        relayout();
    return QWidget::eventFilter(watched, event);
}

// Works in two passes when the sheet fills its parent: the first sets the geometry and returns,
// and the resize event this causes calls the method again, now with equal geometry, to place the
// contents. An embedded sheet skips the first pass and keeps the geometry its host gives it.
void VexoVoiceRecordingSheet::relayout()
{
    if (!m_options.embedded && parentWidget() && geometry() != parentWidget()->rect()) {
        setGeometry(parentWidget()->rect()); // resizeEvent lays out the panel
        return;
    }
    for (QWidget *w : findChildren<SheetScrim *>(Qt::FindDirectChildrenOnly))
        w->setGeometry(rect());
    if (!m_panel)
        return;
    const int gutter = rounded(vexoSpace(this).pageGutter());
    centreVexoOverlayContent(m_panel, rect().adjusted(gutter, gutter, -gutter, -gutter), m_panel->maximumSize());
}

void VexoVoiceRecordingSheet::resizeEvent(QResizeEvent *) { relayout(); }

void VexoVoiceRecordingSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), vexo(this).backgroundScrim.toQColor());
}

void VexoVoiceRecordingSheet::mousePressEvent(QMouseEvent *event)
{
    event->accept(); // without the scrim, a tap beside the panel reaches nothing below
}

void VexoVoiceRecordingSheet::keyPressEvent(QKeyEvent *event)
{
    // Escape obeys the same flag as the scrim; when the flag is off the key goes to the base class
    // like the others.
    if (event->key() == Qt::Key_Escape && m_options.barrierDismissible) {
        call(m_options.onDismiss, "onDismiss");
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace vexo
