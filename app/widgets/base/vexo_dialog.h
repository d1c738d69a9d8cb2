#pragma once

#include "generated/l10n.h"
#include "widgets/base/vexo_button.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QScrollArea;

namespace vexo {

class VexoDesktopDialogPanel;
class VexoShadowPainter;

enum class VexoDesktopDialogWidth { compact, standard, wide, extraWide, narrow };

struct VexoDialogPanelLayout
{
    double maxHeight = 0;
    double width = 0;
};
[[nodiscard]] VexoDialogPanelLayout resolveVexoDialogPanelLayout(VexoDesktopDialogWidth width);
[[nodiscard]] double resolveVexoDialogPanelInset(VexoDesktopDialogWidth width);

// The fill of a dialog panel: backgroundElevated with the dialog corners, over the whole widget.
void paintVexoDialogPanelFill(QWidget *panel);

// Gives content its wanted size (height for width where it has one), bounded by maxSize and the
// area but no narrower than its minimum width while the area allows, centred in the area.
void centreVexoOverlayContent(QWidget *content, const QRect &area, QSize maxSize);

struct VexoDesktopDialogAction
{
    QString label;
    std::function<void()> onPressed;
    VexoButtonVariant variant = VexoButtonVariant::primary;
    bool disabled = false;
    bool loading = false;
    std::optional<double> radius;
    std::optional<QString> buttonKey; // the button's object name, for tests and automation
};

// The small button of an action: its label, variant, loading flag and radius; a disabled action
// shows a button that does not react. The button reports callback failures instead of throwing.
[[nodiscard]] VexoButton *createVexoActionButton(const VexoDesktopDialogAction &action, bool fullWidth,
                                                 const char *logTag, QWidget *parent);

// A modal dialog route: a scrim over the whole window, a child widget of it (no nested event
// loop). It closes once; the result callback then runs on the next turn of the event loop.
class VexoDialogRoute : public QWidget
{
    Q_OBJECT

public:
    using ResultCallback = std::function<void(std::optional<QVariant>)>;

    VexoDialogRoute(QWidget *window, bool barrierDismissible, ResultCallback onResult);
    ~VexoDialogRoute() override;

    // Places content centred with at most maxSize; the route owns it.
    void setContent(QWidget *content, QSize maxSize, int margin = 0);
    // Places a desktop dialog panel at its width tier's size inside the page gutter.
    void setPanel(VexoDesktopDialogPanel *panel);
    // Closes the route with result when called; does nothing once the route is gone.
    [[nodiscard]] std::function<void()> closer(std::optional<QVariant> result = std::nullopt);
    [[nodiscard]] QWidget *content() const { return m_content; }
    // Closes once; afterwards the window's keyboard state is re-read, whatever closed it.
    void close(std::optional<QVariant> result = std::nullopt);
    [[nodiscard]] bool isClosed() const { return m_closed; }
    [[nodiscard]] bool barrierDismissible() const { return m_barrierDismissible; }
    // A dialog busy with work it must not lose holds off the barrier and Escape meanwhile.
    void setBarrierDismissible(bool dismissible) { m_barrierDismissible = dismissible; }

signals:
    void closed();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void relayout();

    bool m_barrierDismissible;
    ResultCallback m_onResult;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_previousFocus;
    QSize m_maxSize;
    int m_margin = 0;
    bool m_closed = false;
    std::unique_ptr<VexoShadowPainter> m_shadows;
};

struct VexoDialogOptions
{
    bool barrierDismissible = true;
    std::optional<VexoDesktopDialogWidth> dialogWidth;
    double maxHeightFactor = 0.85;
    std::optional<double> width;
};

// Any content on a canvas-coloured rounded surface. Returns the route (owned by the window).
VexoDialogRoute *showVexoDialog(QWidget *context, const std::function<QWidget *(VexoDialogRoute *)> &builder,
                                VexoDialogOptions options = {}, VexoDialogRoute::ResultCallback onResult = {});

struct VexoConfirmationOptions
{
    bool barrierDismissible = true;
    std::optional<QString> cancelLabel; // default: the catalogue's cancel text
    VexoButtonVariant confirmVariant = VexoButtonVariant::primary;
    VexoButtonVariant cancelVariant = VexoButtonVariant::secondary;
    VexoDesktopDialogWidth width = VexoDesktopDialogWidth::standard;
};

// The words of a yes/no question; without a cancel label, the catalogue's cancel text.
struct VexoConfirmationTexts
{
    QString title;
    QString message;
    QString confirmLabel;
    std::optional<QString> cancelLabel;
};

// A yes/no question: true only for the confirm button, false for cancel and close, none when
// the barrier dismisses it. texts words it in its window's language, and again whenever the
// window switches language while the question is open.
VexoDialogRoute *showVexoConfirmationDialog(QWidget *context, std::function<VexoConfirmationTexts(const S &)> texts,
                                            VexoConfirmationOptions options,
                                            std::function<void(std::optional<bool>)> onResult);
// The same with words fixed when it opens (options.cancelLabel, when given, among them).
VexoDialogRoute *showVexoConfirmationDialog(QWidget *context, const QString &title, const QString &message,
                                            const QString &confirmLabel, VexoConfirmationOptions options,
                                            std::function<void(std::optional<bool>)> onResult);

// The panel of desktop dialogs: header with title and close button, message, a body that
// scrolls within the tier's height, and the action row.
class VexoDesktopDialogPanel : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        QString title;
        // A header of its own in place of the title text (which still names the panel).
        QWidget *titleWidget = nullptr; // taken over by the panel
        std::optional<QString> message;
        std::function<void()> onClose;
        std::optional<QString> closeLabel;
        QWidget *body = nullptr; // taken over by the panel
        // Stays under the body, outside its scrolling, above the action row (a total and its pay
        // button). Taken over by the panel.
        QWidget *footer = nullptr;
        QWidget *icon = nullptr; // taken over; drawn in a circle above the title
        std::optional<VexoDesktopDialogAction> primaryAction;
        std::optional<VexoDesktopDialogAction> secondaryAction;
        VexoDesktopDialogWidth width = VexoDesktopDialogWidth::standard;
        bool compact = false;
        // The height limit comes from the panel's parent instead of the tier; the body scrolls
        // once the parent gives less than it wants.
        bool useViewportHeight = false;
        // The height limit is the window's height less the route's margins instead of the tier's
        // maximum: for a body whose parts are sized from the window's height.
        bool fitWindow = false;
    };

    explicit VexoDesktopDialogPanel(Options options, QWidget *parent = nullptr);

    [[nodiscard]] VexoButton *primaryButton() const { return m_primary; }
    [[nodiscard]] VexoButton *secondaryButton() const { return m_secondary; }
    [[nodiscard]] VexoIconButton *closeButton() const { return m_close; }
    // The area the body scrolls in; null without a body.
    [[nodiscard]] QScrollArea *bodyScroll() const { return m_scroll; }
    [[nodiscard]] VexoDesktopDialogWidth tierWidth() const { return m_options.width; }
    // Height of the body's scroll area cap; the footer stays visible below it.
    [[nodiscard]] double bodyMaxHeight() const;
    [[nodiscard]] bool fitsWindow() const { return m_options.fitWindow; }
    // The height the route has for the panel; the cap of a panel that fits the window.
    void setAvailableHeight(int height);
    // Words the panel anew (its window switched language): the title text, the message and the
    // labels of the actions it has.
    void reword(const QString &title, const std::optional<QString> &message, const QString &primaryLabel,
                const QString &secondaryLabel);
    // Names the close button anew, for a panel that gave it a name of its own.
    void setCloseLabel(const QString &label);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The scroll area's floor follows the body's height: a banner or a loaded list that
    // appears later grows the panel instead of scrolling inside its first height.
    void fitBody();

    [[nodiscard]] double maxPanelHeight() const;

    Options m_options;
    std::optional<int> m_available;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_bodyPart = nullptr;
    QWidget *m_footer = nullptr;
    VexoButton *m_primary = nullptr;
    VexoButton *m_secondary = nullptr;
    VexoIconButton *m_close = nullptr;
    class VexoText *m_titleText = nullptr;
    class VexoText *m_messageText = nullptr;
};

} // namespace vexo
