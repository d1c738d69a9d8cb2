/*
 * Builds the message composer and keeps its controls in step with a small shared state: whether
 * the field holds text, the attachments, the message being edited, whether a reply is generated
 * and what voice input is doing. Changes to that state end in one refresh pass, which decides what
 * is visible and which buttons have a tap. Typed messages leave through send, spoken ones through
 * the voice object's callback, and both reach the same sink. File picks and the microphone dialog
 * answer later, so their callbacks hold guarded pointers to the composer. An application-wide
 * event filter lets the Space key drive voice input.
 */
#include "widgets/chat/chat_input.h"

#include "generated/l10n.h"
#include "services/chat/chat_composer_limits.h"
#include "services/chat/chat_send_sink.h"
#include "services/chat/chat_voice_input.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"
#include "widgets/chat/chat_attachment_strip.h"
#include "widgets/chat/composer_attachment_menu.h"
#include "widgets/chat/composer_circle_button.h"
#include "widgets/chat/composer_text_edit.h"
#include "widgets/chat/recording_input_bar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vexo {

namespace {

constexpr int kMinSurfaceHeight = 124;
constexpr int kFieldMinHeight = 54;

QString icon(const char *name)
{
    return VexoIcons::assetPath(QLatin1String(name));
}

} // namespace

// Child widgets are created before the signals, texts and theme are bound, because those callbacks
// use them without null checks. The voice object is held by a guarded pointer and not owned, so
// later code tests it again before each use.
ChatInput::ChatInput(ChatInputDeps deps, QWidget *parent)
    : QWidget(parent)
    , m_deps(std::move(deps))
    , m_attachments(std::make_unique<ComposerAttachments>(m_deps.uploader))
    , m_voice(m_deps.voice)
{
    setObjectName(QStringLiteral("chat-input-surface"));
    setMinimumHeight(kMinSurfaceHeight);
    const int card = int(vexoSpace(this).insetCard());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(card, card, card, card);
    column->setSpacing(int(vexoSpace(this).insetControl()));

    // Edit tip.
    m_editTip = new QWidget(this);
    m_editTip->setObjectName(QStringLiteral("chat-input-edit-tip"));
    auto *tipRow = new QHBoxLayout(m_editTip);
    tipRow->setContentsMargins(6, 0, 0, 0);
    tipRow->setSpacing(6);
    auto *pencil = new VexoIcon(icon("pencil"), m_editTip);
    tipRow->addWidget(pencil);
    auto *badge = new VexoText(QString(), {.tone = VexoTextTone::accent, .maxLines = 1, .ellipsis = true}, m_editTip);
    tipRow->addWidget(badge, 1);
    auto *exitEdit = new ComposerCircleButton(QStringLiteral("chat-input-exit-edit"), ComposerCircleButton::Glyph::icon,
                                              icon("close"), ComposerCircleButton::Fill::subtle, m_editTip);
    exitEdit->setTap([this] { clearEdit(); });
    tipRow->addWidget(exitEdit);
    column->addWidget(m_editTip);

    m_strip = new ChatAttachmentStrip({[this](int i) { m_attachments->remove(i); }, [this](int i) { m_attachments->retry(i); },
                                       [this](int i) { openAttachment(i); }},
                                      this);
    column->addWidget(m_strip);

    auto *fieldBox = new QWidget(this);
    fieldBox->setMinimumHeight(kFieldMinHeight);
    auto *fieldLayout = new QVBoxLayout(fieldBox);
    fieldLayout->setContentsMargins(6, 0, 6, 0);
    m_field = new ComposerTextEdit(fieldBox);
    fieldLayout->addWidget(m_field);
    fieldLayout->addStretch(1);
    column->addWidget(fieldBox, 1);

    // Bottom row: the controls, or the voice bar.
    m_bottom = new QStackedWidget(this);
    m_controls = new QWidget(m_bottom);
    auto *row = new QHBoxLayout(m_controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(vexoSpace(this).stackRelated()));
    m_menu = new ComposerAttachmentMenu({[this] { pickFiles(); }, m_deps.onManageConnectors}, m_deps.connectors, m_controls);
    row->addWidget(m_menu);
    row->addStretch(1);
    // The microphone is made only when a voice object was given. refresh() uses m_mic under the
    // same m_voice test, which holds because m_voice is never assigned after construction and can
    // only turn null.
    if (m_voice) {
        m_mic = new VexoIconButton(icon("mic"), QString(), [this] {
            if (m_voice)
                (void)m_voice->startRecording();
        }, {}, m_controls);
        m_mic->setObjectName(QStringLiteral("chat-input-mic-button"));
        row->addWidget(m_mic);
    }
    m_stop = new ComposerCircleButton(QStringLiteral("chat-input-stop-button"), ComposerCircleButton::Glyph::stopSquare,
                                      {}, ComposerCircleButton::Fill::accent, m_controls);
    row->addWidget(m_stop);
    m_send = new ComposerCircleButton(QStringLiteral("chat-input-send-button"), ComposerCircleButton::Glyph::icon,
                                      icon("send-up"), ComposerCircleButton::Fill::accent, m_controls);
    row->addWidget(m_send);
    m_bottom->addWidget(m_controls);
    if (m_voice) {
        // Both callbacks capture this, so the destructor has to take them back. Spoken text sent
        // directly carries neither the field's text, attachments nor the edited message's id, and
        // the sink's answer is returned to the voice object; without a sink that answer is false.
        m_voice->onApplyText = [this](const QString &text) { applyRecognizedText(text); };
        m_voice->onSendText = [this](const QString &text) {
            ChatComposerSend message;
            message.text = text;
            return m_deps.sendSink && m_deps.sendSink->sendMessage(message);
        };
        connect(m_voice, &ChatVoiceInput::changed, this, &ChatInput::refresh);
        connect(m_voice, &ChatVoiceInput::notice, this, &ChatInput::showVoiceNotice);
        // The filter sits on the application and not on the field, so that Space is seen while
        // focus is on another widget of the window, such as a button. It is installed only with
        // voice input, its sole user.
        qApp->installEventFilter(this);
    }
    // A fixed height keeps the composer from jumping when the stack switches between the controls
    // and the voice bar.
    m_bottom->setFixedHeight(int(vexoGeometry(this).controlCompact()) + 4);
    column->addWidget(m_bottom);

    connect(m_field, &ComposerTextEdit::sendRequested, this, &ChatInput::send);
    connect(m_field, &QPlainTextEdit::textChanged, this, &ChatInput::onTextChanged);
    connect(m_attachments.get(), &ComposerAttachments::changed, this, &ChatInput::refresh);
    connect(m_attachments.get(), &ComposerAttachments::uploadFailed, this, [this](const QString &name) {
        showVexoToast(this, windowTexts(this).chatUploadFailedNamed(name), {.tone = VexoTone::danger});
    });
    bindWindowTexts(this, [this, badge, exitEdit](const S &s) {
        badge->setText(s.chatEditBadge());
        exitEdit->setLabel(s.chatExitEdit());
        m_send->setLabel(s.chatSendMessage());
        m_stop->setLabel(s.chatStopGeneration());
        if (m_mic)
            m_mic->setToolTip(s.chatTapOrHoldMic());
        // Only an empty hint is filled, so a hint given through setHintText() survives when the
        // texts are bound again.
        if (m_field->hintText().isEmpty())
            m_field->setHintText(s.chatPlaceholderInitial());
    });
    VexoThemeScope::follow(this, [this, pencil] {
        const VexoColors &c = vexo(this);
        pencil->setColor(c.actionAccent);
        const double size = vexoType(this).bodyDefault().fontSize.value_or(14);
        QFont font = m_field->font();
        // The size is cut to whole pixels: 14.5 becomes 14. A theme without a body size gives 14.
        font.setPixelSize(int(size));
        m_field->setFont(font);
        update();
    });
    // Sets the starting state: no edit tip or strip, and neither send nor stop, since there is no
    // text, no attachment and no reply running.
    refresh();
}

// The voice object may live longer than the composer, and its two callbacks point here. If it went
// first, m_voice is already null and there is nothing to clear.
ChatInput::~ChatInput()
{
    if (m_voice) {
        m_voice->onApplyText = {};
        m_voice->onSendText = {};
    }
}

void ChatInput::setHintText(const QString &hint)
{
    m_field->setHintText(hint);
}

void ChatInput::setGenerating(bool generating)
{
    m_generating = generating;
    refresh();
}

void ChatInput::setOnStopGeneration(std::function<void()> onStop)
{
    m_onStop = std::move(onStop);
    refresh();
}

// isVisibleTo() asks about the button's own state relative to the controls. The answer therefore
// stays the same before the window is shown and while the voice bar covers the controls page.
ComposerCircleButton *ChatInput::sendButton() const
{
    return m_send->isVisibleTo(m_controls) ? m_send : nullptr;
}

ComposerCircleButton *ChatInput::stopButton() const
{
    return m_stop->isVisibleTo(m_controls) ? m_stop : nullptr;
}

// Refreshes only when the text turns from blank to not blank or back, not on each key. Text is
// trimmed first, so a field with three spaces counts as empty.
void ChatInput::onTextChanged()
{
    const bool hasText = !m_field->toPlainText().trimmed().isEmpty();
    if (hasText != m_hasText) {
        m_hasText = hasText;
        refresh();
    }
    // Emptying an edited message that has no attachments leaves edit mode.
    if (m_editingMessageId && !hasText && m_attachments->isEmpty()) {
        m_editingMessageId.reset();
        refresh();
    }
}

// Recomputes the whole display from the current state and keeps nothing of its own, so it may be
// called at any time and repeatedly. Code that changes the state outside of a signal connected
// here must call it afterwards.
void ChatInput::refresh()
{
    m_editTip->setVisible(m_editingMessageId.has_value());
    m_strip->setVisible(!m_attachments->isEmpty());
    m_strip->setAttachments(m_attachments->items());
    m_menu->setHasAttachments(!m_attachments->isEmpty());

    m_stop->setVisible(m_generating);
    m_stop->setTap(m_onStop);
    // Stop and send exclude each other. With no reply running, one attachment and a blank field,
    // send is shown; as soon as a reply is generated it gives way to stop, whatever the field
    // holds.
    const bool showSend = !m_generating && (m_hasText || !m_attachments->isEmpty());
    m_send->setVisible(showSend);
    // A running or failed upload leaves the send button visible but takes its tap away. send()
    // tests the same two conditions, since Enter does not go through the button.
    const bool busy = m_attachments->hasUploading() || m_attachments->hasFailed();
    m_send->setTap(busy ? std::function<void()>() : [this] { send(); });

    if (m_voice) {
        m_mic->setOptions({.loading = m_voice->isStarting()});
        // Both branches go through shownRecordingBar(), which makes the bar if needed, so
        // m_recordingBar is set by the time the stack switches to it.
        if (m_voice->showsVoiceBar()) {
            if (m_voice->isFinalizing())
                shownRecordingBar().showFinalizing(m_voice->elapsedMs());
            else
                shownRecordingBar().showRecording(m_voice->isHoldToTalk(), m_voice->elapsedMs());
            m_bottom->setCurrentWidget(m_recordingBar);
        } else {
            m_bottom->setCurrentWidget(m_controls);
        }
    }
}

// Most conversations never record: the bar (and the monospace face of its clock, which the stack's
// size would load) waits for the first recording.
RecordingInputBar &ChatInput::shownRecordingBar()
{
    if (m_recordingBar)
        return *m_recordingBar;
    // The three callbacks cancel, stop and send, in that order. Each picks the hold-to-talk call
    // or the plain recording call at the moment of the click, because the same bar serves both
    // modes. Each also tests m_voice first, as the bar stays in the stack after the voice object
    // is gone.
    m_recordingBar = new RecordingInputBar(m_voice->levels(),
                                           {[this] {
                                                if (!m_voice)
                                                    return;
                                                if (m_voice->isHoldToTalk())
                                                    m_voice->handleHoldToTalkEnd(ChatVoiceInput::HoldCompletion::cancel);
                                                else
                                                    (void)m_voice->cancelRecording();
                                            },
                                            [this] {
                                                if (!m_voice)
                                                    return;
                                                if (m_voice->isHoldToTalk())
                                                    m_voice->stopHoldToTalkToInput();
                                                else
                                                    (void)m_voice->stopRecording();
                                            },
                                            [this] {
                                                if (!m_voice)
                                                    return;
                                                if (m_voice->isHoldToTalk())
                                                    m_voice->handleHoldToTalkEnd(ChatVoiceInput::HoldCompletion::send);
                                                else
                                                    (void)m_voice->sendRecognizedText();
                                            }},
                                           m_bottom);
    m_bottom->addWidget(m_recordingBar);
    return *m_recordingBar;
}

// Reached from the button, from Enter in the field and from outside callers, so it checks every
// condition itself. The text goes out trimmed: "  hi " is sent as "hi", and a field of spaces
// without attachments sends nothing.
void ChatInput::send()
{
    const QString text = m_field->toPlainText().trimmed();
    if (m_generating || m_attachments->hasUploading() || m_attachments->hasFailed())
        return;
    if (text.isEmpty() && m_attachments->isEmpty())
        return;
    // The message is complete before anything is cleared, because clearing the field runs
    // onTextChanged(), which can reset m_editingMessageId.
    ChatComposerSend message;
    message.text = text;
    message.attachments = m_attachments->uploaded();
    message.originalMessageId = m_editingMessageId;
    // A missing sink counts as a refusal, so text, attachments and edit mode all stay.
    if (!m_deps.sendSink || !m_deps.sendSink->sendMessage(message))
        return; // refused: the user keeps what they wrote
    m_field->clear();
    m_attachments->clear();
    m_editingMessageId.reset();
    refresh();
    m_field->setFocus();
}

// The attachments must be replaced before the text. Setting the text runs onTextChanged(), and for
// a message of images only, blank text with a still empty attachment list would end edit mode at
// once.
void ChatInput::setEditContent(const QString &text, const QList<ComposerAttachment> &attachments,
                               const QString &originalMessageId)
{
    m_editingMessageId = originalMessageId;
    m_attachments->replaceAll(attachments);
    m_field->setPlainText(text);
    // setPlainText() leaves the cursor at the start; editing continues at the end.
    m_field->moveCursor(QTextCursor::End);
    // Needed even after the text change: onTextChanged() skips its refresh when the field was
    // already filled, and the edit tip would stay hidden.
    refresh();
    m_field->setFocus();
}

// Leaves edit mode with an empty composer. A draft that setEditContent() replaced is not brought
// back.
void ChatInput::clearEdit()
{
    m_field->clear();
    m_editingMessageId.reset();
    m_attachments->clear();
    refresh();
}

void ChatInput::openAttachment(int index)
{
    const QList<ComposerAttachment> items = m_attachments->items();
    if (index < 0 || index >= items.size() || !m_deps.onOpenAttachment)
        return;
    // Only the two preview kinds reach the callback; a tap of another kind does nothing here.
    const ComposerAttachmentTap tap = composerAttachmentTapOf(items[index]);
    if (tap == ComposerAttachmentTap::previewImage || tap == ComposerAttachmentTap::previewFile)
        m_deps.onOpenAttachment(this, items[index]);
}

void ChatInput::pickFiles()
{
    if (!m_deps.pickFiles)
        return;
    // The dialog may answer after the composer is destroyed, so the callback holds a guarded
    // pointer instead of this. The dropped task still runs to its end, as a QCoro task starts at
    // once and does not need its handle.
    QPointer<ChatInput> self(this);
    m_deps.pickFiles(this, ChatComposerLimits::pickerAllowedExtensions(), [self](const QList<PickedFile> &picked) {
        if (self)
            (void)self->addPickedFiles(picked);
    });
}

// The list is taken by value because the coroutine outlives the call that started it; a reference
// could dangle after the first suspension.
QCoro::Task<> ChatInput::addPickedFiles(QList<PickedFile> picked)
{
    if (picked.isEmpty())
        co_return;
    QPointer<ChatInput> self(this);
    QCoro::Task<ChatPickNotice> adding = m_attachments->addPicked(std::move(picked), m_deps.prepareImage);
    const ChatPickNotice notice = co_await adding;
    // The composer can be destroyed while conversions run. After the co_await no member may be
    // touched until this test has passed.
    if (!self)
        co_return;
    const S s = windowTexts(this);
    QString message;
    switch (notice.kind) {
    // Nothing to report ends the coroutine here, so the toast below never shows an empty message
    // for it.
    case ChatPickNotice::Kind::none: co_return;
    case ChatPickNotice::Kind::formatUnsupported: message = s.chatAttachmentFormatUnsupported(); break;
    case ChatPickNotice::Kind::conversionFailed: message = s.chatImageConvertFailed(); break;
    case ChatPickNotice::Kind::sizeExceeded: message = s.chatFileExceedsSizeLimit(notice.fileName, notice.limitMiB); break;
    case ChatPickNotice::Kind::imagesFull: message = s.chatMaxImages(ChatComposerLimits::maxImages); break;
    case ChatPickNotice::Kind::filesFull: message = s.chatMaxFiles(ChatComposerLimits::maxFiles); break;
    }
    showVexoToast(this, message);
}

void ChatInput::applyRecognizedText(const QString &text)
{
    // The selection bounds go along with the full text; with a plain caret both are the same
    // position.
    QTextCursor cursor = m_field->textCursor();
    const RecognizedTextEdit edit =
        insertRecognizedText(m_field->toPlainText(), cursor.selectionStart(), cursor.selectionEnd(), text);
    m_field->setPlainText(edit.text);
    // The cursor is fetched anew because setPlainText() replaced the whole content and moved the
    // caret to the start. Only then can it go to the position computed for the new text.
    cursor = m_field->textCursor();
    cursor.setPosition(edit.caret);
    m_field->setTextCursor(cursor);
    m_field->setFocus();
}

void ChatInput::showVoiceNotice(ChatVoiceNotice notice)
{
    const S s = windowTexts(this);
    switch (notice) {
    case ChatVoiceNotice::openSettingsPrompt: {
        QPointer<ChatInput> self(this);
        showVexoConfirmationDialog(this,
                                   [](const S &t) {
                                       return VexoConfirmationTexts{t.chatMicPermissionTitle(), t.chatMicPermissionBody(),
                                                                    t.chatOpenSettings(), std::nullopt};
                                   },
                                   {}, [self](std::optional<bool> open) {
                                       // The answer comes later, when the composer or the voice
                                       // object may be gone, so both are tested. A dialog closed
                                       // without an answer counts as a no.
                                       if (self && open.value_or(false) && self->m_voice)
                                           self->m_voice->openMicrophoneSettings();
                                   });
        return;
    }
    case ChatVoiceNotice::micPermissionNeeded: showVexoToast(this, s.chatMicPermissionNeeded()); return;
    case ChatVoiceNotice::asrConnectFailed: showVexoToast(this, s.chatAsrConnectFailed()); return;
    case ChatVoiceNotice::micStartFailed: showVexoToast(this, s.chatMicStartFailed()); return;
    case ChatVoiceNotice::asrInterrupted: showVexoToast(this, s.chatAsrInterrupted()); return;
    case ChatVoiceNotice::asrProcessTimeout: showVexoToast(this, s.chatAsrProcessTimeout()); return;
    case ChatVoiceNotice::noSpeechDetected: showVexoToast(this, s.chatNoSpeechDetected()); return;
    case ChatVoiceNotice::cancelled: showVexoToast(this, s.chatCancelled()); return;
    }
}

// Sees the key events of the whole application but takes only Space. Returning true keeps the
// event from its receiver; all else passes through. The m_voice test here also covers
// handleSpaceKey(), which uses the pointer unchecked.
bool ChatInput::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && m_voice) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Space && handleSpaceKey(watched, key))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool ChatInput::handleSpaceKey(QObject *receiver, QKeyEvent *event)
{
    if (!isVisible())
        return false;
    QWidget *focus = QApplication::focusWidget();
    // A key event passes the filter for every receiver it propagates to: only its first counts.
    if (receiver != (focus ? static_cast<QObject *>(focus) : static_cast<QObject *>(window())))
        return false;
    // Focus in another window, such as a dialog, leaves Space to that window.
    if (focus && focus->window() != window())
        return false;
    if (focus && focus != m_field && focus->testAttribute(Qt::WA_InputMethodEnabled))
        return false; // another text field types its own space
    // During input method composition Space belongs to the input method, for instance to pick a
    // candidate.
    if (m_field->isComposing())
        return false;
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier);
    // Attachments or a modifier make the key ineligible, but it is still passed on with that flag,
    // so the voice object also learns of a release that follows an earlier press.
    const bool eligible = m_attachments->isEmpty() && mods == Qt::NoModifier;
    ChatVoiceInput::KeyPhase phase = ChatVoiceInput::KeyPhase::down;
    // Auto-repeat is tested before the release, because some platforms send repeated release
    // events while a key is held. Read as a real release, those would end a hold early.
    if (event->isAutoRepeat())
        phase = ChatVoiceInput::KeyPhase::repeat;
    else if (event->type() == QEvent::KeyRelease)
        phase = ChatVoiceInput::KeyPhase::up;
    const ChatVoiceInput::SpaceAnswer answer = m_voice->handleSpace(phase, eligible);
    // The filter can hold back the event that would have typed the space, so the space is inserted
    // here when the answer asks for it, and only if the field has focus.
    if (answer.typeSpace && m_field->hasFocus())
        m_field->insertPlainText(QStringLiteral(" "));
    return answer.handled;
}

void ChatInput::paintEvent(QPaintEvent *)
{
    const VexoColors &c = vexo(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = vexoShape(this).containerSection();
    p.setPen(QPen(c.borderSubtle.toQColor(), 1));
    p.setBrush(c.backgroundSurface.toQColor());
    // The half-pixel inset centres the 1 px border on whole pixels and keeps it inside the widget:
    // at a width of 200 its line runs from 0.5 to 199.5.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// The guarded pointer turns null when the composer is destroyed, so a call after that is dropped
// even without a detach().
void ChatInputController::setEditContent(const QString &text, const QList<ComposerAttachment> &attachments,
                                         const QString &originalMessageId)
{
    if (m_input)
        m_input->setEditContent(text, attachments, originalMessageId);
}

void ChatInputController::cancelActiveVoiceInput()
{
    // A composer without voice input returns null from voice(), and then there is nothing to
    // cancel.
    if (m_input && m_input->voice())
        m_input->voice()->cancelActiveVoiceInput();
}

} // namespace vexo
