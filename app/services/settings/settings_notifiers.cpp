/*
 * Turns a changed switch, nickname or profile field into a server write and keeps the shown
 * settings in step with it. The switch notifiers hand applyChange two things: a map of the
 * switches that change and the JSON body to send, which may carry more than the map. The voice and
 * profile notifiers instead await a callback given at construction, and touch their own state only
 * after it answered true and they are known to be still alive.
 */
#include "services/settings/settings_notifiers.h"

#include "services/settings/user_profile_summary_notifier.h"

namespace vexo {

QCoro::Task<bool> MemorySettingsNotifier::setValue(QString key, bool value)
{
    if (!this->value())
        co_return false;
    QJsonObject body;
    body.insert(key, value);
    // The body repeats the kinds that are already on, while the change map keeps the main switch
    // alone. With one kind on and the others off, switching useMemory on sends useMemory and that
    // one kind, both true; kinds that are off are left out rather than sent as false.
    if (key == QLatin1String("useMemory") && value) {
        for (const char *kind : MemorySettings::kKinds) {
            if (this->value()->valueFor(QLatin1String(kind)))
                body.insert(QLatin1String(kind), true);
        }
    }
    QHash<QString, bool> change;
    change.insert(key, value);
    co_return co_await applyChange(change, body);
}

QCoro::Task<bool> MemorySettingsNotifier::enableKind(QString kind)
{
    const QString main = QStringLiteral("useMemory");
    QHash<QString, bool> change;
    change.insert(main, true);
    change.insert(kind, true);
    QJsonObject body;
    body.insert(main, true);
    body.insert(kind, true);
    co_return co_await applyChange(change, body);
}

QCoro::Task<bool> MemorySettingsNotifier::disableKind(QString kind)
{
    co_return co_await setValue(std::move(kind), false);
}

const char *const NotificationSettingsNotifier::kShownKinds[4] = {"conversationReply", "recordingTranscription",
                                                                 "calendarEvent", "usageNotification"};

QCoro::Task<bool> NotificationSettingsNotifier::setValue(QString kind, bool value)
{
    QHash<QString, bool> change;
    change.insert(kind, value);
    QJsonObject body;
    body.insert(kind, value);
    co_return co_await applyChange(change, body);
}

QCoro::Task<bool> NotificationSettingsNotifier::setPushNotification(bool value)
{
    QHash<QString, bool> change;
    change.insert(QStringLiteral("pushNotification"), value);
    for (const char *kind : kShownKinds)
        change.insert(QLatin1String(kind), value);
    // On yields five keys, the master and the four shown kinds. Off yields six, since
    // productUpdate joins them; switching on again leaves productUpdate as it is.
    if (!value)
        change.insert(QStringLiteral("productUpdate"), false);
    QJsonObject body;
    for (auto it = change.cbegin(); it != change.cend(); ++it)
        body.insert(it.key(), it.value());
    co_return co_await applyChange(change, body);
}

VoiceSettingsNotifier::VoiceSettingsNotifier(Load load, Rename rename, QObject *parent)
    : SettingsHolder(std::move(load), QStringLiteral("用户未登录"), parent), m_rename(std::move(rename))
{
}

QCoro::Task<bool> VoiceSettingsNotifier::updateVoiceprintNickname(QString name)
{
    const QString trimmed = name.trimmed();
    // An empty std::function throws when called, so a missing callback is answered like a blank
    // name.
    if (trimmed.isEmpty() || !m_rename)
        co_return false;
    // The holder may be destroyed while the request is under way; the guarded pointer turns null
    // then, and build() is skipped. The server's answer is still returned, as it does not depend
    // on the holder.
    QPointer<CachedStateHolder> alive(this);
    QCoro::Task<bool> renaming = m_rename(trimmed);
    const bool ok = co_await renaming;
    if (ok && alive)
        build();
    co_return ok;
}

ProfileSettingsNotifier::ProfileSettingsNotifier(Load load, Update update, Summary summary, QObject *parent)
    : SettingsHolder(std::move(load), QStringLiteral("个人资料加载失败"), parent), m_update(std::move(update)),
      m_summary(std::move(summary))
{
}

QCoro::Task<bool> ProfileSettingsNotifier::setValue(QString field, QString value)
{
    if (!this->value())
        co_return false;
    QPointer<CachedStateHolder> alive(this);
    QCoro::Task<bool> updating = m_update(field, value);
    if (!co_await updating || !alive)
        co_return false;
    // The record is looked up again because it may have changed during the wait. The qualified
    // call is needed: this class's own two-argument setValue hides the base one.
    if (this->value())
        SettingsHolder::setValue(this->value()->patch(field, value));
    // The summary is fetched only now, after the wait, and may be null. applyLocalPatch takes the
    // avatar first and the nickname second, so the empty optional marks the part to leave alone.
    if (UserProfileSummaryNotifier *summary = m_summary ? m_summary() : nullptr) {
        if (field == QLatin1String("nickname"))
            summary->applyLocalPatch(std::nullopt, value);
        else if (field == QLatin1String("avatar"))
            summary->applyLocalPatch(value, std::nullopt);
    }
    co_return true;
}

} // namespace vexo
