/*
 * Fills the recording window with a centred message and its buttons while the session is in a
 * state that blocks normal use. Session changes go through refresh(), which turns them into a
 * state; setState() drops repeats and rebuild() replaces the whole content. Language and theme
 * changes go straight to rebuild() with the state kept. Button presses go to the caller's handlers
 * when given, else to the session, whose next change brings the panel up to date. Wrapped texts
 * are measured for a fixed width, so a resize that alters the content width also rebuilds.
 */
#include "widgets/record/meeting_record_blocking_panel.h"

#include "services/recording/meeting_record_session.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_status.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/record/meeting_record_message_text.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace vexo {

namespace {

constexpr int kBlockingContentMaxWidth = 600;
constexpr int kBlockingMessageMaxWidth = 480;

QString blockingIcon(const char *name) { return QStringLiteral("assets/icons/vexo/%1.svg").arg(QLatin1String(name)); }

// Makes a centred, wrapping label of exactly this width. The height is measured once for the text
// given here, so a changed text or width needs a new label.
VexoText *blockingText(const QString &text, VexoText::Options options, int width, QWidget *parent)
{
    options.textAlign = Qt::AlignHCenter;
    auto *label = new VexoText(text, options, parent);
    label->setWordWrap(true);
    // Wrapped lines need a width of their own; centred in the card they would take the narrowest.
    // The centring layouts size the label by its hint, so its wrapped height is held as a minimum.
    label->setFixedWidth(width);
    label->setMinimumHeight(label->heightForWidth(width));
    return label;
}

} // namespace

// Gives the texts by position: icon, eyebrow, title, message, detail, primary label, secondary
// label. An empty eyebrow, detail or secondary label makes rebuild() leave that part out, so
// finalizing and handoff have just one button.
MeetingRecordBlockingCopy meetingRecordBlockingCopy(const S &s, MeetingRecordBlockingKind kind)
{
    switch (kind) {
    case MeetingRecordBlockingKind::finalizing:
        return {blockingIcon("folder"), s.meetingBlockingSaveEyebrow(), s.meetingFinalizingTitle(),
                s.meetingFinalizingMessage(), s.meetingFinalizingDetail(), s.meetingFinalizingPrimary(), {}};
    case MeetingRecordBlockingKind::handoff:
        return {blockingIcon("check"), {}, s.meetingHandoffTitle(), s.meetingHandoffMessage(), {},
                s.meetingHandoffClose(), {}};
    case MeetingRecordBlockingKind::audioStartFailed:
        return {blockingIcon("mic"), s.meetingBlockingRecordEyebrow(), s.meetingAudioStartFailedTitle(),
                s.meetingAudioStartFailedMessage(), s.meetingAudioStartFailedDetail(), s.meetingRetry(), s.meetingCancel()};
    case MeetingRecordBlockingKind::permissionDenied:
        return {blockingIcon("shield"), s.meetingBlockingRecordEyebrow(), s.meetingPermissionDeniedTitle(),
                s.meetingPermissionDeniedMessage(), s.meetingPermissionDeniedDetail(), s.meetingPermissionOpenSettings(),
                s.meetingPermissionSkip()};
    case MeetingRecordBlockingKind::localStartBlocked:
        return {blockingIcon("warning"), s.meetingBlockingRecordEyebrow(), s.meetingLocalStartBlockedTitle(),
                s.meetingLocalStartBlockedMessage(), s.meetingLocalStartBlockedDetail(), s.meetingRetry(), s.meetingCancel()};
    case MeetingRecordBlockingKind::localSavePaused:
        return {blockingIcon("warning"), s.meetingBlockingRecordEyebrow(), s.meetingLocalSavePausedTitle(),
                s.meetingLocalSavePausedMessage(), s.meetingLocalSavePausedDetail(), s.meetingRetry(),
                s.meetingLocalSavePausedSecondary()};
    }
    // Reached only for a value outside the cases above, as each case returns.
    return {};
}

// Equal stretches above and below the slot keep the content vertically centred. The session may be
// null; the panel then shows what setState() is given.
MeetingRecordBlockingPanel::MeetingRecordBlockingPanel(MeetingRecordSession *session, Options options, QWidget *parent)
    : QWidget(parent), m_session(session), m_options(std::move(options))
{
    auto *outer = new QVBoxLayout(this); // owned by this
    outer->setContentsMargins(rounded(vexoSpace(this).pageGutter()), 0, rounded(vexoSpace(this).pageGutter()), 0);
    outer->addStretch(1);
    m_slot = new QVBoxLayout(); // owned by outer
    outer->addLayout(m_slot);
    outer->addStretch(1);
    if (m_session)
        connect(m_session, &MeetingRecordSession::changed, this, &MeetingRecordBlockingPanel::refresh);
    bindWindowTexts(this, [this](const S &) { rebuild(); });
    VexoThemeScope::follow(this, [this] { rebuild(); });
    // The changed signal reports only later changes, so the session's present state is read once
    // here.
    refresh();
}

// Derives the whole state from the session each time rather than patching the old one, so a
// message from an earlier kind does not linger. Without a session it only redraws the state
// already set.
void MeetingRecordBlockingPanel::refresh()
{
    if (!m_session) {
        rebuild();
        return;
    }
    MeetingRecordBlockingPanelState state;
    state.kind = m_session->blockingKind();
    // While finalizing there is nothing to press: the primary button shows as loading and
    // runPrimary() ignores calls.
    state.primaryBusy = state.kind == MeetingRecordBlockingKind::finalizing;
    state.primaryEnabled = state.kind != MeetingRecordBlockingKind::finalizing;
    const QString message = meetingRecordMessageText(windowTexts(this), m_session->blockingMessage());
    if (!message.isEmpty())
        state.messageOverride = message;
    setState(state);
}

void MeetingRecordBlockingPanel::setState(const MeetingRecordBlockingPanelState &state)
{
    // An equal state keeps the existing widgets, so repeated session signals do not replace a
    // button under the pointer. Without content it still goes on to rebuild().
    if (state == m_state && m_content)
        return;
    m_state = state;
    rebuild();
}

// Tries the targets in a fixed order: the caller's onPrimary, then the privacy settings for a
// denied permission, then the session. The first that applies ends the search.
void MeetingRecordBlockingPanel::runPrimary()
{
    // Checked here as well as in rebuild(), so a direct call cannot act while the button is
    // disabled or busy.
    if (!m_state.primaryEnabled || m_state.primaryBusy)
        return;
    if (m_options.onPrimary) {
        m_options.onPrimary();
        return;
    }
    // A denied permission does not fall through to the session: without an openPrivacySettings
    // handler the press does nothing.
    if (m_state.kind == MeetingRecordBlockingKind::permissionDenied) {
        if (m_options.openPrivacySettings)
            m_options.openPrivacySettings();
        return;
    }
    if (m_session) {
        // QCoro starts the task at once and it runs on after this handle is dropped. Nothing here
        // waits for it; the result shows through the session's changed signal.
        QCoro::Task<> running = m_session->blockingPrimary();
        Q_UNUSED(running);
    }
}

// Unlike the primary action this has no enabled or busy check; the caller's handler replaces the
// session's own action.
void MeetingRecordBlockingPanel::runSecondary()
{
    if (m_options.onSecondary) {
        m_options.onSecondary();
        return;
    }
    if (m_session) {
        QCoro::Task<> running = m_session->blockingSecondary();
        Q_UNUSED(running);
    }
}

// Throws away the old content and builds it anew from m_state, the current texts, theme metrics
// and width. Pointers to the old buttons are not valid across a call.
void MeetingRecordBlockingPanel::rebuild()
{
    if (m_content) {
        // Later: a button of the old content may be running its own press.
        m_slot->removeWidget(m_content);
        // The old content lives until the event loop deletes it, so it is hidden now to keep it
        // from showing beside the new one.
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = nullptr;
    m_primary = m_secondary = nullptr;
    // No kind means nothing blocks: the content and button pointers stay null and the panel is
    // left empty.
    if (!m_state.kind)
        return;
    const S s = windowTexts(this);
    const VexoSpaceMetrics space = vexoSpace(this);
    const MeetingRecordBlockingKind kind = *m_state.kind;
    MeetingRecordBlockingCopy copy = meetingRecordBlockingCopy(s, kind);
    // A blank override keeps the standard message of the kind.
    if (m_state.messageOverride && !m_state.messageOverride->trimmed().isEmpty())
        copy.message = *m_state.messageOverride;

    const int gutter = rounded(space.pageGutter());
    // With a gutter of 24, a width of 800 gives 600 (752 capped) and a width of 500 gives 452. A
    // panel no wider than both gutters, as before its first layout, takes 600 instead of a zero or
    // negative width.
    const int contentWidth = width() > 2 * gutter ? std::min(kBlockingContentMaxWidth, width() - 2 * gutter)
                                                  : kBlockingContentMaxWidth;
    // Takes off the card's padding on both sides: with a padding of 24, content of 600 gives 480
    // (552 capped) and content of 452 gives 404.
    const int textWidth = std::min(kBlockingMessageMaxWidth, contentWidth - 2 * rounded(space.sectionDefault()));
    m_content = new QWidget(this);
    m_content->setFixedWidth(contentWidth);
    auto *column = new QVBoxLayout(m_content); // owned by the content
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(rounded(space.stackRelated()));
    column->setAlignment(Qt::AlignHCenter);

    const bool handoff = kind == MeetingRecordBlockingKind::handoff;
    // These two say where the parts below go: straight into the content for a handoff, else into a
    // holder inside an elevated card.
    QWidget *holder = m_content;
    QVBoxLayout *stack = column;
    if (!handoff) {
        auto *card = new VexoSurface({.variant = VexoSurfaceVariant::elevated,
                                      .padding = QMargins(rounded(space.sectionDefault()), rounded(space.sectionDefault()),
                                                          rounded(space.sectionDefault()), rounded(space.sectionDefault()))},
                                     m_content);
        holder = new QWidget(card);
        stack = new QVBoxLayout(holder); // owned by holder
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(rounded(space.stackRelated()));
        card->setChild(holder);
        column->addWidget(card);
    }
    const VexoTone badgeTone = handoff ? VexoTone::success
        : kind == MeetingRecordBlockingKind::finalizing ? VexoTone::accent
                                                        : VexoTone::warning;
    stack->addWidget(new VexoStatusGlyph({.icon = copy.icon, .tone = badgeTone}, holder), 0, Qt::AlignHCenter);
    if (!copy.eyebrow.isEmpty()) {
        auto *eyebrow = new VexoMonoLabel(copy.eyebrow.toUpper(), VexoTextTone::tertiary, VexoTextWeight::medium,
                                          std::nullopt, holder);
        eyebrow->setAlignment(Qt::AlignHCenter);
        stack->addWidget(eyebrow, 0, Qt::AlignHCenter);
    }
    stack->addWidget(blockingText(copy.title, {.variant = VexoTextVariant::title, .weight = VexoTextWeight::semibold},
                                  textWidth, holder),
                     0, Qt::AlignHCenter);
    stack->addWidget(blockingText(copy.message, {.variant = VexoTextVariant::body, .tone = VexoTextTone::secondary},
                                  textWidth, holder),
                     0, Qt::AlignHCenter);
    if (!copy.detail.isEmpty()) {
        auto *strip = new VexoSurface({.variant = VexoSurfaceVariant::subtle,
                                       .padding = QMargins(rounded(space.insetCard()), rounded(space.insetControl()),
                                                           rounded(space.insetCard()), rounded(space.insetControl()))},
                                      holder);
        auto *row = new QWidget(strip);
        auto *rowLayout = new QHBoxLayout(row); // owned by row
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(rounded(space.insetControl()));
        auto *shield = new VexoIcon(blockingIcon("shield"), row);
        shield->setSize(vexoIconSize(this).inlineSize());
        shield->setColor(vexo(this).textTertiary);
        rowLayout->addWidget(shield);
        rowLayout->addWidget(new VexoText(copy.detail, {.variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary},
                                          row), 1);
        strip->setChild(row);
        stack->addWidget(strip);
    }
    auto *buttons = new QHBoxLayout(); // owned by stack
    buttons->setSpacing(rounded(space.insetControl()));
    buttons->addStretch(1);
    // A button that is not live gets no press handler at all.
    const bool primaryLive = m_state.primaryEnabled && !m_state.primaryBusy;
    m_primary = new VexoButton(copy.primaryLabel, primaryLive ? std::function<void()>([this] { runPrimary(); }) : nullptr,
                               {.variant = VexoButtonVariant::primary, .size = VexoControlSize::sm,
                                .loading = m_state.primaryBusy},
                               holder);
    // The handoff button has a name of its own, so code that finds it by object name must use that
    // one.
    m_primary->setObjectName(handoff ? QStringLiteral("meeting-record-handoff-close")
                                     : QStringLiteral("meeting-record-blocking-primary"));
    buttons->addWidget(m_primary);
    if (!copy.secondaryLabel.isEmpty()) {
        m_secondary = new VexoButton(copy.secondaryLabel, [this] { runSecondary(); },
                                     {.variant = VexoButtonVariant::secondary, .size = VexoControlSize::sm}, holder);
        m_secondary->setObjectName(QStringLiteral("meeting-record-blocking-secondary"));
        buttons->addWidget(m_secondary);
    }
    buttons->addStretch(1);
    stack->addLayout(buttons);

    m_slot->addWidget(m_content, 0, Qt::AlignHCenter);
    // A child added to a window that is already visible is not shown by itself, so a rebuild while
    // open needs this.
    m_content->show();
    update();
}

// Searches only the current content, so texts of a replaced one that still awaits deletion are not
// listed. The list is empty when nothing blocks.
QStringList MeetingRecordBlockingPanel::shownTexts() const
{
    QStringList texts;
    if (!m_content)
        return texts;
    // Texts placed directly in a button are its label and are skipped.
    for (VexoText *text : m_content->findChildren<VexoText *>())
        if (!text->text().isEmpty() && !qobject_cast<VexoButton *>(text->parentWidget()))
            texts << text->text();
    return texts;
}

void MeetingRecordBlockingPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Rebuilds only when the content width would differ: with a gutter of 24, going from 900 to
    // 800 keeps 600, while going on to 500 needs 452. The labels have fixed widths, so the layout
    // alone could not narrow them.
    if (m_content && m_content->width() != std::min(kBlockingContentMaxWidth, width() - 2 * rounded(vexoSpace(this).pageGutter())))
        rebuild();
}

void MeetingRecordBlockingPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), vexoScaffoldCanvasColor(this).toQColor());
}

} // namespace vexo
