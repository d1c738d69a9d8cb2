/*
 * Shows diagnostic values as cards of labelled rows, some with a copy button. The values have two
 * sources: the `current` callback, read whenever cards are built, and the `gather` coroutine,
 * whose last successful result stays in m_gathered. reload() raises m_loading, awaits the
 * gathering and lowers the flag, calling rebuild() after each change. rebuild() derives the
 * visible body, the refresh button's handler and the cards from that flag, so it can also run in
 * the middle of a reload, as on a language switch.
 */
#include "pages/dev/feature_test_user_info_page.h"

#include "pages/dev/feature_test_page_frame.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <exception>

namespace vexo {

namespace {

// The values are matched to the result's fields by position, so their order here must follow the
// order in which FeatureTestUserInfoGathered declares them.
FeatureTestUserInfoGathered gatheredPartOf(const FeatureTestUserInfoSnapshot &snapshot)
{
    return {snapshot.appVersion, snapshot.buildNumber, snapshot.deviceToken, snapshot.calendarDeviceId, snapshot.headers};
}

// Wraps a value that is already known as a task, so reload() awaits both kinds of source alike.
// The parameter is taken by value so that the coroutine frame owns it.
QCoro::Task<FeatureTestUserInfoGathered> readyGathered(FeatureTestUserInfoGathered gathered) { co_return gathered; }

} // namespace

FeatureTestUserInfoPage::FeatureTestUserInfoPage(Sources sources, QWidget *parent)
    : QWidget(parent)
    , m_sources(std::move(sources))
{
    setObjectName(QStringLiteral("featureTestUserInfoPage"));
    // The fallback captures its own copy of `current`, not the page. With neither callback set it
    // yields default values, so reload() can call gather without a null check.
    if (!m_sources.gather) {
        m_sources.gather = [current = m_sources.current] {
            return readyGathered(current ? gatheredPartOf(current()) : FeatureTestUserInfoGathered{});
        };
    }
    const FeatureTestPageFrame frame = buildFeatureTestPageFrame(this, [this] { emit backRequested(); }, 12);
    VexoIconButton *back = frame.back;
    VexoText *title = frame.title;
    m_refresh = new VexoIconButton(QStringLiteral("assets/icons/vexo/refresh.svg"), QString(), {}, {}, this);
    m_refresh->setObjectName(QStringLiteral("reload"));
    frame.header->addWidget(m_refresh);
    m_cards = frame.list;

    // The body is the ring while a reload runs, else the cards.
    auto *bodyHost = new QWidget(this);
    m_body = new QStackedLayout(bodyHost);
    auto *ringHost = new QWidget(bodyHost);
    ringHost->setObjectName(QStringLiteral("featureTestUserInfoLoading"));
    auto *centred = new QVBoxLayout(ringHost);
    m_spinner = new VexoSpinner(ringHost);
    centred->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_body->addWidget(ringHost);
    // The frame has already put the scroll area into the page's own layout. It is taken out there
    // first, then moved into the stack as index 1 behind the ring at index 0; rebuild() relies on
    // these two indexes.
    layout()->removeWidget(frame.scroll);
    frame.scroll->setParent(bodyHost);
    m_body->addWidget(frame.scroll);
    static_cast<QVBoxLayout *>(layout())->addWidget(bodyHost, 1);
    VexoThemeScope::follow(m_spinner, [this] { m_spinner->setColor(vexo(m_spinner).actionAccent); });
    m_spinner->setColor(vexo(m_spinner).actionAccent);

    // The cards are built from the texts too: a language switch builds them again.
    bindWindowTexts(this, [this, back, title](const S &s) {
        back->setSemanticLabel(s.commonBack());
        title->setText(s.devUserInfoTitle());
        m_refresh->setSemanticLabel(s.devUserInfoRefresh());
        rebuild();
    });
    // A QCoro task starts running when it is called and goes on after its Task object is
    // destroyed, so the result can be dropped here.
    QCoro::Task<> opening = reload();
    Q_UNUSED(opening);
}

// Lays the gathered fields over a fresh `current` snapshot. Whatever `current` says about version,
// device ids or headers is overwritten, even when m_gathered still holds only defaults.
FeatureTestUserInfoSnapshot FeatureTestUserInfoPage::snapshot() const
{
    FeatureTestUserInfoSnapshot snapshot = m_sources.current ? m_sources.current() : FeatureTestUserInfoSnapshot{};
    snapshot.appVersion = m_gathered.appVersion;
    snapshot.buildNumber = m_gathered.buildNumber;
    snapshot.deviceToken = m_gathered.deviceToken;
    snapshot.calendarDeviceId = m_gathered.calendarDeviceId;
    snapshot.headers = m_gathered.headers;
    return snapshot;
}

QCoro::Task<> FeatureTestUserInfoPage::reload()
{
    if (m_loading)
        co_return;
    // The flag is raised before anything is awaited, so a second call made during the wait returns
    // at the check above.
    m_loading = true;
    rebuild();
    // The page may be deleted while the coroutine is suspended. The pointer lives in the coroutine
    // frame and turns null then, so it can be tested without touching the page.
    const QPointer<FeatureTestUserInfoPage> mounted(this);
    std::optional<FeatureTestUserInfoGathered> gathered;
    try {
        QCoro::Task<FeatureTestUserInfoGathered> gathering = m_sources.gather();
        gathered = co_await gathering;
    } catch (const std::exception &error) {
        qWarning().noquote() << QStringLiteral("FeatureTestUserInfoPage reload failed: ") + QString::fromUtf8(error.what());
    } catch (...) {
        qWarning().noquote() << QStringLiteral("FeatureTestUserInfoPage reload failed: unknown error");
    }
    if (!mounted)
        co_return;
    // After an exception `gathered` is still empty and the earlier values stay. Loading ends
    // either way, which brings the cards and the refresh button back.
    if (gathered)
        m_gathered = std::move(*gathered);
    m_loading = false;
    rebuild();
}

void FeatureTestUserInfoPage::rebuild()
{
    m_refresh->setOnPressed(m_loading ? std::function<void()>{} : [this] {
        QCoro::Task<> reloading = reload();
        Q_UNUSED(reloading);
    });
    m_body->setCurrentIndex(m_loading ? 0 : 1);
    // takeAt() hands the item over to the caller, so both the item and its widget are deleted
    // here. The trailing stretch has no widget, and deleting that null pointer does nothing.
    while (QLayoutItem *item = m_cards->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_loading)
        return;
    for (const FeatureTestUserInfoCard &card : FeatureTestUserInfoRows::build(snapshot(), windowTexts(this)))
        m_cards->addWidget(buildCard(card));
    m_cards->addStretch(1);
}

QWidget *FeatureTestUserInfoPage::buildCard(const FeatureTestUserInfoCard &card)
{
    auto *surface = new VexoSurface({VexoSurfaceVariant::outline});
    auto *content = new QWidget(surface);
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    rows->addWidget(new VexoText(card.title, {VexoTextVariant::body, VexoTextTone::primary, VexoTextWeight::semibold}));
    bool first = true;
    for (const FeatureTestUserInfoRow &row : card.rows) {
        if (!first)
            rows->addWidget(new VexoDivider(Qt::Horizontal));
        first = false;
        auto *line = new QHBoxLayout;
        auto *texts = new QVBoxLayout;
        texts->addWidget(new VexoText(row.label, {VexoTextVariant::caption, VexoTextTone::primary, VexoTextWeight::semibold}));
        // A value of only blanks, such as "  ", shows the placeholder, while any other value is
        // shown untrimmed; copy() does the trimming for the clipboard.
        auto *value = new VexoText(row.value.trimmed().isEmpty() ? row.placeholder : row.value,
                                   {VexoTextVariant::caption, VexoTextTone::secondary, VexoTextWeight::regular});
        value->setObjectName(QStringLiteral("value:") + row.label);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(value);
        line->addLayout(texts, 1);
        if (row.copyText) {
            // The text and the message are captured by value because the card data is a temporary
            // of rebuild() and is gone by the time the button is pressed.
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

void FeatureTestUserInfoPage::copy(const QString &text, const QString &emptyMessage)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        VexoToastOptions warning;
        warning.tone = VexoTone::warning;
        showVexoToast(this, emptyMessage, warning);
        return;
    }
    QGuiApplication::clipboard()->setText(trimmed);
    showVexoToast(this, windowTexts(this).devCopiedToClipboard());
}

} // namespace vexo
