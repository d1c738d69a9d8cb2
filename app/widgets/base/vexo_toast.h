#pragma once

#include "theme/vexo_colors.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vexo {

class Clock;
class SystemClock;
class VexoText;
class VexoShadowPainter;
class VexoToastLayer;
class VexoToastOverlayHost;

// The toast card: fill, optional icon, one line of text and an optional text action.
class VexoToast : public QWidget
{
    Q_OBJECT

public:
    VexoToast(const QString &message, std::optional<VexoTone> tone, const QString &iconAsset,
              const QString &actionLabel, std::function<void()> onAction, QWidget *parent = nullptr);
    ~VexoToast() override;

    [[nodiscard]] VexoColor fillColor() const;
    [[nodiscard]] VexoColor foregroundColor() const;
    [[nodiscard]] std::optional<VexoColor> outlineColor() const;
    [[nodiscard]] VexoColor actionColor() const;
    [[nodiscard]] VexoText *messageLabel() const { return m_message; }
    [[nodiscard]] QWidget *actionButton() const { return m_action; }
    // Room around the card for its shadow; the card's box is the widget's rect minus this.
    [[nodiscard]] static int shadowMargin();
    [[nodiscard]] QRect cardRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void restyle();

    std::optional<VexoTone> m_tone;
    VexoText *m_message;
    QWidget *m_icon = nullptr;
    QWidget *m_action = nullptr;
    VexoText *m_actionText = nullptr;
    std::unique_ptr<VexoShadowPainter> m_shadows;
};

// A layer over its parent holding toast cards; only the cards take the mouse. It stays above
// siblings shown after it (dialog routes), so a toast is never dimmed by a dialog's scrim.
class VexoToastLayer : public QWidget
{
    Q_OBJECT

public:
    explicit VexoToastLayer(QWidget *parent);
    void addCard(VexoToast *card);
    void removeCard(VexoToast *card);
    [[nodiscard]] QList<VexoToast *> cards() const;
    void relayout();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeCard(VexoToast *card);
    void updateMask();
};

// The bookkeeping of one window's toasts (each window has its own): active toasts oldest first,
// the epoch and the mounted hosts. A child of the window's overlay root (VexoOverlayRoot).
class VexoToastRegistry : public QObject
{
    Q_OBJECT

public:
    struct Active
    {
        std::function<void()> dismiss;
        bool timed = false;
    };

    [[nodiscard]] static VexoToastRegistry &of(QWidget *window);
    ~VexoToastRegistry() override;

    // Timers of toasts shown from now on; the clock must outlive them. None: the system clock.
    void setClock(Clock *clock);
    [[nodiscard]] Clock &clock();
    [[nodiscard]] int epoch() const { return m_epoch; }
    [[nodiscard]] int activeCount() const { return int(m_active.size()); }
    void bumpEpoch();
    // The newest mounted host's layer, else the window's own root layer.
    [[nodiscard]] VexoToastLayer *currentLayer();

    // Dismisses the given records (or all) as one batch: the epoch does not move inside it.
    void dismissBatch(bool timedOnly);
    void append(const std::shared_ptr<Active> &active) { m_active.append(active); }
    // Removes the record; true when this emptied the list outside a batch.
    bool remove(const std::shared_ptr<Active> &active);

    void mount(VexoToastOverlayHost *host);
    void unmount(VexoToastOverlayHost *host);

signals:
    void epochChanged(int epoch);

private:
    explicit VexoToastRegistry(QWidget *window);

    QWidget *m_window;
    QList<std::shared_ptr<Active>> m_active;
    QList<QPointer<VexoToastOverlayHost>> m_mounted;
    QPointer<VexoToastLayer> m_rootLayer;
    bool m_batchDismissing = false;
    int m_epoch = 0;
    Clock *m_clock = nullptr;
    std::unique_ptr<SystemClock> m_systemClock;
};

// The topmost layer of a window's content for toasts. Every epoch change gives it a new, empty layer.
class VexoToastOverlayHost : public QWidget
{
    Q_OBJECT

public:
    explicit VexoToastOverlayHost(QWidget *parent);
    ~VexoToastOverlayHost() override;

    [[nodiscard]] VexoToastLayer *layer() const { return m_layer; }
    [[nodiscard]] int seenEpoch() const { return m_seenEpoch; }

private:
    void onEpoch(int epoch);

    QPointer<VexoToastRegistry> m_registry;
    QPointer<VexoToastLayer> m_layer;
    int m_seenEpoch = 0;
};

struct VexoToastOptions
{
    std::chrono::milliseconds duration{2000}; // zero or less: persistent
    std::optional<VexoTone> tone;
    QString iconAsset;
    QString actionLabel;
    std::function<void()> onAction;
    std::function<void()> onDismissed;
};

// Shows a short notice at the top centre of context's window. A timed toast replaces every
// timed toast on screen. Returns the toast's dismiss function (safe to call any number of times).
std::function<void()> showVexoToast(QWidget *context, const QString &message, VexoToastOptions options = {});
// Dismisses every toast of context's window, then resets the hosts' layers.
void dismissAllVexoToasts(QWidget *context);

} // namespace vexo
