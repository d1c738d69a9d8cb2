/*
 * Turns a landing text into a shell destination by splitting it at the first colon and matching
 * the head and rest against a fixed set of shapes. Text that fits none of them falls through to a
 * log line and no target.
 */
#include "services/push/push_landing_target.h"

#include <QDebug>
#include <QRegularExpression>
#include <QStringList>

namespace vexo {

namespace {

// Opaque ids, but plain ones: no separators, spaces or scheme characters.
bool isPlainId(const QString &id)
{
    // The anchors make the whole id match: "a1_b-2" passes, while "a/b", an empty id or 129
    // characters fail.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
    return pattern.match(id).hasMatch();
}

} // namespace

std::optional<PushLandingTarget> PushLandingTarget::parse(const QString &landingPage)
{
    const QString text = landingPage.trimmed();
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    const QString head = colon < 0 ? text : text.left(colon);
    // Only the first colon splits, so "meeting:a:b" leaves "a:b" as the id, which isPlainId
    // rejects.
    const QString rest = colon < 0 ? QString() : text.mid(colon + 1);
    PushLandingTarget target;
    if (head == QLatin1String("meeting") && isPlainId(rest)) {
        target.kind = Kind::Meeting;
        target.navId = QStringLiteral("meeting");
        target.meetingId = rest;
        return target;
    }
    if (head == QLatin1String("settings")) {
        // An unknown menu name drops through to the common rejection below instead of opening a
        // default page.
        if (const auto key = accountMenuKeyFromName(rest)) {
            target.kind = Kind::Settings;
            target.navId = QStringLiteral("home");
            target.menuKey = key;
            return target;
        }
    }
    if (head == QLatin1String("subscription") && rest == QLatin1String("upgrade")) {
        target.kind = Kind::SubscriptionUpgrade;
        target.navId = QStringLiteral("home");
        return target;
    }
    if (!text.isEmpty())
        qWarning() << "[SilentPush] landing target ignored, length" << text.size();
    return std::nullopt;
}

} // namespace vexo
