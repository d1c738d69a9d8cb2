/*
 * Shows the notification settings held by the shared provider in one of three views: loading,
 * error or data. render() compares the view needed with m_shownKind and replaces the widgets under
 * m_state when they differ; otherwise it just updates the existing rows. Taps go to the holder,
 * whose changed signal leads back to render(), so the rows mirror the holder's state and keep none
 * of their own. The master switch has its own path, setMaster(), which blocks further switching
 * until its save has finished.
 */
#include "pages/settings/settings_notification_panel.h"

#include "app/app_environment.h"
#include "pages/settings/settings_panel_frame.h"
#include "pages/settings/settings_rows.h"
#include "providers/provider_container.h"
#include "providers/settings_providers.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_selection.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"

#include <QPainter>
#include <QVBoxLayout>

namespace vexo {

namespace {

// The subtle surface the kind rows sit on.
class KindSurface : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(vexo(this).backgroundSubtle.toQColor());
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

struct KindTexts
{
    QString label;
    QString description;
};

// The index is a position in NotificationSettingsNotifier::kShownKinds, so these cases must stay
// in that array's order. The default branch serves the fourth position and any later one, so a
// kind added there needs its own case here.
KindTexts kindTexts(const S &s, int index)
{
    switch (index) {
    case 0:
        return {s.settingsNotifConversationReply(), s.settingsNotifConversationReplyDesc()};
    case 1:
        return {s.settingsNotifRecording(), s.settingsNotifRecordingDesc()};
    case 2:
        return {s.settingsNotifCalendar(), s.settingsNotifCalendarDesc()};
    default:
        return {s.settingsNotifUsage(), s.settingsNotifUsageDesc()};
    }
}

} // namespace

SettingsNotificationPanel::SettingsNotificationPanel(ProviderContainer &providers, QWidget *parent)
    : QWidget(parent), m_providers(providers)
{
    setObjectName(QStringLiteral("settingsNotificationPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_body = this;
    if (auto holder = m_providers.read(notificationSettingsProvider))
        connect(holder.get(), &CachedStateHolder::changed, this, [this] { render(); });
    followWindowTexts(this, [this] {
        // An impossible view number forces the next render() to rebuild the view, so new texts
        // also reach the widgets that render() does not update in place.
        m_shownKind = -1;
        render();
    });
    render();
}

void SettingsNotificationPanel::render()
{
    const auto holder = m_providers.read(notificationSettingsProvider);
    // Without a holder there is no state to show, so the panel keeps what it has.
    if (!holder)
        return;
    const auto &state = holder->state();
    // A value outranks the status: if a later reload fails while a value is still held, the rows
    // stay up instead of giving way to the error view.
    const int kind = state.value ? 2 : state.status == AsyncState<NotificationSettings>::Status::error ? 1 : 0;
    const S s = windowTexts(this);
    if (kind != m_shownKind) {
        m_shownKind = kind;
        if (m_state) {
            // A tap inside the old state (the retry) may be what brought this change.
            m_state->hide();
            m_state->deleteLater();
        }
        // These pointers all lead into the view just retired and must be dropped with it. A null
        // m_master also tells the code below that the rows have to be built again.
        m_card = nullptr;
        m_master = nullptr;
        m_tile = nullptr;
        m_kinds = nullptr;
        m_kindRows.clear();
        if (kind == 0) {
            m_state = new SettingsPanelLoading(this);
        } else if (kind == 1) {
            // Both callbacks belong to the error view, which can outlive a change of view until
            // its deferred deletion, so they check the panel before using it.
            QPointer<SettingsNotificationPanel> self(this);
            m_state = new SettingsPanelError(
                [self] { return self ? windowTexts(self).settingsNotificationLoadFailed() : QString(); },
                [self] {
                    if (self)
                        invalidateSettingsHolder(self->m_providers, notificationSettingsProvider);
                },
                this);
        } else {
            auto *column = new QWidget(this);
            auto *columnLayout = new QVBoxLayout(column);
            columnLayout->setContentsMargins(0, 0, 0, 0);
            m_card = new SettingsPanelSection(column);
            columnLayout->addWidget(m_card);
            columnLayout->addStretch(1);
            m_state = column;
        }
        layout()->addWidget(m_state);
        m_state->show();
    }
    if (kind != 2)
        return;
    const NotificationSettings &settings = *state.value;
    // The rows are built on the first render of a data view, then reused.
    if (!m_master)
        buildRows();
    m_tile->setTexts(s.settingsNotificationUsageTitle(), s.settingsNotificationUsageSubtitle(brandDisplayName));
    m_tile->setValue(settings.pushNotification, !m_saving);
    // Row 0 is the master tile. Its divider separates it from the kinds, so it goes when they are
    // hidden.
    m_card->setDividerShown(0, settings.pushNotification);
    m_kinds->setVisible(settings.pushNotification);
    for (int i = 0; i < m_kindRows.size(); ++i) {
        // The cast holds because buildRows() puts nothing but SettingsCheckableRow objects into
        // m_kindRows, in the order of kShownKinds; the index therefore picks the matching text and
        // value.
        auto *row = static_cast<SettingsCheckableRow *>(m_kindRows[i]);
        const KindTexts texts = kindTexts(s, i);
        row->setTexts(texts.label, texts.description);
        row->setChecked(settings.valueFor(QLatin1String(NotificationSettingsNotifier::kShownKinds[i])));
    }
}

// Built once per data view; later changes only update the rows, so a tap never deletes its own row.
void SettingsNotificationPanel::buildRows()
{
    m_tile = new SettingsSwitchTile([this](bool value) { setMaster(value); }, m_card);
    m_tile->setObjectName(QStringLiteral("settingsNotificationMaster"));
    m_master = m_tile->toggle();
    // The tile has to be added before the kinds: render() addresses its divider as row 0.
    m_card->addRow(m_tile, true);
    m_kinds = new QWidget(m_card);
    auto *paddingLayout = new QVBoxLayout(m_kinds);
    paddingLayout->setContentsMargins(8, 8, 8, 8);
    auto *surface = new KindSurface(m_kinds);
    auto *surfaceLayout = new QVBoxLayout(surface);
    surfaceLayout->setContentsMargins(0, 0, 0, 0);
    surfaceLayout->setSpacing(0);
    for (const char *kind : NotificationSettingsNotifier::kShownKinds) {
        const QString key = QLatin1String(kind);
        QPointer<SettingsNotificationPanel> self(this);
        auto *row = new SettingsCheckableRow(
            [self, key] {
                if (!self)
                    return;
                // The holder is read again at tap time and its current value is flipped, not the
                // one known when the row was built. With no value loaded the tap does nothing.
                const auto notifier = self->m_providers.read(notificationSettingsProvider);
                if (notifier && notifier->value())
                    notifier->setValue(key, !notifier->value()->valueFor(key));
            },
            surface);
        row->setObjectName(QStringLiteral("settingsNotificationKind_") + key);
        surfaceLayout->addWidget(row);
        m_kindRows << row;
    }
    paddingLayout->addWidget(surface);
    m_card->addRow(m_kinds);
    // Children added to a card already on screen show only when asked to.
    m_tile->show();
    m_kinds->show();
}

// Starts an asynchronous save and drops calls that arrive while one is running, so two saves of
// the master switch cannot overlap.
void SettingsNotificationPanel::setMaster(bool value)
{
    if (m_saving)
        return;
    const auto notifier = m_providers.read(notificationSettingsProvider);
    if (!notifier)
        return;
    m_saving = true;
    QPointer<SettingsNotificationPanel> self(this);
    // State travels as parameters, which the coroutine keeps across the suspension; the shared
    // pointer keeps the notifier alive until the save returns, even if the panel is gone.
    [](QPointer<SettingsNotificationPanel> self, std::shared_ptr<NotificationSettingsNotifier> notifier,
       bool value) -> QCoro::Task<> {
        const bool ok = co_await notifier->setPushNotification(value);
        if (!self)
            co_return;
        // Cleared before render(), which passes the flag on to the tile. The redraw runs after
        // success and failure alike, so the switch ends on whatever value the holder has then.
        self->m_saving = false;
        self->render();
        if (!ok)
            showVexoToast(self->window(), windowTexts(self).commonSaveFailed(), {.tone = VexoTone::danger});
    }(self, notifier, value);
}

} // namespace vexo
