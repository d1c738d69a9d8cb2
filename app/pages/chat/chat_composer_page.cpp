/*
 * Builds the composer dock and hands one ChatInput all it works with: a send sink, an uploader,
 * voice input, a file picker, attachment previews and the connectors. The constructor goes from
 * the bottom up, because later parts keep raw pointers to earlier ones: clock and capture, then
 * the voice input, then the input itself. The destructor takes the last two down in the opposite
 * order. The AppContext is captured by reference in several callbacks, so it must outlive the
 * page.
 */
#include "pages/chat/chat_composer_page.h"

#include "pages/chat/chat_file_opener.h"
#include "app/app_context.h"
#include "common/app_folders.h"
#include "common/clock.h"
#include "generated/l10n.h"
#include "network/http_manager.h"
#include "providers/app_providers.h"
#include "providers/desktop_service_providers.h"
#include "providers/provider_container.h"
#include "providers/shell_providers.h"
#include "services/auth/auth_service.h"
#include "services/chat/asr_ws_client.h"
#include "services/chat/chat_send_sink.h"
#include "services/chat/chat_voice_input.h"
#include "services/chat/recorder_voice_capture.h"
#include "services/chat/upload_service_chat_uploader.h"
#include "services/connector/connector_apps_notifier.h"
#include "services/connector/connector_oauth_service.h"
#include "services/media/audio_recording_handoff_guard.h"
#include "services/upload/window_upload_services.h"
#include "widgets/base/window_texts.h"
#include "widgets/chat/chat_image_preparer.h"
#include "widgets/desktop_file_picker.h"
#include "widgets/desktop_url_launcher.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QtDebug>

namespace vexo {

namespace {

constexpr int kComposerMaxWidth = 750;

// Until a conversation takes the messages, a send is only noted.
class LoggedSendSink final : public ChatSendSink
{
public:
    // Logs sizes and the edit flag but not the text itself. A message without attachments is
    // logged as 0, and the answer is true for every message.
    bool sendMessage(const ChatComposerSend &message) override
    {
        qInfo().noquote() << QStringLiteral("[Chat] composer send: %1 characters, %2 attachments, editing=%3")
                                 .arg(message.text.size())
                                 .arg(message.attachments ? message.attachments->size() : 0)
                                 .arg(message.originalMessageId ? QStringLiteral("yes") : QStringLiteral("no"));
        return true;
    }
};

} // namespace

ChatComposerPage::ChatComposerPage(AppContext &context, ChatSendSink *sendSink, ChatAttachmentUploader *uploader,
                                   QWidget *parent)
    : QWidget(parent), m_clock(std::make_unique<SystemClock>())
{
    setObjectName(QStringLiteral("chatComposerPage"));
    if (!sendSink) {
        m_fallbackSink = std::make_unique<LoggedSendSink>();
        sendSink = m_fallbackSink.get();
    }
    if (!uploader) {
        m_windowUploader = std::make_unique<UploadServiceChatUploader>(WindowUploadServices::ensure(context).uploads());
        uploader = m_windowUploader.get();
    }
    QString missing;
    const std::shared_ptr<DesktopPermissions> permissions = context.providers().read(desktopPermissionsProvider, &missing);
    m_capture = std::make_unique<RecorderVoiceCapture>(context, AudioRecordingHandoffGuard::of(context), permissions);
    const std::shared_ptr<AuthService> auth = context.providers().read(authServiceProvider, &missing);
    ChatVoiceInputDeps voiceDeps;
    voiceDeps.capture = m_capture.get();
    voiceDeps.clock = m_clock.get();
    // A factory instead of a client, so each call makes a fresh one. The gateway address and the
    // user id are looked up through callbacks when asked for, not fixed while the page is built.
    voiceDeps.createClient = [&context, clock = m_clock.get(), auth] {
        return std::make_unique<AsrWsClient>(AsrWsClientDeps{
            &context.webSockets(), clock, [&context] { return context.http().gatewayBase(); },
            [auth]() -> std::optional<QString> {
                // No auth service, no session and an expired or otherwise invalid session all come
                // out as no user id.
                if (!auth || !auth->session() || !auth->session()->isValid())
                    return std::nullopt;
                return auth->session()->userId;
            }});
    };
    m_voice = new ChatVoiceInput(std::move(voiceDeps), this); // owned by this

    ChatInputDeps deps;
    deps.sendSink = sendSink;
    deps.uploader = uploader;
    deps.prepareImage = chatImagePreparer(QDir(AppFolders::temporary()).filePath(QStringLiteral("chat-images")));
    deps.voice = m_voice;
    const std::shared_ptr<PreferenceStore> prefs = context.sharedPrefs();
    deps.pickFiles = [prefs](QWidget *parent, const QStringList &extensions, std::function<void(QList<PickedFile>)> done) {
        DesktopFilePicker::pickFiles(parent, prefs,
                                     {.allowMultiple = true, .allowedExtensions = extensions, .type = DesktopFileType::custom},
                                     [done](std::optional<QList<DesktopPickedFile>> files) {
                                         // Closing the picker without an answer gives an empty
                                         // list, so done is called either way. The size is read
                                         // from disk here; QFileInfo reports 0 for a file that is
                                         // no longer there.
                                         QList<PickedFile> picked;
                                         for (const DesktopPickedFile &file : files.value_or(QList<DesktopPickedFile>{}))
                                             picked.append({file.name, file.path, QFileInfo(file.path).size()});
                                         done(picked);
                                     });
    };
    deps.onOpenAttachment = [&context](QWidget *from, const ComposerAttachment &attachment) {
        openComposerAttachmentPreview(context, from, attachment);
    };
    auto nav = context.providers().read(shellNavIdProvider, &missing);
    // The shared pointer is captured by value, which keeps the navigation state alive for as long
    // as the callback. Without that state the action does nothing.
    deps.onManageConnectors = [nav] {
        if (nav)
            nav->setState(QStringLiteral("connectors"));
    };
    deps.connectors = windowComposerConnectors(context.providers());

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 8, 24, 24);
    column->setSpacing(0);
    // The dock is as wide as the conversation's column, at most 750, centred: the input takes all
    // the width up to its cap before the two sides share what is left.
    auto *dock = new QHBoxLayout;
    m_input = new ChatInput(std::move(deps), this);
    m_input->setMaximumWidth(kComposerMaxWidth);
    m_input->setMinimumWidth(360);
    m_input->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    dock->addStretch(1);
    // With a page 1048 wide, the margins leave 1000: the input stops at its cap of 750 and each
    // side gets 125. At 700 wide, 652 are left and the input takes practically all of them.
    dock->addWidget(m_input, 1'000'000);
    dock->addStretch(1);
    column->addLayout(dock);
    m_controller.attach(m_input);
    bindWindowTexts(this, [this](const S &s) { m_input->setHintText(s.chatPlaceholderInitial()); });
}

ChatComposerPage::~ChatComposerPage()
{
    // The controller lets go first, so nothing reaches the input through it while the input is
    // being deleted.
    m_controller.detach(m_input);
    // Leaving the chat ends any voice input silently. The composer (whose waveform reads the
    // voice input's levels) goes first, then the voice input, both before the capture and clock
    // they use.
    if (m_voice)
        m_voice->cancelActiveVoiceInput();
    // Both are children of this widget, but Qt deletes children in the base destructor, which runs
    // after the members are gone. Left to that, they would outlive m_capture and m_clock.
    delete m_input;
    delete m_voice;
}

} // namespace vexo
