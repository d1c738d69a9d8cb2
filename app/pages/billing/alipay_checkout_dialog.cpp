/*
 * Shows one order's Alipay checkout in a dialog: the web cashier in a square, with texts and a
 * refresh button around it. The session holds the order's state, and its signals lead to
 * refreshTexts, which rewrites the labels and has placeCashier size the square and set the cover.
 * The web view is made only when the session hands over a page, from a prewarm that
 * showAlipayCheckoutDialog schedules before it builds the body. A paid order runs from the
 * session's signal through onPaid to the route's closer, and from there to onResult.
 */
#include "pages/billing/alipay_checkout_dialog.h"

#include "widgets/base/vexo_button.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"
#include "widgets/billing/cashier_prewarm.h"
#include "widgets/billing/cashier_view.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_spinner.h"

#include <QClipboard>
#include <QPainter>
#include <QPointer>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace vexo {

namespace {

// Side in pixels at which the page is shown unscaled; a smaller square zooms the page out in
// proportion.
constexpr int kCashierSide = 320;
constexpr int kAreaMinHeight = 240;
constexpr int kAreaMaxHeight = 420;
constexpr int kWindowAllowance = 300;
constexpr double kExpiredVeil = 0.65; // the page shows through at 35 %


// The order's own amount wins over the one the caller passed. The caller's amount goes through a
// temporary order, so both are formatted by the same code and the label does not change its style
// when the order arrives.
QString amountText(const AlipayCheckoutSession &session, const AlipayCheckoutRequest &request)
{
    if (session.state().order) {
        if (const QString shown = session.state().order->amountDisplay(); !shown.isEmpty())
            return shown;
    }
    // Only a missing amount gives an empty text, which refreshTexts turns into a hidden label; an
    // amount of 0 is present and is still formatted.
    if (!request.amountMinor)
        return {};
    AlipayDesktopOrder stand;
    stand.amountMinor = request.amountMinor;
    stand.currency = request.currency;
    return stand.amountDisplay();
}

} // namespace

// Lies over the cashier page: opaque with a spinner until the page has drawn, or a veil of the
// dialog's surface once the order has expired.
class CashierCover : public QWidget
{
public:
    explicit CashierCover(QWidget *parent) : QWidget(parent), m_spinner(new VexoSpinner(this))
    {
        // The cover stays the target of the mouse, so a click on it does not go through to the
        // page beneath while that page is undrawn or expired.
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
    }

    // The spinner belongs to the opaque mode only: a veil means the order has expired and nothing
    // is being waited for.
    void setMode(bool veil)
    {
        m_veil = veil;
        m_spinner->setVisible(!veil);
        update();
    }
    [[nodiscard]] bool isVeil() const { return m_veil; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // Centres the spinner by hand, as the cover has no layout: with a width of 320 and a hint
        // of 40 it starts at (320 - 40) / 2 = 140.
        const QSize hint = m_spinner->sizeHint();
        m_spinner->setGeometry(QRect(QPoint((width() - hint.width()) / 2, (height() - hint.height()) / 2), hint));
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The colour is read at each paint rather than kept, so a repaint after a theme change
        // uses the new surface.
        QColor fill = vexo(this).backgroundElevated.toQColor();
        if (m_veil)
            fill.setAlphaF(kExpiredVeil);
        painter.fillRect(rect(), fill);
    }

private:
    VexoSpinner *m_spinner;
    bool m_veil = false;
};

// Builds the widgets with empty texts, connects the session, fills the texts once and starts the
// session last. The message and the view host get no parent here; the stacked layout below gives
// them one.
AlipayCheckoutBody::AlipayCheckoutBody(std::unique_ptr<AlipayCheckoutSession> session, CashierNavigationPolicy policy,
                                       AlipayCheckoutRequest request, std::function<void()> onPaid, QWidget *parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_policy(std::move(policy))
    , m_request(std::move(request))
    , m_onPaid(std::move(onPaid))
    // Texts of the theme's roles and tones, so they read in the light and the dark style.
    , m_title(new VexoText(QString(), {VexoTextVariant::body, VexoTextTone::primary, VexoTextWeight::semibold}, this))
    , m_amount(new VexoText(QString(), {VexoTextVariant::title, VexoTextTone::primary, VexoTextWeight::semibold}, this))
    , m_hint(new VexoText(QString(), {VexoTextVariant::caption, VexoTextTone::secondary}, this))
    , m_message(new VexoText(QString(), {VexoTextVariant::body, VexoTextTone::secondary, VexoTextWeight::regular,
                                         std::nullopt, Qt::AlignCenter}))
    , m_viewHost(new QWidget)
    // One line, cut with an ellipsis: a long number never takes a second line under the cashier.
    , m_orderNo(new VexoText(QString(), {.variant = VexoTextVariant::caption, .tone = VexoTextTone::meta, .maxLines = 1,
                                         .ellipsis = true}, this))
{
    setObjectName(QStringLiteral("alipay-checkout-body"));
    // The session has two owners, this parent and the unique_ptr. The member goes before QObject
    // deletes its children, and a deleted child leaves its parent's list, so the session is
    // deleted once.
    m_session->setParent(this);
    m_title->setObjectName(QStringLiteral("alipay-checkout-title"));
    m_amount->setObjectName(QStringLiteral("alipay-checkout-amount"));
    m_hint->setObjectName(QStringLiteral("alipay-checkout-hint"));
    m_message->setObjectName(QStringLiteral("alipay-checkout-message"));
    m_orderNo->setObjectName(QStringLiteral("alipay-checkout-order-no"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_hint->setWordWrap(true);
    m_viewHost->setFixedSize(kCashierSide, kCashierSide);
    (new QVBoxLayout(m_viewHost))->setContentsMargins(0, 0, 0, 0);
    // The cover is a child of the host but not part of its layout, so it can lie over the view;
    // placeCashier therefore has to set its geometry.
    m_cover = new CashierCover(m_viewHost);
    m_cover->setObjectName(QStringLiteral("alipay-checkout-cover"));

    auto *area = new QWidget(this);
    m_area = area;
    area->setObjectName(QStringLiteral("alipay-checkout-cashier"));
    area->setMinimumHeight(kAreaMinHeight);
    m_cashier = new QStackedLayout(area);
    // The order of these two calls sets the indexes refreshTexts uses: 0 is the message, 1 is the
    // cashier.
    m_cashier->addWidget(m_message);
    m_cashier->addWidget(m_viewHost);

    // A link, not a button: the row stays one caption line high, so the body fits the panel.
    m_copy = new VexoTextLink(QString(), [this] {
        // Looks the order up at the moment of the click, so a refreshed order gives its new
        // number; without an order the click does nothing.
        if (!m_session->state().order)
            return;
        QGuiApplication::clipboard()->setText(m_session->state().order->orderNo);
        showVexoToast(this, texts().m16AlipayCopied());
    }, {}, this);
    m_copy->setObjectName(QStringLiteral("alipay-checkout-copy"));
    m_refresh = new VexoButton(QString(), [this] { m_session->refresh(); }, {.variant = VexoButtonVariant::confirm}, this);
    m_refresh->setObjectName(QStringLiteral("alipay-checkout-refresh"));

    auto *orderRow = new QHBoxLayout;
    orderRow->setSpacing(rounded(vexoSpace(this).stackRelated()));
    orderRow->addStretch();
    orderRow->addWidget(m_orderNo);
    orderRow->addWidget(m_copy);
    orderRow->addStretch();
    // The panel gives the body its own insets; the square cashier and its order number fit a
    // standard panel's height without a scroll.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(rounded(vexoSpace(this).stackRelated()));
    layout->addWidget(m_title);
    layout->addWidget(m_amount);
    layout->addWidget(m_hint);
    layout->addWidget(area, 1, Qt::AlignHCenter);
    layout->addLayout(orderRow);
    layout->addWidget(m_refresh, 0, Qt::AlignHCenter);

    // Signals are connected before start() below, so one sent while the session is starting is not
    // lost.
    connect(m_session.get(), &AlipayCheckoutSession::changed, this, &AlipayCheckoutBody::refreshTexts);
    connect(m_session.get(), &AlipayCheckoutSession::cashierReady, this, [this](const QString &html) {
        // A new page has drawn nothing yet, so the flag is cleared and the spinner covers the
        // square until the rendered hook reports. ensureView has to come before refreshTexts,
        // which shows the cashier only when a view exists.
        m_rendered = false;
        ensureView();
        if (m_view)
            m_view->loadCashierHtml(html);
        refreshTexts();
    });
    connect(m_session.get(), &AlipayCheckoutSession::paid, this, [this] {
        // The toast comes before m_onPaid, because that callback closes the dialog this body
        // stands in.
        if (m_request.showSuccessTip)
            showVexoToast(this, texts().m16AlipaySuccess());
        if (m_onPaid)
            m_onPaid();
    });
    connect(m_session.get(), &AlipayCheckoutSession::incomplete, this,
            [this] { showVexoToast(this, texts().m16AlipayIncomplete()); });
    connect(m_session.get(), &AlipayCheckoutSession::syncing, this,
            [this] { showVexoToast(this, texts().m16AlipaySyncing()); });
    followWindowTexts(this, [this] { refreshTexts(); });
    // The first pass shows the caller's product and amount while there is no order yet.
    refreshTexts();
    m_session->start();
}

AlipayCheckoutBody::~AlipayCheckoutBody()
{
    // Stops the session while the labels and the view its signals reach still exist; they go only
    // after this body has run.
    m_session->stop();
}

int AlipayCheckoutBody::cashierAreaHeight() const
{
    const QWidget *top = window();
    // A window 700 high gives 400; one of 500 would give 200 and is raised to 240; one of 800
    // would give 500 and is cut to 420.
    return std::clamp(top->height() - kWindowAllowance, kAreaMinHeight, kAreaMaxHeight);
}

// Sizes the area for what it shows: a square for the cashier, or the full width for a message. It
// also sets the cover, so it has to run again whenever the size, the expiry or the drawn state
// changes.
void AlipayCheckoutBody::placeCashier(bool showView)
{
    const int height = cashierAreaHeight();
    if (showView) {
        // A square no larger than the page's own 320 pixels.
        const int side = std::min(height, kCashierSide);
        // A window 580 high leaves 280, so the square is 280 and the scale 280 / 320 = 0.875. As
        // the height is at least 240, the scale stays between 0.75 and 1.
        const double scale = std::clamp(double(side) / kCashierSide, 0.01, 1.0);
        // Resizes come often, so the view is told only of a scale that differs. The value is kept
        // for the loadFinished hook, which applies it again to each completed page.
        if (scale != m_cashierScale) {
            m_cashierScale = scale;
            if (m_view)
                m_view->setScale(scale);
        }
        m_area->setMinimumWidth(side);
        m_area->setMaximumWidth(side);
        m_area->setFixedHeight(side);
        m_viewHost->setFixedSize(side, side);
    } else {
        // Lifts the width limits the square has set, or a message would stay wrapped in the narrow
        // column of the cashier.
        m_area->setMinimumWidth(0);
        m_area->setMaximumWidth(QWIDGETSIZE_MAX);
        m_area->setFixedHeight(height);
    }
    const bool expired = m_session->state().expired;
    // Without a view there is nothing to cover. Expiry decides the mode alone: an expired order
    // gets the veil even if its page never drew.
    const bool covered = m_view && (expired || !m_rendered);
    m_cover->setMode(expired);
    // Taken after the host has its new size, since no layout keeps the cover in step with it.
    m_cover->setGeometry(m_viewHost->rect());
    m_cover->setVisible(covered);
    // The view joins the host later than the cover and would otherwise lie above it.
    if (covered)
        m_cover->raise();
}

// Asks for visibility relative to the host, so the answer holds even while the dialog itself is
// not on screen.
bool AlipayCheckoutBody::cashierCovered() const
{
    return m_cover->isVisibleTo(m_viewHost) && !m_cover->isVeil();
}

bool AlipayCheckoutBody::cashierDimmed() const
{
    return m_cover->isVisibleTo(m_viewHost) && m_cover->isVeil();
}

void AlipayCheckoutBody::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const CheckoutState &state = m_session->state();
    // The condition has to match showView in refreshTexts, or a resize would lay out a different
    // page from the one the stack shows. Texts do not depend on the size and are left alone.
    placeCashier(cashierMessage().isEmpty() && !state.creating && m_view);
}

S AlipayCheckoutBody::texts() const
{
    // The source is a guarded pointer: once that widget is gone, the body falls back to its own
    // window's texts.
    return windowTexts(m_textsFrom ? m_textsFrom.data() : this);
}

void AlipayCheckoutBody::followTextsOf(QWidget *source)
{
    m_textsFrom = source;
    // The subscription hangs on source, which can outlive this body, so the callback checks that
    // the body is still there.
    QPointer<AlipayCheckoutBody> self(this);
    followWindowTexts(source, [self] {
        if (self)
            self->refreshTexts();
    });
    refreshTexts();
}

// Makes the view at most once and reuses it for later pages. If none can be had, m_viewFailed is
// set and later calls return at once.
void AlipayCheckoutBody::ensureView()
{
    if (m_view || m_viewFailed)
        return;
    CashierView::Hooks hooks;
    // The hooks are handed to the view and may run late, so they hold the body by a guarded
    // pointer. m_view is checked too, as it is still null while take() runs.
    QPointer<AlipayCheckoutBody> alive(this);
    // Every page the view completes takes the square's zoom again.
    hooks.loadFinished = [alive](bool) {
        if (alive && alive->m_view)
            alive->m_view->setScale(alive->m_cashierScale);
    };
    hooks.rendered = [alive](bool content) {
        if (!alive)
            return;
        // A page that finished without content counts as a failed view, which brings up the
        // message and the refresh button; a later page that does draw clears the failure.
        alive->m_rendered = content;
        alive->m_viewFailed = !content;
        alive->refreshTexts();
    };
    m_view = CashierPrewarm::take(m_viewHost, m_policy, std::move(hooks));
    if (!m_view) {
        m_viewFailed = true;
        return;
    }
    m_viewHost->layout()->addWidget(m_view->widget());
}

// Gives the text that stands in place of the cashier, the first case that applies; an empty result
// means the page may show. A failed creation uses the session's own error text if it has one.
QString AlipayCheckoutBody::cashierMessage() const
{
    const S s = texts();
    const CheckoutState &state = m_session->state();
    if (state.createFailed)
        return state.createError.value_or(s.m16AlipayCreateFailed());
    if (state.outcome == CheckoutOutcome::benefitsPending)
        return s.m16AlipayBenefitsPending();
    // A failed view matters only once there is an order to pay and no new one is being made.
    if (!state.creating && state.order && m_viewFailed)
        return s.m16AlipayWebViewFailed();
    return {};
}

// Picks one line by urgency: a failed order, then expiry, then a failed view. The countdown comes
// after these, so an expired order never shows remaining time.
QString AlipayCheckoutBody::hintText() const
{
    const S s = texts();
    const CheckoutState &state = m_session->state();
    if (state.createFailed)
        return s.m16AlipayOrderFailed();
    if (state.expired)
        return s.m16AlipayOrderExpired();
    if (m_viewFailed)
        return s.m16AlipayCashierUnavailable();
    if (const QString countdown = m_session->countdownText(); !countdown.isEmpty())
        return s.m16AlipayPayWithin(countdown);
    return s.m16AlipayPayBelow();
}

// The one place that turns the session's state into what is seen. It may be called at any time and
// sets each label, visibility and the stack's page anew, so nothing is left over from an earlier
// state.
void AlipayCheckoutBody::refreshTexts()
{
    const S s = texts();
    const CheckoutState &state = m_session->state();
    // The title falls back from the order's name to the caller's product name and then to the SKU;
    // a name of blanks only is trimmed to nothing and counts as missing.
    QString title = state.order ? state.order->displayName.value_or(QString()).trimmed() : QString();
    if (title.isEmpty())
        title = m_request.productName.trimmed();
    if (title.isEmpty())
        title = m_request.skuCode;
    m_title->setText(title);
    const QString amount = amountText(*m_session, m_request);
    m_amount->setText(amount);
    m_amount->setVisible(!amount.isEmpty());
    m_hint->setText(hintText());
    const QString message = cashierMessage();
    // The dots stand in while an order is being made, unless a message already has the place.
    m_message->setText(message.isEmpty() && state.creating ? QStringLiteral("…") : message);
    const bool showView = message.isEmpty() && !state.creating && m_view;
    m_cashier->setCurrentIndex(showView ? 1 : 0);
    placeCashier(showView);
    const bool hasOrder = state.order && !state.order->orderNo.isEmpty();
    m_orderNo->setVisible(hasOrder);
    m_copy->setVisible(hasOrder);
    if (hasOrder)
        m_orderNo->setText(s.m16AlipayOrderNo(state.order->orderNo));
    m_copy->text()->setText(s.m16AlipayCopy());
    m_refresh->setLabel(s.m16AlipayRefresh());
    // Refresh is offered just for the states it can help with, and is disabled while an order is
    // being made, so a second click cannot ask for another.
    m_refresh->setVisible(state.createFailed || state.expired || m_viewFailed);
    m_refresh->setEnabled(!state.creating);
}

// Wires the prewarm, the route, the body and the panel together. The body's constructor already
// starts the session, so the route and its closer must exist before it.
VexoDialogRoute *showAlipayCheckoutDialog(QWidget *context, std::unique_ptr<AlipayCheckoutSession> session,
                                          CashierNavigationPolicy policy, AlipayCheckoutRequest request,
                                          std::function<void(bool paid)> onResult)
{
    // The cashier's view starts while the order is made; one left untaken goes with the dialog, so
    // the web engine is held only while a checkout is open.
    QPointer<QWidget> window = context->window();
    // Uses the policy before it is moved into the body below.
    CashierPrewarm::schedule(window, policy, 0);
    auto *route = new VexoDialogRoute(VexoOverlayRoot::of(context), false,
                                      [onResult, window](std::optional<QVariant> result) {
        // Runs before onResult, so a view still waiting is released by the time the caller goes
        // on.
        CashierPrewarm::release(window);
        if (onResult)
            onResult(result && result->toBool());
    });
    // Closes the route with the value true. A close without a value leaves the result empty, which
    // the callback above reports as not paid.
    const std::function<void()> paid = route->closer(true);
    auto *body = new AlipayCheckoutBody(std::move(session), std::move(policy), std::move(request), paid);
    // The route stands outside the window's texts scope: the opener is inside it.
    body->followTextsOf(context);
    // The panel's own title is written once; this one follows a language switch.
    auto *title = new VexoText(windowTexts(context).m16AlipayTitle(),
                               {VexoTextVariant::titleSmall, VexoTextTone::primary, VexoTextWeight::semibold});
    title->setObjectName(QStringLiteral("alipay-checkout-panel-title"));
    title->setWordWrap(true);
    auto *panel = new VexoDesktopDialogPanel({.title = windowTexts(context).m16AlipayTitle(),
                                              .titleWidget = title,
                                              .onClose = route->closer(),
                                              .closeLabel = windowTexts(context).commonClose(),
                                              .body = body,
                                              .width = VexoDesktopDialogWidth::standard,
                                              // The cashier square is sized from the window's height;
                                              // the panel's cap follows the window so the order number
                                              // under it shows without a scroll.
                                              .fitWindow = true},
                                             route);
    // The panel takes its accessible name and close label once when built, so both are rewritten
    // here along with the title; otherwise a screen reader would keep the old language.
    followWindowTexts(title, [title, panel] {
        const S s = windowTexts(title);
        title->setText(s.m16AlipayTitle());
        panel->setAccessibleName(s.m16AlipayTitle());
        if (VexoIconButton *close = panel->closeButton())
            close->setSemanticLabel(s.commonClose());
    });
    route->setPanel(panel);
    route->show();
    return route;
}

} // namespace vexo
