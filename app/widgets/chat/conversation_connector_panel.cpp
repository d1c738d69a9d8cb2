/*
 * Builds the connector side panel in one pass: a header with a manage link, then a loading box, an
 * empty message or a scrolling list of rows. Rows report taps through the callbacks in the options
 * and change nothing about the apps themselves. Whether an app still needs authorisation decides a
 * row's shape: one large pressable with a status, or a pressable beside a separate connect button
 * or spinner. ConnectorActionColumn gives those right-hand parts a common width, so they line up
 * from row to row.
 */
#include "widgets/chat/conversation_connector_panel.h"

#include "generated/l10n.h"
#include "services/connector/connector_status_copy.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_accessibility.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/chat/connector_brand_icon.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

constexpr double kPressedOpacity = 0.72;
// The action button's label may take its whole width: the rounded ends only narrow the box above
// and below the line of text.
constexpr int kActionPadding = 0;

// Whether the text is whole in the 56 pixels of a row's action column.
bool fitsActionColumn(const QFont &font, const QString &text)
{
    // Rounded up to whole pixels before comparing: 55.2 counts as 56 and fits, 56.1 counts as 57
    // and does not.
    return std::ceil(QFontMetricsF(font).horizontalAdvance(text)) <= ConnectorActionColumn::kWidth;
}

// A pressable area that fades while pressed; its content ignores the mouse so the area gets it.
class ConnectorPressable : public VexoPressable
{
public:
    ConnectorPressable(std::function<void()> onTap, QWidget *parent) : VexoPressable(parent)
    {
        setOnTap(std::move(onTap));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void onPressableStateChanged() override
    {
        setDrawOpacity(pressed() ? kPressedOpacity : 1.0);
        update();
    }
};

// One app: brand icon, name and description, then the status or the connect button.
class ConnectorRow : public QWidget
{
public:
    // Builds the pressable part first, then the right-hand column. A connected app puts its status
    // inside the pressable and returns early; otherwise the column becomes a sibling of the
    // pressable.
    ConnectorRow(const ConnectorApp &app, bool isConnecting, const ConversationConnectorPanel::Options &options,
                 const S &s, QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("composer-connector-row-") + app.code);
        // Makes Qt send the HoverEnter and HoverLeave events that event() turns into the row's
        // highlight.
        setAttribute(Qt::WA_Hover);
        const auto space = vexoSpace(parent);
        const double iconSize = vexoIconSize(parent).control();
        const ConnectorStatusCopy copy = conversationConnectorStatusCopy(app.connectionStatus(), s);
        const bool connected = !app.needsAuthorization();
        // Copies the callback and the app, so a later tap depends on neither the options nor the
        // list this row was built from. An empty callback makes the tap do nothing.
        const auto openDetail = [onOpen = options.onOpenDetail, app] {
            if (onOpen)
                onOpen(app);
        };

        auto *outer = new QHBoxLayout(this); // owned by this
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        auto *pressable = new ConnectorPressable(openDetail, this);
        pressable->setObjectName(QStringLiteral("composer-connector-open-") + app.code);
        // An app without a display name goes by its code, on screen and in the spoken label.
        const QString name = app.displayName.isEmpty() ? app.code : app.displayName;
        // Read out as one phrase, name, status and the open hint, because the pressable acts as a
        // single control.
        pressable->setSemanticLabel(name + QStringLiteral(" · ") + copy.statusLabel + QStringLiteral(" · ") +
                                    s.composerConnectorOpenDetail());
        auto *content = new QHBoxLayout(pressable); // owned by pressable
        const int pad = rounded(space.inlineTight());
        // An unconnected app gets no right padding here, since the row adds the same gap itself
        // before the action column.
        content->setContentsMargins(pad, pad, connected ? pad : 0, pad);
        content->setSpacing(rounded(space.stackRelated()));
        auto *icon = new ConnectorBrandIcon(app.iconUrl, iconSize, app.brandIconAsset(), pressable);
        content->addWidget(icon, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout; // owned by content
        texts->setSpacing(0);
        auto *title = new VexoText(name, {.variant = VexoTextVariant::body, .weight = VexoTextWeight::medium, .ellipsis = true},
                                   pressable);
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(title);
        // A description of nothing but spaces would still take up a line, so it is left out and
        // the title is centred alone beside the icon.
        if (!app.description.trimmed().isEmpty()) {
            auto *description = new VexoText(
                app.description, {.variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary, .ellipsis = true},
                pressable);
            description->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->addWidget(description);
        }
        content->addLayout(texts, 1);

        QWidget *action = nullptr;
        if (connected) {
            VexoText::Options look{.variant = VexoTextVariant::caption,
                                   .tone = copy.tone == ConnectorStatusTone::secondary ? VexoTextTone::secondary
                                                                                       : VexoTextTone::accent,
                                   .weight = VexoTextWeight::medium,
                                   .textAlign = Qt::AlignCenter,
                                   .ellipsis = true};
            // Built in the row, so it measures with the window's type; the column's 56 pixels
            // take the micro size for a label the caption size is too wide for.
            auto *status = new VexoText(copy.statusLabel, look, this);
            // Two tries: a label 70 wide at caption size and 54 at micro size ends up in micro
            // without a tooltip; one still 60 wide at micro size is cut and gets the tooltip.
            if (!fitsActionColumn(status->resolvedStyle().toFont(), copy.statusLabel)) {
                look.variant = VexoTextVariant::micro;
                status->setOptions(look);
                if (!fitsActionColumn(status->resolvedStyle().toFont(), copy.statusLabel))
                    status->setToolTip(copy.statusLabel);
            }
            status->setObjectName(QStringLiteral("composer-connector-status-") + app.code);
            status->setAttribute(Qt::WA_TransparentForMouseEvents);
            // Connected: the whole row is the one pressable.
            content->addWidget(new ConnectorActionColumn(status, pressable), 0, Qt::AlignVCenter);
            outer->addWidget(pressable, 1);
            // Nothing below applies to a connected app; action is still null at this point and
            // must not reach the column.
            return;
        }
        outer->addWidget(pressable, 1);
        // The spinner takes the button's place, so an app that is connecting cannot be started
        // again from its row.
        if (isConnecting) {
            // Created without a parent; the ConnectorActionColumn below adopts it.
            auto *ring = new VexoSpinner;
            ring->setObjectName(QStringLiteral("composer-connector-progress-") + app.code);
            ring->setSize(iconSize);
            ring->setColor(vexo(parent).actionAccent);
            action = ring;
        } else {
            // The status copy may carry its own wording for the action; the plain connect text
            // stands in when it has none.
            const QString label = copy.actionLabel.value_or(s.connectorStatusConnect());
            VexoButton::Options look{.variant = VexoButtonVariant::confirm,
                                     .size = VexoControlSize::xs,
                                     .textVariant = VexoTextVariant::caption,
                                     .padding = QMargins(kActionPadding, 0, kActionPadding, 0),
                                     .height = ConnectorActionColumn::kHeight};
            // Built in the row, so it measures with the window's type.
            auto *button = new VexoButton(label,
                                          [onConnect = options.onConnect, app] {
                                              if (onConnect)
                                                  onConnect(app);
                                          },
                                          look, this);
            // The box stays 56 wide: a label too wide for the caption size takes the micro size,
            // and only one too wide even then is cut (its tooltip says it whole).
            if (button->sizeHint().width() > ConnectorActionColumn::kWidth) {
                look.textVariant = VexoTextVariant::micro;
                button->setOptions(look);
                if (button->sizeHint().width() > ConnectorActionColumn::kWidth)
                    button->setToolTip(label);
            }
            button->setObjectName(QStringLiteral("composer-connector-connect-") + app.code);
            // Short labels get the full width too, so the buttons form an even column.
            button->setFixedWidth(ConnectorActionColumn::kWidth);
            action = button;
        }
        // The parent is the row, not the pressable, so a press on the button does not also open
        // the app's detail.
        auto *column = new ConnectorActionColumn(action, this);
        outer->addSpacing(pad);
        outer->addWidget(column, 0, Qt::AlignVCenter);
        outer->addSpacing(pad);
    }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) {
            // The event still goes on to QWidget afterwards; this just records the state that
            // paintEvent reads.
            m_hovered = event->type() == QEvent::HoverEnter;
            update();
        }
        return QWidget::event(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        // Without hover nothing is painted and the card behind shows through. The highlight
        // belongs to the row, so it lies under both the pressable and the action column.
        if (!m_hovered)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const double r = vexoShape(this).controlDefault();
        path.addRoundedRect(QRectF(rect()), r, r);
        p.fillPath(path, vexo(this).backgroundSubtle.toQColor());
    }

private:
    bool m_hovered = false;
};

} // namespace

// Takes over the child by reparenting it, whatever parent it had, and centres it in a box of fixed
// size.
ConnectorActionColumn::ConnectorActionColumn(QWidget *child, QWidget *parent) : QWidget(parent)
{
    setFixedSize(kWidth, kHeight);
    auto *layout = new QHBoxLayout(this); // owned by this
    layout->setContentsMargins(0, 0, 0, 0);
    child->setParent(this);
    layout->addWidget(child, 0, Qt::AlignCenter);
}

// The header is built in every case. Loading is tested first and so wins over a list of apps that
// is already there; an empty list comes next, and both return before the scroll area is made.
ConversationConnectorPanel::ConversationConnectorPanel(Options options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options))
{
    setObjectName(QStringLiteral("composer-connector-panel"));
    // Texts and spacing are looked up through the parent when there is one, otherwise through the
    // panel itself.
    const S s = windowTexts(parent ? parent : this);
    const auto space = vexoSpace(parent ? parent : this);
    auto *column = new QVBoxLayout(this); // owned by this
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(rounded(space.inlineTight()));

    auto *header = new QHBoxLayout; // owned by column
    header->setContentsMargins(rounded(space.inlineTight()), 0, 0, 0);
    header->addWidget(new VexoText(s.navConnectors(), {.variant = VexoTextVariant::body, .weight = VexoTextWeight::semibold},
                                   this),
                      1);
    auto *manage = new ConnectorPressable(m_options.onManage, this);
    manage->setObjectName(QStringLiteral("composer-connector-manage"));
    manage->setSemanticLabel(s.composerManageConnectors());
    auto *manageLayout = new QHBoxLayout(manage); // owned by manage
    manageLayout->setContentsMargins(0, 0, 0, 0);
    auto *manageText = new VexoText(s.composerManageConnectors(),
                                    {.variant = VexoTextVariant::caption, .tone = VexoTextTone::accent,
                                     .weight = VexoTextWeight::medium, .textAlign = Qt::AlignCenter, .maxLines = 1},
                                    manage);
    manageText->setAttribute(Qt::WA_TransparentForMouseEvents);
    manageLayout->addWidget(manageText);
    auto *manageColumn = new ConnectorActionColumn(manage, this);
    // Most languages need more than 56 pixels to say "manage"; the header has the room, and a cut
    // label would not say where the button goes.
    manageColumn->setFixedWidth(std::max(ConnectorActionColumn::kWidth, manageText->sizeHint().width()));
    header->addWidget(manageColumn);
    column->addLayout(header);

    const int listHeight = rounded(m_options.maxListHeight);
    if (m_options.isLoading) {
        auto *box = new QWidget(this);
        box->setObjectName(QStringLiteral("composer-connectors-loading"));
        // At most 120 high, less when the list limit is lower: a limit of 300 gives 120, a limit
        // of 90 gives 90.
        box->setFixedHeight(std::min(listHeight, 120));
        auto *boxLayout = new QHBoxLayout(box); // owned by box
        boxLayout->addWidget(new VexoSpinner(box), 0, Qt::AlignCenter);
        column->addWidget(box);
        return;
    }
    if (m_options.apps.isEmpty()) {
        auto *empty = new VexoText(s.composerConnectorsEmpty(),
                                   {.variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary,
                                    .textAlign = Qt::AlignCenter},
                                   this);
        empty->setObjectName(QStringLiteral("composer-connectors-empty"));
        empty->setMinimumHeight(rounded(vexoGeometry(this).minimumTarget()));
        column->addWidget(empty);
        return;
    }
    auto *list = new QWidget(this); // moves into the scroll area below
    auto *rows = new QVBoxLayout(list); // owned by list
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    // The row whose code equals connectingAppCode shows the spinner; the others keep their button
    // or status.
    for (const ConnectorApp &app : m_options.apps)
        rows->addWidget(new ConnectorRow(app, m_options.connectingAppCode == app.code, m_options, s, list));
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("composer-connector-list"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the list follow the viewport's width. With the horizontal bar switched off, wider rows
    // could not be scrolled into view, so long titles have to shorten instead.
    scroll->setWidgetResizable(true);
    // Comes after the rows are in their layout, as QScrollArea expects, and hands the list over to
    // the scroll area.
    scroll->setWidget(list);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget, which switches the list's background fill on; set earlier, it would
    // be undone and the list would cover the card's surface.
    list->setAutoFillBackground(false);
    list->adjustSize();
    // As tall as its rows, up to the limit: with a limit of 300, rows of 180 give 180 and no
    // scrolling, rows of 500 give 300 and scroll.
    scroll->setFixedHeight(std::min(listHeight, list->sizeHint().height()));
    column->addWidget(scroll);
}

QWidget *ConversationConnectorPanel::row(const QString &appCode) const
{
    // Searches the whole subtree, as the rows sit deep inside the scroll area, by the name
    // ConnectorRow gives itself; the two prefixes must stay the same. Null for an unknown code,
    // and while the panel shows the loading box or the empty message.
    return findChild<QWidget *>(QStringLiteral("composer-connector-row-") + appCode);
}

} // namespace vexo
