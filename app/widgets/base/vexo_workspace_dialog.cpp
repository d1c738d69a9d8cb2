/*
 * Builds a wide dialog panel, with a title, a close button, a divider and a caller-supplied body,
 * and opens dialog content on a route over the window. The panel takes its fixed width and height
 * cap from the wide tier, while its frame holds the column and is resized along with it.
 * showVexoWorkspaceDialog creates the route first, hands it to the builder, then sets whatever the
 * builder returned as content, bounded by the tier's width and a share of the window's height.
 */
#include "widgets/base/vexo_workspace_dialog.h"

#include "common/guarded_call.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace vexo {

namespace {

// Share of the window's height offered to the content: a window 800 high offers 680.
constexpr double kMaxHeightFactor = 0.85;

// The line under the header.
class WorkspaceDivider : public QWidget
{
public:
    explicit WorkspaceDivider(QWidget *parent) : QWidget(parent)
    {
        // Kept at one pixel or more, since a thin stroke could round to 0 and the line would
        // disappear.
        setFixedHeight(std::max(1, rounded(vexoStroke(parent).dividerSubtle())));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), vexo(this).borderDefault.toQColor());
    }
};

} // namespace

VexoDesktopWorkspaceDialogPanel::VexoDesktopWorkspaceDialogPanel(Options options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options))
{
    // Its one use is the wide tier, whatever tier is passed.
    const auto tier = resolveVexoDialogPanelLayout(VexoDesktopDialogWidth::wide);
    // Spacing is read from the parent when there is one, otherwise from the panel itself.
    const auto space = vexoSpace(parent ? parent : this);
    setAccessibleName(m_options.title);
    // Also sets the minimum width, which sizeHint and minimumSizeHint read back as the panel's
    // width.
    setFixedWidth(rounded(tier.width));
    setMaximumHeight(rounded(tier.maxHeight));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    m_frame = new QWidget(this);
    auto *column = new QVBoxLayout(m_frame); // owned by the frame
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout(); // owned by column
    header->setContentsMargins(rounded(space.pageGutter()), rounded(space.insetCard()), rounded(space.pageGutter()),
                               rounded(space.insetCard()));
    VexoText::Options titleOptions{VexoTextVariant::titleSmall, VexoTextTone::primary, VexoTextWeight::semibold};
    titleOptions.maxLines = 1;
    titleOptions.ellipsis = true;
    m_title = new VexoText(m_options.title, titleOptions, m_frame);
    header->addWidget(m_title, 1);
    std::function<void()> onClose;
    // The handler stays empty when closing is disabled or no callback was given; the button is
    // built either way. The callback is captured by copy, so the handler does not reach back into
    // m_options.
    if (!m_options.closeDisabled && m_options.onClose)
        onClose = [cb = m_options.onClose] { runGuarded("[VexoWorkspaceDialog]", "close", cb); };
    VexoIconButton::Options o;
    o.size = VexoControlSize::xs;
    m_close = new VexoIconButton(VexoIcons::assetPath(QStringLiteral("close")), windowTexts(this).commonCloseDialog(),
                                 std::move(onClose), o, m_frame);
    bindWindowTexts(m_close, [close = m_close](const S &s) { close->setSemanticLabel(s.commonCloseDialog()); });
    header->addWidget(m_close, 0, Qt::AlignVCenter);
    column->addLayout(header);
    column->addWidget(new WorkspaceDivider(m_frame));
    // A missing body becomes an empty widget, so the stretch below the header is still filled and
    // m_options.body is never null from here on. Reparenting to the frame makes the frame its
    // owner, so the caller must not delete it separately.
    QWidget *body = m_options.body ? m_options.body : new QWidget();
    m_options.body = body;
    body->setParent(m_frame);
    column->addWidget(body, 1);
}

// No offer, or an infinite or NaN one, gives the tier's cap. Otherwise the smaller value wins:
// with a cap of 700, an offer of 500 gives 500 and 900 gives 700. There is no lower bound.
double VexoDesktopWorkspaceDialogPanel::heightFor(std::optional<double> offered)
{
    const double cap = resolveVexoDialogPanelLayout(VexoDesktopDialogWidth::wide).maxHeight;
    if (!offered || !std::isfinite(*offered))
        return cap;
    return std::min(cap, *offered);
}

QSize VexoDesktopWorkspaceDialogPanel::sizeHint() const
{
    // As high as the tier allows; the route bounds it by what the window offers.
    return {minimumWidth(), rounded(heightFor(std::nullopt))};
}

// A zero minimum height lets the panel be made shorter than its hint in a low window.
QSize VexoDesktopWorkspaceDialogPanel::minimumSizeHint() const { return {minimumWidth(), 0}; }

void VexoDesktopWorkspaceDialogPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The frame sits in no layout of the panel, so it has to be fitted by hand on each resize.
    m_frame->setGeometry(rect());
}

void VexoDesktopWorkspaceDialogPanel::paintEvent(QPaintEvent *) { paintVexoDialogPanelFill(this); }

VexoDialogRoute *showVexoWorkspaceDialog(QWidget *context, const std::function<QWidget *(VexoDialogRoute *)> &builder,
                                         VexoDialogRoute::ResultCallback onResult)
{
    // Without an overlay root nothing is built: the builder is not run, onResult is dropped
    // uncalled and the caller gets null, which it must check.
    QWidget *window = VexoOverlayRoot::of(context);
    if (!window)
        return nullptr;
    // The route has to exist before the builder runs, because the content may need it, for
    // instance to close itself.
    auto *route = new VexoDialogRoute(window, true, std::move(onResult)); // owned by window
    QWidget *content = nullptr;
    // Content is assigned only if the builder returns, so it stays null otherwise and the empty
    // widget below stands in.
    runGuarded("[VexoWorkspaceDialog]", "builder", [&] { content = builder(route); });
    if (!content)
        content = new QWidget(); // taken over by the route below
    const double maxWidth = resolveVexoDialogPanelLayout(VexoDesktopDialogWidth::wide).width;
    route->setContent(content, QSize(rounded(maxWidth), rounded(window->height() * kMaxHeightFactor)),
                      rounded(vexoSpace(window).pageGutter()));
    return route;
}

} // namespace vexo
