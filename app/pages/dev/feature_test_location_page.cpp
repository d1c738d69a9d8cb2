/*
 * Builds a page around one asynchronous location lookup and two cards for its results. The state
 * lives in members, and refresh() redraws the labels, buttons and cards from them, so a handler
 * changes the members first and calls refresh() afterwards. The first show reads the stored
 * location, requestLocation() awaits a new one, and copy() takes whatever those two left behind.
 * The lookup can outlast the page, so the coroutine checks a QPointer after the wait before it
 * touches a member.
 */
#include "pages/dev/feature_test_location_page.h"

#include "pages/dev/feature_test_page_frame.h"
#include "services/dev/feature_test_location_json.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <exception>

namespace vexo {

namespace {

// Without a tone the default of VexoToastOptions stands, which copy() uses for its plain
// confirmation.
void toast(QWidget *context, const QString &text, std::optional<VexoTone> tone)
{
    VexoToastOptions options;
    if (tone)
        options.tone = *tone;
    showVexoToast(context, text, options);
}

// The JSON of a card: 13 units at 1.4 lines, in the secondary text colour.
class LocationJsonText final : public VexoText
{
public:
    explicit LocationJsonText(QWidget *parent)
        : VexoText(QString(), {VexoTextVariant::body, VexoTextTone::secondary, VexoTextWeight::regular}, parent)
    {
        // While the VexoText constructor runs, baseStyle() still resolves to the base version, so
        // the style is applied again here, where the override below takes effect.
        applyStyle();
    }

protected:
    VexoTextStyle baseStyle() const override
    {
        VexoTextStyle style = VexoText::baseStyle();
        style.fontSize = 13;
        style.height = 1.4;
        return style;
    }
};

// A titled card holding one location as selectable JSON text.
QWidget *locationCard(QWidget *parent, VexoText *&title, VexoText *&json)
{
    // `title` and `json` are references to the caller's pointers, so both cards must be built
    // before refresh() uses those members.
    auto *card = new VexoSurface({.variant = VexoSurfaceVariant::elevated, .border = true}, parent);
    auto *content = new QWidget(card);
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    title = new VexoText(QString(), {VexoTextVariant::body, VexoTextTone::primary, VexoTextWeight::semibold}, content);
    json = new LocationJsonText(content);
    json->setTextInteractionFlags(Qt::TextSelectableByMouse);
    rows->addWidget(title);
    rows->addWidget(json);
    card->setChild(content);
    return card;
}

} // namespace

// The widgets start with empty texts. bindWindowTexts() comes last because its callback,
// refresh(), writes to all of them.
FeatureTestLocationPage::FeatureTestLocationPage(std::shared_ptr<UserLocationService> service, QWidget *parent)
    : QWidget(parent)
    , m_service(std::move(service))
{
    setObjectName(QStringLiteral("featureTestLocationPage"));
    const FeatureTestPageFrame frame = buildFeatureTestPageFrame(this, [this] { emit backRequested(); }, 12);
    m_back = frame.back;
    m_title = frame.title;
    QWidget *body = frame.body;
    QVBoxLayout *list = frame.list;
    m_caption = new VexoText(QString(), {VexoTextVariant::caption, VexoTextTone::secondary, VexoTextWeight::regular}, body);
    list->addWidget(m_caption);
    auto *buttons = new QHBoxLayout;
    m_request = new VexoButton(QString(), [this] { requestLocation(); }, {}, body);
    m_request->setObjectName(QStringLiteral("request"));
    m_copy = new VexoButton(QString(), [this] { copy(); }, {.variant = VexoButtonVariant::secondary}, body);
    m_copy->setObjectName(QStringLiteral("copy"));
    buttons->addWidget(m_request);
    buttons->addWidget(m_copy);
    buttons->addStretch(1);
    list->addLayout(buttons);
    m_errorLine = new VexoText(QString(), {VexoTextVariant::caption, VexoTextTone::danger, VexoTextWeight::regular}, body);
    m_errorLine->setObjectName(QStringLiteral("error"));
    list->addWidget(m_errorLine);
    QWidget *cachedCard = locationCard(body, m_cachedTitle, m_cachedJson);
    m_cachedJson->setObjectName(QStringLiteral("cachedJson"));
    list->addWidget(cachedCard);
    QWidget *latestCard = locationCard(body, m_latestTitle, m_latestJson);
    m_latestJson->setObjectName(QStringLiteral("latestJson"));
    list->addWidget(latestCard);
    list->addStretch(1);
    bindWindowTexts(this, [this](const S &) { refresh(); });
}

void FeatureTestLocationPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The stored location is read on the first show only. A later read could replace a newer
    // result that requestLocation() has put into m_cached.
    if (m_loadedCache || !m_service)
        return;
    m_loadedCache = true;
    m_cached = m_service->loadCached();
    refresh();
}

void FeatureTestLocationPage::refresh()
{
    const S s = windowTexts(this);
    m_back->setSemanticLabel(s.commonBack());
    m_title->setText(s.devFeatureTestLocationTitle());
    m_caption->setText(s.devLocationCaption());
    m_request->setLabel(m_loading ? s.devLocationRequesting() : s.devLocationRequest());
    // An empty handler makes the button inert during a lookup. requestLocation() is public and has
    // its own guard for callers that bypass the button.
    m_request->setOnPressed(m_loading ? std::function<void()>{} : [this] { requestLocation(); });
    m_copy->setLabel(s.devLocationCopyLatest());
    m_errorLine->setVisible(m_error.has_value());
    m_errorLine->setText(m_error.value_or(QString()));
    m_cachedTitle->setText(s.devLocationCachedCard());
    m_latestTitle->setText(s.devLocationLatestCard());
    m_cachedJson->setText(m_cached ? featureTestLocationJson(*m_cached) : s.devUserInfoEmpty());
    m_latestJson->setText(m_latest ? featureTestLocationJson(*m_latest) : s.devUserInfoEmpty());
}

QCoro::Task<> FeatureTestLocationPage::requestLocation()
{
    if (m_loading || !m_service)
        co_return;
    m_loading = true;
    // The old error goes before the redraw, so its line is hidden while the new lookup runs.
    m_error.reset();
    refresh();
    const QPointer<FeatureTestLocationPage> open(this);
    // The local copy keeps the service alive through the wait, even if the page and its m_service
    // are destroyed meanwhile.
    const std::shared_ptr<UserLocationService> service = m_service;
    try {
        QCoro::Task<std::optional<UserLocation>> resolving = service->ensureUserLocation();
        std::optional<UserLocation> result = co_await resolving;
        if (!open)
            co_return;
        const S s = windowTexts(this);
        // An empty result clears m_latest but leaves m_cached. If the first lookup finds A and the
        // second nothing, the latest card shows the empty text, the stored card still shows A, and
        // copy() falls back to A.
        m_latest = result;
        if (result)
            m_cached = result;
        else
            m_error = s.devLocationNoResult();
        toast(this, result ? s.devLocationSucceeded() : s.devLocationFailed(),
              result ? VexoTone::success : VexoTone::warning);
    } catch (const std::exception &failure) {
        qWarning().noquote() << QStringLiteral("FeatureTestLocationPage failed: %1\n").arg(QString::fromUtf8(failure.what()));
        // The lookup can also fail after the page went; the failure is then logged, but no member
        // is touched.
        if (!open)
            co_return;
        m_error = QString::fromUtf8(failure.what());
        toast(this, windowTexts(this).devLocationError(), VexoTone::danger);
    }
    if (!open)
        co_return;
    // Success, an empty result and a caught failure all meet here, so the button gets its handler
    // back after each of them.
    m_loading = false;
    refresh();
}

void FeatureTestLocationPage::copy()
{
    // Both operands are members of the same type, so this binds to one of them without a copy.
    // With neither present, the clipboard keeps its content.
    const std::optional<UserLocation> &chosen = m_latest ? m_latest : m_cached;
    const S s = windowTexts(this);
    if (!chosen) {
        toast(this, s.devLocationNothingToCopy(), VexoTone::warning);
        return;
    }
    QGuiApplication::clipboard()->setText(featureTestLocationJson(*chosen));
    toast(this, s.devCopiedToClipboard(), std::nullopt);
}

} // namespace vexo
