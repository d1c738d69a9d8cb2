/*
 * Shows modal dialogs as a child widget that covers the window's overlay root, paints the scrim
 * and shadow, and centres its content. The show functions find that root, create a route and give
 * it either a built widget in a rounded surface or a dialog panel. Buttons, Escape and clicks on
 * the barrier end in VexoDialogRoute::close(), which runs once, hides the route, gives the focus
 * back, queues the result callback and schedules deletion. On a resize or a layout request the
 * route measures again and tells a panel its available height, from which the panel limits its
 * scrolling body.
 */
#include "widgets/base/vexo_dialog.h"
#include "common/guarded_call.h"
#include "generated/l10n.h"
#include "theme/vexo_shadow_painter.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/desktop_keyboard_focus.h"

#include <QApplication>
#include <QEvent>
#include <QStyle>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

namespace vexo {

namespace {

// Passes the callable to runGuarded under this file's log tag; what names the step that was
// running.
template<typename F> void dialogGuarded(const char *what, F &&f)
{
    runGuarded("[VexoDialog]", what, std::forward<F>(f));
}

// A rounded surface clipping its child to the corners.
class DialogSurface : public QWidget
{
public:
    // Adding the child to the layout makes this surface its parent, so the child is deleted with
    // it.
    DialogSurface(QWidget *child, VexoColor fill, double radius, QWidget *parent)
        : QWidget(parent), m_fill(fill), m_radius(radius)
    {
        auto *l = new QVBoxLayout(this); // owned by this
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(child);
    }
    [[nodiscard]] double radius() const { return m_radius; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        p.fillPath(path, m_fill.toQColor());
    }
    // Painting a rounded fill does not clip child widgets, so a mask cuts the corners. It is built
    // from the current rectangle and has to be renewed on every resize.
    void resizeEvent(QResizeEvent *) override
    {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }

private:
    VexoColor m_fill;
    double m_radius;
};

// A header illustration centred in a soft accent circle.
class DialogIconCircle : public QWidget
{
public:
    // The icon becomes a child and is placed by hand in resizeEvent(), as there is no layout here.
    DialogIconCircle(QWidget *icon, double diameter, QWidget *parent) : QWidget(parent), m_icon(icon)
    {
        const int d = rounded(diameter);
        setFixedSize(d, d);
        icon->setParent(this);
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // An icon hinting 40 by 40 in a circle of 64 is placed at 12, 12.
        const QSize s = m_icon->sizeHint();
        m_icon->setGeometry((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(vexo(this).actionAccentSoft.toQColor());
        p.drawEllipse(QRectF(rect()));
    }

private:
    QWidget *m_icon;
};

} // namespace

// The single source of panel sizes: the panel, its route and showVexoDialog() all read the width
// from here. The return after the switch covers a value outside the enumerators.
VexoDialogPanelLayout resolveVexoDialogPanelLayout(VexoDesktopDialogWidth width)
{
    switch (width) {
    case VexoDesktopDialogWidth::compact:
    case VexoDesktopDialogWidth::narrow:
        return {360, 400};
    case VexoDesktopDialogWidth::standard:
        return {480, 600};
    case VexoDesktopDialogWidth::wide:
        return {560, 800};
    case VexoDesktopDialogWidth::extraWide:
        return {560, 900};
    }
    return {480, 600};
}

double resolveVexoDialogPanelInset(VexoDesktopDialogWidth width)
{
    // Built-in values on purpose: a style package never moves dialog insets.
    const VexoFoundation f = VexoFoundation::fallback();
    const bool large = width == VexoDesktopDialogWidth::wide || width == VexoDesktopDialogWidth::extraWide;
    return large ? f.spaceSectionSpacious : f.spacePageGutter;
}

// The log tag is kept as a bare pointer in the click callback, so it must outlive the button; the
// callers here pass string literals or constants.
VexoButton *createVexoActionButton(const VexoDesktopDialogAction &action, bool fullWidth, const char *logTag,
                                   QWidget *parent)
{
    VexoButton::Options o;
    o.variant = action.variant;
    o.size = VexoControlSize::sm;
    o.loading = action.loading;
    o.radius = action.radius;
    o.fullWidth = fullWidth;
    o.accessoryPlacement = VexoButtonAccessoryPlacement::edge;
    std::function<void()> onPressed;
    // For a disabled action, or one without a callback, the button is given an empty function.
    if (!action.disabled && action.onPressed)
        onPressed = [cb = action.onPressed, logTag] { runGuarded(logTag, "action", cb); };
    // The callback is copied into the button, so the action may be a temporary.
    auto *button = new VexoButton(action.label, std::move(onPressed), o, parent); // owned by parent
    if (action.buttonKey)
        button->setObjectName(*action.buttonKey);
    return button;
}

// Starts from the larger of the size and minimum size hints, limits it to maxSize and to the area,
// then centres it. A 480 by 300 hint with a 400 by 600 limit in a 360 by 500 area becomes 360 by
// 300.
void centreVexoOverlayContent(QWidget *content, const QRect &area, QSize maxSize)
{
    QSize hint = content->sizeHint().expandedTo(content->minimumSizeHint());
    // Wrapped text gets taller as it gets narrower, so the height is taken again for the limited
    // width.
    if (content->layout() && content->layout()->hasHeightForWidth())
        hint.setHeight(content->layout()->totalHeightForWidth(std::min(hint.width(), maxSize.width())));
    QSize size = hint.boundedTo(maxSize).boundedTo(area.size());
    // A floor the hint stays under (a dialog held at 480 px) is part of the size that is centred:
    // the widget would otherwise grow down from a top edge placed for the smaller hint.
    size = size.expandedTo(QSize(std::min(content->minimumWidth(), area.width()),
                                 std::min(content->minimumHeight(), area.height())));
    content->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, area));
}

// Covers the window and takes the keyboard at once, before there is any content; the caller adds
// that through setContent() or setPanel(). The window must not be null.
VexoDialogRoute::VexoDialogRoute(QWidget *window, bool barrierDismissible, ResultCallback onResult)
    : QWidget(window), m_barrierDismissible(barrierDismissible), m_onResult(std::move(onResult)),
      m_shadows(std::make_unique<VexoShadowPainter>())
{
    // Read before setFocus() below, which would otherwise make the route its own previous focus.
    // close() returns the focus to this widget.
    m_previousFocus = QApplication::focusWidget();
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("dialog"));
    // A child is not resized with its parent unless a layout does it, so eventFilter() watches the
    // window for resizes.
    window->installEventFilter(this);
    setGeometry(window->rect());
    raise();
    show();
    setFocus(Qt::OtherFocusReason);
}

// Defined here, where VexoShadowPainter is a complete type, as destroying the unique_ptr requires.
VexoDialogRoute::~VexoDialogRoute() = default;

// The limits are stored before relayout(), which reads them now and on each later resize.
void VexoDialogRoute::setContent(QWidget *content, QSize maxSize, int margin)
{
    m_content = content;
    m_maxSize = maxSize;
    m_margin = margin;
    content->setParent(this);
    // Setting a new parent hides a widget, so the content has to be shown again.
    content->show();
    relayout();
    // A field that took the focus as it was shown keeps it; otherwise the first control gets it.
    if (const QWidget *focused = window()->focusWidget(); focused && content->isAncestorOf(focused))
        return;
    if (QWidget *first = content->nextInFocusChain(); first && content->isAncestorOf(first))
        first->setFocus(Qt::TabFocusReason);
}

// A panel that fits the window gets no height limit from its tier; the area inside the margin,
// passed on through setAvailableHeight(), limits it instead.
void VexoDialogRoute::setPanel(VexoDesktopDialogPanel *panel)
{
    const auto tier = resolveVexoDialogPanelLayout(panel->tierWidth());
    setContent(panel, QSize(rounded(tier.width), panel->fitsWindow() ? QWIDGETSIZE_MAX : rounded(tier.maxHeight)),
               rounded(vexoSpace(this).pageGutter()));
}

// The returned function holds the route weakly, so a button may call it after the route is gone.
// It may also be called repeatedly, as close() ignores later calls.
std::function<void()> VexoDialogRoute::closer(std::optional<QVariant> result)
{
    return [weak = QPointer<VexoDialogRoute>(this), result = std::move(result)] {
        if (weak)
            weak->close(result);
    };
}

void VexoDialogRoute::relayout()
{
    if (!parentWidget())
        return;
    setGeometry(parentWidget()->rect());
    if (!m_content)
        return;
    // In a 1000 by 700 window a margin of 24 leaves an area of 952 by 652.
    const QRect area = rect().adjusted(m_margin, m_margin, -m_margin, -m_margin);
    // The panel must know its height before it is centred, because that height changes the limits
    // its size hint is based on.
    if (auto *panel = qobject_cast<VexoDesktopDialogPanel *>(m_content.data()))
        panel->setAvailableHeight(area.height());
    const QRect before = m_content->geometry();
    centreVexoOverlayContent(m_content, area, m_maxSize);
    // The scrim and the shadow follow the content: where a shrunk panel stood is drawn again.
    if (m_content->geometry() != before)
        update();
}

// Only the first call has an effect, so a double click or Escape during closing cannot deliver a
// second result.
void VexoDialogRoute::close(std::optional<QVariant> result)
{
    if (m_closed)
        return;
    m_closed = true;
    // The route exists until deleteLater() is carried out, so it is hidden now and stops following
    // the window's size.
    hide();
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    if (m_previousFocus)
        m_previousFocus->setFocus(Qt::OtherFocusReason);
    emit closed();
    // Moved out of the member so that the queued call does not need the route, which may be
    // deleted by then. The timer is bound to the parent window instead: if that is destroyed
    // first, the callback is dropped.
    auto onResult = std::move(m_onResult);
    // Keys pressed while the dialog had the keyboard must not stay marked as held afterwards.
    QPointer<DesktopKeyboardFocus> keyboard = DesktopKeyboardFocus::of(parentWidget());
    // The result arrives after the button's own click handling has unwound.
    QTimer::singleShot(0, parentWidget() ? parentWidget() : static_cast<QWidget *>(this),
                       [onResult = std::move(onResult), result = std::move(result), keyboard] {
                           if (onResult)
                               dialogGuarded("dialog result", [&] { onResult(result); });
                           if (keyboard)
                               keyboard->scheduleKeyboardStateSync();
                       });
    deleteLater();
}

bool VexoDialogRoute::event(QEvent *event)
{
    // The content's size hint changed (it has no layout of ours to tell): centre it again at its new size.
    if (event->type() == QEvent::LayoutRequest)
        relayout();
    return QWidget::event(event);
}

// Resizes are only observed; the event still goes on to the window itself.
bool VexoDialogRoute::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        relayout();
    return QWidget::eventFilter(watched, event);
}

void VexoDialogRoute::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), vexo(this).backgroundScrim.toQColor());
    if (m_content) {
        // DialogSurface has no Q_OBJECT macro, so qobject_cast cannot be used here. Other content,
        // such as a panel, gets the theme's dialog radius, which is also what
        // paintVexoDialogPanelFill() draws with.
        const auto *surface = dynamic_cast<DialogSurface *>(m_content.data());
        const double radius = surface ? surface->radius() : vexoShape(this).overlayDialog();
        // Drawn on the route, under the content, because a child widget cannot paint outside its
        // own rectangle.
        m_shadows->paint(p, QRectF(m_content->geometry()), radius, vexoEffects(this).floating);
    }
}

void VexoDialogRoute::mousePressEvent(QMouseEvent *event)
{
    event->accept(); // the barrier swallows clicks meant for the page underneath
    // Presses that the content left unhandled also arrive here, so the position is checked. Before
    // there is content, a press anywhere counts as one on the barrier.
    if (m_barrierDismissible && (!m_content || !m_content->geometry().contains(event->pos())))
        close(std::nullopt);
}

void VexoDialogRoute::keyPressEvent(QKeyEvent *event)
{
    // Escape is consumed even when the barrier cannot be dismissed, so it does not reach the
    // widgets underneath.
    if (event->key() == Qt::Key_Escape) {
        if (m_barrierDismissible)
            close(std::nullopt);
        return;
    }
    QWidget::keyPressEvent(event);
}

// Returns null when no overlay root is found, and onResult is then not called. The builder
// receives the route so that its buttons can use closer().
VexoDialogRoute *showVexoDialog(QWidget *context, const std::function<QWidget *(VexoDialogRoute *)> &builder,
                                VexoDialogOptions options, VexoDialogRoute::ResultCallback onResult)
{
    QWidget *window = VexoOverlayRoot::of(context);
    if (!window)
        return nullptr;
    // An explicit width wins over a width tier, and 800 applies when neither is given.
    double maxWidth = 800;
    if (options.width)
        maxWidth = *options.width;
    else if (options.dialogWidth)
        maxWidth = resolveVexoDialogPanelLayout(*options.dialogWidth).width;
    auto *route = new VexoDialogRoute(window, options.barrierDismissible, std::move(onResult)); // owned by window
    QWidget *child = nullptr;
    dialogGuarded("dialog builder", [&] { child = builder(route); });
    // When the builder yields no widget the dialog still opens, empty, and closes like any other.
    if (!child)
        child = new QWidget(); // reparented into the surface below
    auto *surface = new DialogSurface(child, vexo(window).backgroundCanvas, vexoShape(window).overlayDialog(),
                                      route); // owned by route
    // The height limit is a share of the window's height at opening: a factor of 0.9 in a window
    // 800 px high gives 720.
    route->setContent(surface, QSize(rounded(maxWidth), rounded(window->height() * options.maxHeightFactor)));
    return route;
}

// The callback gets true from the confirm button, false from the cancel and close buttons, and no
// value from the barrier or Escape. Without an overlay root or a texts function it returns null
// and shows nothing.
VexoDialogRoute *showVexoConfirmationDialog(QWidget *context, std::function<VexoConfirmationTexts(const S &)> texts,
                                            VexoConfirmationOptions options,
                                            std::function<void(std::optional<bool>)> onResult)
{
    QWidget *window = VexoOverlayRoot::of(context);
    if (!window || !texts)
        return nullptr;
    auto *route = new VexoDialogRoute(window, options.barrierDismissible,
                                      [onResult = std::move(onResult)](std::optional<QVariant> r) {
                                          if (!onResult)
                                              return;
                                          // Only the confirm button closes with true.
                                          if (!r)
                                              onResult(std::nullopt);
                                          else
                                              onResult(r->typeId() == QMetaType::Bool && r->toBool());
                                      }); // owned by window
    // The cancel label is taken from the texts first, then from the options, then from the
    // window's language. The function is kept for the rewording below, so both follow the same
    // order.
    const auto cancelLabel = [fallback = options.cancelLabel](const VexoConfirmationTexts &words, const S &s) {
        return words.cancelLabel.value_or(fallback.value_or(s.commonCancel()));
    };
    // The words are looked up through the route, so it has to exist before the panel's options can
    // be filled.
    const S s = windowTexts(route);
    const VexoConfirmationTexts words = texts(s);
    auto closeWith = [route](bool value) { return route->closer(QVariant(value)); };
    VexoDesktopDialogPanel::Options panel;
    panel.title = words.title;
    panel.message = words.message;
    panel.onClose = closeWith(false);
    panel.primaryAction = VexoDesktopDialogAction{.label = words.confirmLabel,
                                                  .onPressed = closeWith(true),
                                                  .variant = options.confirmVariant,
                                                  .buttonKey = QStringLiteral("confirmation-confirm")};
    panel.secondaryAction = VexoDesktopDialogAction{.label = cancelLabel(words, s),
                                                    .onPressed = closeWith(false),
                                                    .variant = options.cancelVariant,
                                                    .buttonKey = QStringLiteral("confirmation-cancel")};
    panel.width = options.width;
    auto *shown = new VexoDesktopDialogPanel(std::move(panel), route); // owned by route
    route->setPanel(shown);
    // On a language change the texts function is asked again and only the wording is replaced; the
    // buttons keep their callbacks and variants.
    followWindowTexts(shown, [shown, texts = std::move(texts), cancelLabel] {
        const S now = windowTexts(shown);
        const VexoConfirmationTexts again = texts(now);
        shown->reword(again.title, again.message, again.confirmLabel, cancelLabel(again, now));
    });
    return route;
}

VexoDialogRoute *showVexoConfirmationDialog(QWidget *context, const QString &title, const QString &message,
                                            const QString &confirmLabel, VexoConfirmationOptions options,
                                            std::function<void(std::optional<bool>)> onResult)
{
    // The title, message and confirm label stay as given. The cancel label is left open, so
    // without one in the options it still follows the window's language.
    VexoConfirmationTexts fixed{title, message, confirmLabel, std::nullopt};
    return showVexoConfirmationDialog(
        context, [fixed = std::move(fixed)](const S &) { return fixed; }, std::move(options), std::move(onResult));
}

// Builds the panel from top to bottom as header, scrolling body, footer and action row, leaving
// out the parts the options do not ask for. The parts that can change later are kept in members,
// which stay null when a part is absent.
VexoDesktopDialogPanel::VexoDesktopDialogPanel(Options options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options))
{
    const double inset = resolveVexoDialogPanelInset(m_options.width);
    const auto tier = resolveVexoDialogPanelLayout(m_options.width);
    const auto space = vexoSpace(parent ? parent : this);
    const bool hasActions = m_options.primaryAction || m_options.secondaryAction;
    const bool hasBodyPart = m_options.message || m_options.body;
    const double gapA = m_options.compact ? space.insetControl() : space.sectionDefault();
    const double gapB = m_options.compact ? space.stackRelated() : space.sectionDefault();
    setAccessibleName(m_options.title);
    // Minimum and maximum are the same tier width, so a standard panel asks for 480 px whatever
    // its content hints.
    setMinimumWidth(std::min(rounded(tier.width), 10000));
    setMaximumWidth(rounded(tier.width));
    if (!m_options.useViewportHeight)
        setMaximumHeight(rounded(maxPanelHeight()));

    auto *column = new QVBoxLayout(this); // owned by this
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // A title widget supplied by the caller leaves m_titleText null, so reword() changes only the
    // accessible name and not that widget.
    QWidget *title = m_options.titleWidget;
    if (title) {
        title->setParent(this);
    } else {
        auto *text = new VexoText(m_options.title, {VexoTextVariant::titleSmall, VexoTextTone::primary,
                                                    VexoTextWeight::semibold}, this);
        text->setWordWrap(true);
        title = m_titleText = text;
    }
    if (m_options.onClose) {
        VexoIconButton::Options o;
        o.size = VexoControlSize::xs;
        m_close = new VexoIconButton(QStringLiteral("assets/icons/vexo/close.svg"),
                                     m_options.closeLabel.value_or(windowTexts(this).commonCloseDialog()), m_options.onClose, o,
                                     this);
    }
    if (m_options.icon) {
        // Close button on its own row, then the icon's circle, then the title.
        auto *header = new QVBoxLayout(); // owned by column
        header->setContentsMargins(rounded(inset), rounded(inset), rounded(inset), 0);
        header->setSpacing(0);
        if (m_close) {
            header->addWidget(m_close, 0, Qt::AlignRight);
            header->addSpacing(rounded(space.insetControl()));
        }
        header->addWidget(new DialogIconCircle(m_options.icon, space.heroDefault(), this), 0, Qt::AlignLeft);
        header->addSpacing(rounded(space.sectionDefault()));
        header->addWidget(title);
        column->addLayout(header);
    } else {
        auto *header = new QHBoxLayout(); // owned by column
        header->setContentsMargins(rounded(inset), rounded(inset), rounded(inset), 0);
        header->addWidget(title, 1);
        if (m_close)
            header->addWidget(m_close, 0, Qt::AlignTop);
        column->addLayout(header);
    }

    if (hasBodyPart) {
        auto *bodyPart = new QWidget();
        auto *bodyColumn = new QVBoxLayout(bodyPart); // owned by bodyPart
        // The bottom margin depends on what follows: the card inset above a footer or actions, the
        // full panel inset when the body comes last.
        bodyColumn->setContentsMargins(rounded(inset), rounded(space.insetControl()), rounded(inset),
                                       rounded(hasActions || m_options.footer ? space.insetCard() : inset));
        bodyColumn->setSpacing(rounded(gapB));
        if (m_options.message) {
            auto *message = new VexoText(*m_options.message, {VexoTextVariant::body, VexoTextTone::secondary,
                                                              VexoTextWeight::regular}, bodyPart);
            message->setWordWrap(true);
            m_messageText = message;
            bodyColumn->addWidget(message);
        }
        if (m_options.body)
            bodyColumn->addWidget(m_options.body);
        auto *scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(bodyPart); // owned by scroll
        scroll->viewport()->setAutoFillBackground(false);
        bodyPart->setAutoFillBackground(false);
        const int wanted = bodyColumn->totalHeightForWidth(rounded(tier.width));
        // The footer is taken over before fitBody() runs, because bodyMaxHeight() subtracts the
        // height of m_footer.
        if (m_options.footer) {
            // A new parent hides a widget; the footer keeps whether its owner shows it.
            const bool shown = !m_options.footer->isHidden();
            m_footer = m_options.footer;
            m_footer->setParent(this);
            m_footer->setVisible(shown);
        }
        if (m_options.useViewportHeight) {
            constexpr int kShrinkableBody = 120; // below its wanted height the body scrolls
            // The minimum is the smaller of the two: a body wanting 300 px may shrink to 120 and
            // scroll, while one wanting 80 keeps its 80.
            scroll->setMinimumHeight(std::min(kShrinkableBody, std::max(0, wanted)));
            scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
            bodyPart->adjustSize();
        } else {
            scroll->setMaximumHeight(rounded(bodyMaxHeight()));
            // Both members have to be set before fitBody(), which uses them unchecked. In the
            // viewport mode above m_scroll is not set, and setAvailableHeight() returns early.
            m_scroll = scroll;
            m_bodyPart = bodyPart;
            fitBody();
            // A change in the body or the footer posts a layout request to that widget, which
            // eventFilter() uses to measure the body again.
            bodyPart->installEventFilter(this);
            if (m_footer)
                m_footer->installEventFilter(this);
        }
        // A body that expands takes the height a panel's floor gives beyond its parts, so the
        // action row stands at the foot instead of over an empty band.
        column->addWidget(scroll, (bodyColumn->expandingDirections() & Qt::Vertical) ? 1 : 0);
    }
    if (m_footer) {
        auto *footerRow = new QVBoxLayout(); // owned by column
        // The panel's bottom inset belongs to the last part, so the footer leaves it to the action
        // row when there is one.
        footerRow->setContentsMargins(rounded(inset), 0, rounded(inset), hasActions ? 0 : rounded(inset));
        footerRow->addWidget(m_footer);
        column->addLayout(footerRow);
    }

    if (hasActions) {
        auto *row = new QHBoxLayout(); // owned by column
        row->setContentsMargins(rounded(inset), rounded(hasBodyPart ? gapA : space.insetControl()), rounded(inset),
                                rounded(inset));
        row->setSpacing(rounded(space.insetControl()));
        row->addStretch(1);
        auto makeButton = [this](const VexoDesktopDialogAction &a) {
            return createVexoActionButton(a, false, "[VexoDialog]", this);
        };
        if (m_options.secondaryAction) {
            m_secondary = makeButton(*m_options.secondaryAction);
            row->addWidget(m_secondary);
        }
        if (m_options.primaryAction) {
            m_primary = makeButton(*m_options.primaryAction);
            row->addWidget(m_primary);
        }
        column->addLayout(row);
    } else if (!hasBodyPart) {
        // The header has no bottom margin, so a panel with only a title needs this inset below it.
        column->addSpacing(rounded(inset));
    }
    column->addStretch(0);
}

// Sets the scroll area's minimum to the wanted height, up to the cap. With a cap of 472, a body of
// 300 px is shown whole, while one of 900 px gets 472 and scrolls.
void VexoDesktopDialogPanel::fitBody()
{
    // The scroll area's own size hint keeps the body's first size for good, so the body is measured here.
    const int cap = rounded(bodyMaxHeight());
    const QLayout *layout = m_bodyPart->layout();
    const int width = rounded(resolveVexoDialogPanelLayout(m_options.width).width);
    // Measured at the full tier width, so wrapped text is counted with all its lines.
    const int wanted = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
    m_scroll->setMaximumHeight(cap);
    m_scroll->setMinimumHeight(std::min(cap, std::max(0, wanted)));
}

bool VexoDesktopDialogPanel::eventFilter(QObject *watched, QEvent *event)
{
    // The footer counts as well, because its height is taken from the body's share.
    if ((watched == m_bodyPart || (watched == m_footer && m_footer)) && event->type() == QEvent::LayoutRequest)
        fitBody();
    return QWidget::eventFilter(watched, event);
}

// With an inset of 24, a standard panel with actions and no footer leaves 600 - 48 - 80 = 472 for
// the body. A footer of 30 px lowers that by 54, its height and one more inset.
double VexoDesktopDialogPanel::bodyMaxHeight() const
{
    const double inset = resolveVexoDialogPanelInset(m_options.width);
    const bool hasFooter = m_options.primaryAction || m_options.secondaryAction;
    // A footer of the body's own takes its height and a gap from the body's share.
    const double ownFooter = m_footer ? m_footer->sizeHint().height() + inset : 0;
    return maxPanelHeight() - 2 * inset - (hasFooter ? 80 : 0) - ownFooter;
}

// A panel that fits the window uses the tier's height until setAvailableHeight() has supplied a
// real one.
double VexoDesktopDialogPanel::maxPanelHeight() const
{
    if (m_options.fitWindow && m_available)
        return *m_available;
    return resolveVexoDialogPanelLayout(m_options.width).maxHeight;
}

// Changes the words in place without rebuilding the panel. It cannot add or remove a message: one
// that was absent stays absent, and passing none keeps the old text.
void VexoDesktopDialogPanel::reword(const QString &title, const std::optional<QString> &message,
                                    const QString &primaryLabel, const QString &secondaryLabel)
{
    m_options.title = title;
    setAccessibleName(title);
    if (m_titleText)
        m_titleText->setText(title);
    if (m_messageText && message)
        m_messageText->setText(*message);
    if (m_primary)
        m_primary->setLabel(primaryLabel);
    if (m_secondary)
        m_secondary->setLabel(secondaryLabel);
    // A close label given by the caller is kept; only the default one is looked up again in the
    // window's language.
    if (m_close && !m_options.closeLabel)
        m_close->setSemanticLabel(windowTexts(this).commonCloseDialog());
}

void VexoDesktopDialogPanel::setCloseLabel(const QString &label)
{
    // Stored as well as shown, so a later reword() does not replace it with the default.
    m_options.closeLabel = label;
    if (m_close)
        m_close->setSemanticLabel(label);
}

// The route calls this on every relayout, and fitting the body can itself request another one.
// Returning on an unchanged height keeps the two from driving each other in a loop.
void VexoDesktopDialogPanel::setAvailableHeight(int height)
{
    if (!m_options.fitWindow || m_options.useViewportHeight || m_available == height)
        return;
    m_available = height;
    setMaximumHeight(rounded(maxPanelHeight()));
    if (m_scroll)
        fitBody();
}

// Uses the panel's own theme scope and the dialog radius the route uses for the shadow, so the
// shadow follows the panel's corners.
void paintVexoDialogPanelFill(QWidget *panel)
{
    QPainter p(panel);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = vexoShape(panel).overlayDialog();
    QPainterPath path;
    path.addRoundedRect(QRectF(panel->rect()), r, r);
    p.fillPath(path, vexo(panel).backgroundElevated.toQColor());
}

void VexoDesktopDialogPanel::paintEvent(QPaintEvent *) { paintVexoDialogPanelFill(this); }

} // namespace vexo
