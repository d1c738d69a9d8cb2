/*
 * Keeps a table of windows, each with its arguments and its message handlers by channel, that
 * every manager shares. A manager is a view of that table for one window id, so a window created
 * or closed through one is at once seen by the others. Messages go through a single queued
 * delivery step that looks up the target's handler when it runs. The table must outlive its
 * managers and any message still queued.
 */
#pragma once

// Windows of one process without engines or widgets: window ids with their argument texts and the
// window-to-window messages, delivered queued as the window broker does. For tests of services that
// talk between windows (each window's AppContext gets its own manager()).

#include "platform/engine/engine_api.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <map>
#include <memory>

namespace vexo::test {

class InMemoryWindows
{
public:
    // Window 0 (the main window) exists from the start with empty arguments.
    InMemoryWindows() { m_windows[0] = {}; }

    qint64 add(const QString &arguments)
    {
        // Ids count up from 1 and are not reused after a removal, so an old id cannot reach a
        // newer window.
        const qint64 id = m_next++;
        m_windows[id].arguments = arguments;
        return id;
    }
    // The handlers go with the window, so a message already queued for it is answered as
    // unhandled.
    void remove(qint64 id) { m_windows.erase(id); }

    // The window manager as the engine of window `id` sees it.
    [[nodiscard]] std::unique_ptr<engine::WindowManager> manager(qint64 id)
    {
        return std::make_unique<Manager>(*this, id);
    }

    // Messages sent to each window, by channel, in order.
    QList<QPair<qint64, QString>> delivered;

private:
    struct Window
    {
        QString arguments;
        QHash<QString, engine::BinaryMessageHandler> handlers;
    };

    void deliver(qint64 target, const QString &channel, const QByteArray &message, engine::BinaryReply reply)
    {
        // Even a zero delay waits for the event loop, so a sender returns before the handler or
        // the reply runs.
        QTimer::singleShot(0, [this, target, channel, message, reply = std::move(reply)] {
            const auto it = m_windows.find(target);
            // The handler is copied out, so it stays valid while it runs even if it replaces
            // itself or closes its window.
            const engine::BinaryMessageHandler handler =
                it == m_windows.end() ? engine::BinaryMessageHandler() : it->second.handlers.value(channel);
            if (!handler) {
                // The true flag reports that nobody handled the message, whether the window is
                // gone or the channel has no handler.
                if (reply)
                    reply({}, true);
                return;
            }
            // Only messages that found a handler are recorded here.
            delivered.append({target, channel});
            // The handler gets a callable reply even when the sender passed none, so it need not
            // check.
            handler(message, reply ? reply : [](const QByteArray &, bool) {});
        });
    }

    class Manager : public engine::WindowManager
    {
    public:
        Manager(InMemoryWindows &all, qint64 id) : m_all(all), m_id(id) {}

        qint64 currentWindowId() const override { return m_id; }
        qint64 createWindow(const QString &arguments) override { return m_all.add(arguments); }
        QList<qint64> windowIds() const override
        {
            // The map is ordered by id, so the main window, while it exists, comes first.
            QList<qint64> ids;
            for (const auto &[id, window] : m_all.m_windows)
                ids.append(id);
            return ids;
        }
        QString windowArguments(qint64 id) const override
        {
            const auto it = m_all.m_windows.find(id);
            // An unknown id and a window without arguments both give an empty string.
            return it == m_all.m_windows.end() ? QString() : it->second.arguments;
        }
        // Window operations like this one change nothing and only report whether the id is known;
        // isVisible stays false even after a show.
        bool show(qint64 id) override { return exists(id); }
        bool hide(qint64 id) override { return exists(id); }
        bool focus(qint64 id) override { return exists(id); }
        bool close(qint64 id) override
        {
            // Noted before the removal, so the first close returns true and a second one false.
            const bool was = exists(id);
            m_all.remove(id);
            return was;
        }
        bool setTitle(qint64 id, const QString &) override { return exists(id); }
        QRect bounds(qint64) const override { return {}; }
        bool setBounds(qint64 id, const QRect &) override { return exists(id); }
        bool setPosition(qint64 id, const QPoint &) override { return exists(id); }
        bool setMinimumSize(qint64 id, const QSize &) override { return exists(id); }
        bool setMaximumSize(qint64 id, const QSize &) override { return exists(id); }
        bool isMinimized(qint64) const override { return false; }
        bool isVisible(qint64) const override { return false; }
        bool restore(qint64 id) override { return exists(id); }
        bool setAlwaysOnTop(qint64 id, bool) override { return exists(id); }
        bool setPreventClose(qint64 id, bool) override { return exists(id); }
        // The listener is not kept, so closing a window does not call it.
        bool setCloseListener(qint64 id, std::function<void()>) override { return exists(id); }
        QRect primaryWorkArea() const override { return {0, 0, 1920, 1040}; }
        QRect primaryScreenGeometry() const override { return {0, 0, 1920, 1080}; }

        void setWindowMessageHandler(const QString &channel, engine::BinaryMessageHandler handler) override
        {
            auto &handlers = m_all.m_windows[m_id].handlers;
            // An empty handler unregisters the channel.
            if (handler)
                handlers.insert(channel, std::move(handler));
            else
                handlers.remove(channel);
        }
        void sendToWindow(qint64 target, const QString &channel, const QByteArray &message,
                          engine::BinaryReply reply) override
        {
            m_all.deliver(target, channel, message, std::move(reply));
        }
        void sendToOtherWindows(const QString &channel, const QByteArray &message, engine::BinaryReply reply) override
        {
            // Each target gets its own copy of the reply: with windows 0, 1 and 2, a send from 1
            // goes to 0 and then 2, and the reply can run once for each.
            for (const qint64 id : windowIds()) {
                if (id != m_id)
                    m_all.deliver(id, channel, message, reply);
            }
        }

    private:
        bool exists(qint64 id) const { return m_all.m_windows.count(id) > 0; }

        InMemoryWindows &m_all;
        qint64 m_id;
    };

    std::map<qint64, Window> m_windows;
    qint64 m_next = 1;
};

} // namespace vexo::test
