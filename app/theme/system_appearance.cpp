/*
 * Tracks the desktop's light/dark and reduced-motion settings over D-Bus. The constructor applies
 * environment overrides first and contacts the portal only if at least one setting is still open;
 * the initial replies and later change signals both end in applySetting, which drops values for an
 * overridden setting. The setters emit a signal only on a real change, so receiving the same value
 * twice is harmless.
 */
#include "theme/system_appearance.h"

#include <QDebug>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace vexo {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kInterfaceSettings = QStringLiteral("org.gnome.desktop.interface");

// Portal values arrive wrapped in one or two variants.
QVariant unwrap(QVariant v)
{
    // Loops until the value is no longer a QDBusVariant, so the caller need not know how deeply a
    // reply or signal wrapped it.
    while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    return v;
}

} // namespace

SystemAppearance::SystemAppearance(QObject *parent) : QObject(parent)
{
    const QByteArray scheme = qgetenv("VEXO_COLOR_SCHEME").trimmed().toLower();
    // Text other than these two, for instance "auto", is no override and leaves the desktop in
    // charge. The members are set directly, so no signal is emitted during construction.
    if (scheme == "dark" || scheme == "light") {
        m_brightnessOverridden = true;
        m_brightness = scheme == "dark" ? VexoBrightness::dark : VexoBrightness::light;
    }
    const QByteArray motion = qgetenv("VEXO_REDUCE_MOTION").trimmed();
    if (!motion.isEmpty()) {
        m_motionOverridden = true;
        // Non-empty text other than "0" asks for reduced motion, so "1" and "yes" act alike.
        m_reduceMotion = motion != "0";
    }
    if (!m_brightnessOverridden || !m_motionOverridden)
        readPortal();
}

// Does not look at the override flag, so a direct call changes the value even when the environment
// fixed it; the flag only holds back portal values.
void SystemAppearance::setBrightness(VexoBrightness brightness)
{
    if (m_brightness == brightness)
        return;
    m_brightness = brightness;
    emit brightnessChanged();
}

void SystemAppearance::setReduceMotion(bool reduce)
{
    if (m_reduceMotion == reduce)
        return;
    m_reduceMotion = reduce;
    emit reduceMotionChanged();
}

void SystemAppearance::readPortal()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kService).value()) {
        qInfo() << "[Appearance] no desktop portal; using light and full motion";
        return;
    }
    // Subscribed before the first reads are sent, so a change made in between is not missed. The
    // slot is matched by its signature string, which must agree with the declaration in the
    // header.
    bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    // Capturing bus by reference is fine because ask runs only before this function returns. The
    // inner lambda outlives it and so copies ns and key.
    const auto ask = [this, &bus](const QString &ns, const QString &key) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
        call << ns << key;
        // A reply that takes longer than 2000 ms arrives as an error. The watcher is a child of
        // this object, so it goes away with it if no reply has come.
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, ns, key] {
            watcher->deleteLater();
            const QDBusPendingReply<QVariant> reply = *watcher;
            if (reply.isError())
                return; // an older portal or an unset key: keep the defaults
            applySetting(ns, key, reply.value());
        });
    };
    if (!m_brightnessOverridden)
        ask(kAppearance, QStringLiteral("color-scheme"));
    if (!m_motionOverridden)
        ask(kInterfaceSettings, QStringLiteral("enable-animations"));
}

void SystemAppearance::onSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value)
{
    applySetting(ns, key, value.variant());
}

void SystemAppearance::applySetting(const QString &ns, const QString &key, const QVariant &raw)
{
    const QVariant value = unwrap(raw);
    if (ns == kAppearance && key == u"color-scheme" && !m_brightnessOverridden) {
        // 1 prefers dark; 0 (no preference) and 2 (prefers light) are light.
        setBrightness(value.toUInt() == 1 ? VexoBrightness::dark : VexoBrightness::light);
    } else if (ns == kInterfaceSettings && key == u"enable-animations" && !m_motionOverridden) {
        // The desktop setting has the opposite sense: enable-animations false means reduced motion
        // true.
        setReduceMotion(!value.toBool());
    }
}

} // namespace vexo
