#pragma once

#include "widgets/chat/chat_input.h"

#include <QWidget>

#include <memory>

namespace vexo {

class AppContext;
class ChatAttachmentUploader;
class ChatSendSink;
class ChatVoiceCapture;
class ChatVoiceInput;
class Clock;

// The chat page's composer dock: the composer centred, with its voice input and uploads, so a user
// can type, attach and dictate.
class ChatComposerPage : public QWidget
{
    Q_OBJECT

public:
    // A null sendSink only logs sends; a null uploader stores attachments through the window's
    // upload service.
    ChatComposerPage(AppContext &context, ChatSendSink *sendSink, ChatAttachmentUploader *uploader,
                     QWidget *parent = nullptr);
    ~ChatComposerPage() override;

    [[nodiscard]] ChatInput *input() const { return m_input; }
    [[nodiscard]] ChatInputController &controller() { return m_controller; }

private:
    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<ChatSendSink> m_fallbackSink;
    std::unique_ptr<ChatAttachmentUploader> m_windowUploader;
    std::unique_ptr<ChatVoiceCapture> m_capture;
    ChatVoiceInput *m_voice = nullptr;
    ChatInput *m_input = nullptr;
    ChatInputController m_controller;
};

} // namespace vexo
