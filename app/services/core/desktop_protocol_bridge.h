#pragma once

#include <QObject>
#include <QUrl>

#include <memory>

namespace vexo::engine {
class BinaryMessenger;
class MethodChannel;
} // namespace vexo::engine

namespace vexo {

class AppContext;

// Custom URLs the host hands over on "vexo.desktop/protocol", republished to any number of listeners;
// only the app's own callbacks pass (its scheme and a known host).
// One per window context; only the main window's host serves the channel. Keeps no history: a URL
// delivered while nobody listens is gone.
class DesktopProtocolBridge : public QObject
{
    Q_OBJECT

public:
    static inline const QString kChannel = QStringLiteral("vexo.desktop/protocol");

    // The messenger must outlive the bridge; null means no channel (tests, engine-less contexts).
    explicit DesktopProtocolBridge(engine::BinaryMessenger *messenger, QObject *parent = nullptr);
    ~DesktopProtocolBridge() override;

    // The context's bridge, created on first use as a child of the context.
    [[nodiscard]] static DesktopProtocolBridge &of(AppContext &context);

    // Installs the channel handler once; later calls do nothing.
    void ensureBound();
    [[nodiscard]] bool isBound() const { return m_bound; }

    // The channel handler's work for one call; always completes without error. Public for tests
    // that drive the bridge without a messenger.
    void handleUrlOpened(const QString &method, const QString &argument);

signals:
    // Queued: emitted after the channel call has returned, in arrival order.
    void urlOpened(const QUrl &url);

private:
    engine::BinaryMessenger *m_messenger = nullptr;
    std::unique_ptr<engine::MethodChannel> m_channel;
    bool m_bound = false;
};

} // namespace vexo
