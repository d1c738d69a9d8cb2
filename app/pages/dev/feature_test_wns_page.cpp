/*
 * Shows the push strategy's diagnostics as cards and lets the user request a channel and see what
 * came back. Everything the cards show is collected in m_state, and rebuild() redraws the whole
 * page from it and m_loading. The first show event starts reloadDiagnostics(). requestChannel()
 * awaits the strategy, then runs the same reload, and only afterwards stores the outcome and shows
 * a toast. Both coroutines check after each wait that the page still exists before they touch a
 * member.
 */
#include "pages/dev/feature_test_wns_page.h"

#include "services/push/windows_wns_push_strategy.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_see_through_scroll.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace vexo {

namespace {

void showWnsToast(QWidget *context, const QString &text, std::optional<VexoTone> tone = std::nullopt)
{
    VexoToastOptions options;
    options.tone = tone;
    showVexoToast(context, text, options);
}

} // namespace

FeatureTestWnsPage::FeatureTestWnsPage(WindowsWnsPushStrategy *push, std::function<FeatureTestUserInfoSnapshot()> snapshot,
                                       QWidget *parent)
    : QWidget(parent)
    , m_push(push)
    , m_snapshot(std::move(snapshot))
{
    setObjectName(QStringLiteral("featureTestWnsPage"));
    // m_push is a non-owning pointer in both cases; m_ownPush keeps the page's own strategy alive
    // for as long as the page.
    if (!m_push) {
        m_ownPush = std::make_unique<WindowsWnsPushStrategy>(nullptr);
        m_push = m_ownPush.get();
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(12);

    auto *header = new QHBoxLayout;
    auto *back = new VexoIconButton(QStringLiteral("assets/icons/vexo/back.svg"), QString(),
                                    [this] { emit backRequested(); }, {}, this);
    auto *titles = new QVBoxLayout;
    auto *title =
        new VexoText(QString(), {VexoTextVariant::titleSmall, VexoTextTone::primary, VexoTextWeight::semibold}, this);
    auto *caption =
        new VexoText(QString(), {VexoTextVariant::caption, VexoTextTone::secondary, VexoTextWeight::regular}, this);
    titles->addWidget(title);
    titles->addWidget(caption);
    m_refresh = new VexoIconButton(QStringLiteral("assets/icons/vexo/refresh.svg"), QString(), {}, {}, this);
    m_refresh->setObjectName(QStringLiteral("reload"));
    m_request = new VexoButton(QString(), {}, {}, this);
    m_request->setObjectName(QStringLiteral("request"));
    header->addWidget(back, 0, Qt::AlignTop);
    header->addLayout(titles, 1);
    header->addWidget(m_refresh, 0, Qt::AlignTop);
    header->addWidget(m_request, 0, Qt::AlignTop);
    layout->addLayout(header);

    auto *bodyHost = new QWidget(this);
    // The order of insertion matters: rebuild() picks index 0, the ring, while loading and index
    // 1, the scrolled cards, otherwise.
    m_body = new QStackedLayout(bodyHost);
    auto *spinner = new VexoSpinner(bodyHost);
    auto *spinnerHost = new QWidget(bodyHost);
    auto *centred = new QVBoxLayout(spinnerHost);
    centred->addWidget(spinner, 0, Qt::AlignCenter);
    m_body->addWidget(spinnerHost);
    auto *scroll = new QScrollArea(bodyHost);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget(scroll);
    m_cards = new QVBoxLayout(list);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(12);
    scroll->setWidget(list);
    makeScrollAreaSeeThrough(scroll);
    m_body->addWidget(scroll);
    layout->addWidget(bodyHost, 1);
    // Bound last because the callback calls rebuild(), which uses both header buttons, the stack
    // and the card layout.
    bindWindowTexts(this, [this, back, title, caption](const S &s) {
        back->setSemanticLabel(s.commonBack());
        title->setText(s.devFeatureTestWnsTitle());
        caption->setText(s.devWnsCaption());
        m_refresh->setSemanticLabel(s.devWnsReload());
        rebuild();
    });
}

FeatureTestWnsPage::~FeatureTestWnsPage() = default;

void FeatureTestWnsPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again, so the flag limits the automatic
    // load to the first one.
    if (m_started)
        return;
    m_started = true;
    reloadDiagnostics();
}

void FeatureTestWnsPage::rebuild()
{
    const S s = windowTexts(this);
    // An empty handler takes the action off the button. Refresh is off during a load and during a
    // channel request, since the request runs a reload of its own; the request button is off only
    // while busy.
    m_refresh->setOnPressed(m_loading || m_state.busy ? std::function<void()>{} : [this] { reloadDiagnostics(); });
    m_request->setLabel(m_state.busy ? s.devWnsRequesting() : s.devWnsRequest());
    m_request->setOptions({.loading = m_state.busy});
    m_request->setOnPressed(m_state.busy ? std::function<void()>{} : [this] { requestChannel(); });
    m_body->setCurrentIndex(m_loading ? 0 : 1);

    // Session and headers are read again at each rebuild, so they can change without a new fetch.
    // Without a callback the values already in m_state stay.
    if (m_snapshot) {
        const FeatureTestUserInfoSnapshot snapshot = m_snapshot();
        m_state.session = snapshot.session;
        m_state.headers = snapshot.headers;
    }
    // Items taken from the layout belong to the caller, so widget and item are both deleted. The
    // stretch at the end has no widget, and deleting null is harmless.
    while (QLayoutItem *item = m_cards->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const FeatureTestUserInfoCard &card : FeatureTestWnsRows::build(m_state, s))
        m_cards->addWidget(buildCard(card));
    auto *note = new VexoText(s.devWnsNote(), {VexoTextVariant::caption, VexoTextTone::secondary, VexoTextWeight::regular});
    note->setWordWrap(true);
    m_cards->addWidget(note);
    m_cards->addStretch(1);
}

QWidget *FeatureTestWnsPage::buildCard(const FeatureTestUserInfoCard &card)
{
    auto *surface = new VexoSurface({VexoSurfaceVariant::outline});
    auto *content = new QWidget(surface);
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    rows->addWidget(new VexoText(card.title, {VexoTextVariant::body, VexoTextTone::primary, VexoTextWeight::semibold}));
    for (const FeatureTestUserInfoRow &row : card.rows) {
        auto *line = new QHBoxLayout;
        auto *label = new VexoText(row.label, {VexoTextVariant::caption, VexoTextTone::secondary, VexoTextWeight::regular});
        // The fixed width lines the values up in one column across all cards; longer labels wrap
        // within it.
        label->setFixedWidth(220);
        label->setWordWrap(true);
        line->addWidget(label, 0, Qt::AlignTop);
        const QString value = row.value.trimmed();
        auto *shown = new VexoText(value.isEmpty() ? row.placeholder : value,
                                   {VexoTextVariant::caption, VexoTextTone::primary, VexoTextWeight::regular});
        shown->setObjectName(QStringLiteral("value:") + row.label);
        shown->setWordWrap(true);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        line->addWidget(shown, 1, Qt::AlignTop);
        if (row.copyText) {
            // The lambda keeps its own copies of text and message, because the row it is built
            // from does not outlive rebuild().
            auto *button = new VexoIconButton(
                QStringLiteral("assets/icons/vexo/copy.svg"), windowTexts(this).msgCopy(),
                [this, text = *row.copyText, message = row.emptyMessage] { copy(text, message); }, {});
            button->setObjectName(QStringLiteral("copy:") + row.label);
            line->addWidget(button, 0, Qt::AlignTop);
        }
        rows->addLayout(line);
    }
    surface->setChild(content);
    return surface;
}

QCoro::Task<> FeatureTestWnsPage::reloadDiagnostics()
{
    // m_loading already starts out true, so the first load changes nothing here; later loads need
    // it to bring the ring back and take the refresh action away.
    m_loading = true;
    rebuild();
    // Deleting the page during the wait nulls this pointer, which sits in the coroutine frame and
    // so can still be read. The result is then discarded with the frame.
    QPointer<FeatureTestWnsPage> mounted(this);
    QCoro::Task<QVariantMap> fetching = m_push->fetchDiagnostics();
    QVariantMap diagnostics = co_await fetching;
    if (!mounted)
        co_return;
    m_state.diagnostics = std::move(diagnostics);
    m_loading = false;
    rebuild();
}

QCoro::Task<> FeatureTestWnsPage::requestChannel()
{
    if (m_state.busy)
        co_return;
    m_state.busy = true;
    // The previous outcome is cleared before the redraw, so an old URI or error is not shown as
    // the result of the request now running.
    m_state.resultUri.reset();
    m_state.resultError.reset();
    rebuild();
    QPointer<FeatureTestWnsPage> mounted(this);
    QCoro::Task<WindowsWnsPushStrategy::ChannelRequest> asking = m_push->requestChannelForTest();
    const WindowsWnsPushStrategy::ChannelRequest outcome = co_await asking;
    if (!mounted)
        co_return;
    // The diagnostics are fetched again so that the cards reflect the state after the request.
    // `busy` stays true meanwhile, which keeps both buttons without an action.
    QCoro::Task<> reloading = reloadDiagnostics();
    co_await reloading;
    // The inner coroutine also returns normally when the page has gone, so this one has to check
    // for itself before it goes on.
    if (!mounted)
        co_return;
    const S s = windowTexts(this);
    m_state.requestedAt = QDateTime::currentDateTime();
    m_state.busy = false;
    // The outcome is tested in a fixed order: an error code first, then a failure text, then the
    // URI. A code therefore wins when several are filled in.
    if (!outcome.errorCode.isEmpty()) {
        // A null message is spelled out and an empty one is not: code "E1" gives "E1: null" for a
        // null message and "E1: " for an empty one.
        m_state.resultError = outcome.errorCode + QStringLiteral(": ")
                              + (outcome.errorMessage.isNull() ? QStringLiteral("null") : outcome.errorMessage);
        rebuild();
        showWnsToast(this, s.devWnsRequestFailedCode(outcome.errorCode), VexoTone::danger);
        co_return;
    }
    if (!outcome.failure.isEmpty()) {
        m_state.resultError = outcome.failure;
        rebuild();
        showWnsToast(this, s.devWnsRequestFailed(), VexoTone::danger);
        co_return;
    }
    m_state.resultUri = outcome.uri;
    // A request can end without an error and still bring no URI, either unset or an empty string.
    // Both count as not having come: the error line is filled in and the toast is a warning, not a
    // success.
    const bool came = outcome.uri && !outcome.uri->isEmpty();
    if (!came)
        m_state.resultError = s.devWnsResultEmpty();
    // The state is complete before the redraw, and the toast comes last, so the cards already show
    // the outcome it announces.
    rebuild();
    if (came)
        showWnsToast(this, s.devWnsRequestSucceeded());
    else
        showWnsToast(this, s.devWnsRequestNoUri(), VexoTone::warning);
}

void FeatureTestWnsPage::copy(const QString &text, const QString &emptyMessage)
{
    // Text of only blanks counts as empty: the clipboard keeps its content and the row's own
    // message is shown as a warning.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        showWnsToast(this, emptyMessage, VexoTone::warning);
        return;
    }
    QGuiApplication::clipboard()->setText(trimmed);
    showWnsToast(this, windowTexts(this).devCopiedToClipboard());
}

} // namespace vexo
