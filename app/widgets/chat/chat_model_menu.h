#pragma once

#include "models/chat_model_catalog.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace vexo {

// The chat models on offer under the app bar's title: unlocked ones can be chosen, locked ones are
// dimmed with their plan badge; the footer links to the model settings. Laid over the window with
// a scrim that closes it.
class ChatModelMenuController
{
public:
    struct Actions
    {
        std::function<void(const QString &)> onSelect;
        std::function<void()> onManage;
    };

    // anchor: the title; onOpenChanged reports opening and closing (not the silent closes).
    ChatModelMenuController(QWidget *anchor, std::function<bool()> isMounted, std::function<void(bool)> onOpenChanged);
    ~ChatModelMenuController();

    void toggle(const QList<ChatModelOption> &options, const QString &selectedModelId, Actions actions);
    void show(const QList<ChatModelOption> &options, const QString &selectedModelId, Actions actions);
    void remove(bool notify = true);
    [[nodiscard]] bool isOpen() const { return m_open; }
    [[nodiscard]] QWidget *overlay() const { return m_overlay; }

private:
    QPointer<QWidget> m_anchor;
    std::function<bool()> m_isMounted;
    std::function<void(bool)> m_onOpenChanged;
    QPointer<QWidget> m_overlay;
    bool m_open = false;
};

} // namespace vexo
