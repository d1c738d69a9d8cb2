#pragma once

#include "services/chat/chat_voice_input.h"
#include "services/chat/composer_attachments.h"
#include "widgets/chat/composer_attachment_menu.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QStackedWidget;

namespace vexo {

class ChatAttachmentStrip;
class ChatSendSink;
class ComposerCircleButton;
class ComposerTextEdit;
class RecordingInputBar;
class VexoIconButton;
enum class ChatVoiceNotice;

struct ChatInputDeps
{
    // Takes each send; the composer empties itself only when it is accepted.
    ChatSendSink *sendSink = nullptr;
    // Null: attachments stay pending and block sending.
    ChatAttachmentUploader *uploader = nullptr;
    ChatImagePreparer prepareImage;
    // The system file dialog; tests give their own. done gets nothing when it was cancelled.
    std::function<void(QWidget *parent, const QStringList &extensions, std::function<void(QList<PickedFile>)> done)>
        pickFiles;
    // Null: no microphone button.
    ChatVoiceInput *voice = nullptr;
    // The connector page, opened from the add menu's connector panel.
    std::function<void()> onManageConnectors;
    // The add menu's connector panel: the app list, the browser sign-in and the page's focused app.
    ComposerConnectorDeps connectors;
    // A click on a finished image or a file tile; the composer itself never opens files.
    std::function<void(QWidget *from, const ComposerAttachment &attachment)> onOpenAttachment;
};

// The chat composer docked under the message list: edit tip, attachment strip, the text field,
// and a bottom row with the add menu, the microphone and send or stop (or the voice bar while
// voice input runs). Enter sends, Shift+Enter breaks the line; nothing is sent while a reply is
// generated or an attachment is pending, uploading or failed.
class ChatInput : public QWidget
{
    Q_OBJECT

public:
    ChatInput(ChatInputDeps deps, QWidget *parent = nullptr);
    ~ChatInput() override;

    void setHintText(const QString &hint);
    void setGenerating(bool generating);
    // None shows the stop button disabled (a stop is already running).
    void setOnStopGeneration(std::function<void()> onStop);
    // Puts a sent message back for editing.
    void setEditContent(const QString &text, const QList<ComposerAttachment> &attachments,
                        const QString &originalMessageId);
    void clearEdit();
    void send();
    void pickFiles();
    // Opens the preview of the attachment at index, as its tile's click does.
    void openAttachment(int index);
    // Adds what passes the checks; the pick's notice shows once its conversions have ended.
    QCoro::Task<> addPickedFiles(QList<PickedFile> picked);

    [[nodiscard]] ComposerAttachments &attachments() { return *m_attachments; }
    [[nodiscard]] ComposerTextEdit *textField() const { return m_field; }
    [[nodiscard]] std::optional<QString> editingMessageId() const { return m_editingMessageId; }
    [[nodiscard]] bool isGenerating() const { return m_generating; }
    // The send button while it is shown, else null; the same for stop.
    [[nodiscard]] ComposerCircleButton *sendButton() const;
    [[nodiscard]] ComposerCircleButton *stopButton() const;
    [[nodiscard]] QWidget *editTip() const { return m_editTip; }
    [[nodiscard]] ChatAttachmentStrip *attachmentStrip() const { return m_strip; }
    [[nodiscard]] ComposerAttachmentMenu *addMenu() const { return m_menu; }
    [[nodiscard]] VexoIconButton *micButton() const { return m_mic; }
    // None until the first recording shows it.
    [[nodiscard]] RecordingInputBar *recordingBar() const { return m_recordingBar; }
    [[nodiscard]] ChatVoiceInput *voice() const { return m_voice; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void onTextChanged();
    void refresh();
    RecordingInputBar &shownRecordingBar();
    void applyRecognizedText(const QString &text);
    void showVoiceNotice(ChatVoiceNotice notice);
    bool handleSpaceKey(QObject *receiver, QKeyEvent *event);

    ChatInputDeps m_deps;
    std::unique_ptr<ComposerAttachments> m_attachments;
    QPointer<ChatVoiceInput> m_voice;
    ComposerTextEdit *m_field = nullptr;
    QWidget *m_editTip = nullptr;
    ChatAttachmentStrip *m_strip = nullptr;
    QStackedWidget *m_bottom = nullptr;
    QWidget *m_controls = nullptr;
    ComposerAttachmentMenu *m_menu = nullptr;
    VexoIconButton *m_mic = nullptr;
    ComposerCircleButton *m_send = nullptr;
    ComposerCircleButton *m_stop = nullptr;
    RecordingInputBar *m_recordingBar = nullptr;
    std::function<void()> m_onStop;
    std::optional<QString> m_editingMessageId;
    bool m_hasText = false;
    bool m_generating = false;
};

// The chat page's handle on its composer; calls while none is attached do nothing.
class ChatInputController
{
public:
    void attach(ChatInput *input) { m_input = input; }
    void detach(ChatInput *input)
    {
        if (m_input == input)
            m_input = nullptr;
    }
    void setEditContent(const QString &text, const QList<ComposerAttachment> &attachments,
                        const QString &originalMessageId);
    void cancelActiveVoiceInput();
    [[nodiscard]] ChatInput *input() const { return m_input; }

private:
    QPointer<ChatInput> m_input;
};

} // namespace vexo
