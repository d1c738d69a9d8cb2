/*
 * Turns one state snapshot into the cards of a diagnostics page and keeps nothing between calls.
 * build() reads the diagnostics map through valueText(), which reduces a variant to a string, and
 * wraps the strings in rows from three helpers that differ in whether the row can be copied. An
 * error card comes first when the diagnostics carry an error text; identity, runtime, request
 * result and context follow in a fixed order. An absent map key, an unset optional text or a
 * missing header ends as an empty string, for which the row shows its placeholder.
 */
#include "services/dev/feature_test_wns_rows.h"

#include <QJsonDocument>

namespace vexo {

namespace {

// Without a copy text the row has no copy button, so its empty message stays blank.
FeatureTestUserInfoRow wnsShown(const S &s, const QString &label, const QString &value)
{
    return {label, value, s.devUserInfoEmpty(), std::nullopt, {}};
}

// The copy text is set even when the value is empty, so the button stays and emptyName goes into
// the message for that case.
FeatureTestUserInfoRow wnsCopied(const S &s, const QString &label, const QString &value, const QString &emptyName)
{
    return {label, value, s.devUserInfoEmpty(), value, s.devUserInfoValueEmpty(emptyName)};
}

// Copyable only while it holds something.
FeatureTestUserInfoRow wnsCopiedWhenPresent(const S &s, const QString &label, const QString &value,
                                         const QString &placeholder, const QString &emptyName)
{
    FeatureTestUserInfoRow row = wnsCopied(s, label, value, emptyName);
    row.placeholder = placeholder;
    // Blanks alone count as empty: a value of two spaces loses its copy button, though the value
    // itself is passed on untrimmed.
    if (value.trimmed().isEmpty())
        row.copyText.reset();
    return row;
}

} // namespace

QString FeatureTestWnsRows::valueText(const QVariant &value)
{
    // An absent map key arrives as an invalid QVariant and becomes empty text, just as a stored
    // null does.
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // toString() gives nothing for maps and lists, so they are written as JSON on one line: a map
    // holding a = 1 becomes {"a":1}.
    case QMetaType::QVariantMap:
    case QMetaType::QVariantList:
        return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
    default: return value.toString();
    }
}

QString FeatureTestWnsRows::requestedAtText(const QDateTime &at)
{
    // Qt keeps milliseconds only, so there are never microseconds to add.
    return at.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QList<FeatureTestUserInfoCard> FeatureTestWnsRows::build(const FeatureTestWnsState &state, const S &s)
{
    const auto key = [&state](const char *name) { return valueText(state.diagnostics.value(QString::fromLatin1(name))); };
    QList<FeatureTestUserInfoCard> cards;
    if (const QString error = key("error"); !error.trimmed().isEmpty())
        cards.append({s.devWnsErrorCard(), {wnsShown(s, QStringLiteral("error"), error)}});
    cards.append(
        {s.devWnsIdentityCard(),
         {wnsCopied(s, s.devWnsAzureAppIdLabel(), key("azureAppId"), QStringLiteral("azureAppId")),
          wnsCopied(s, s.devWnsAumidCompileLabel(), key("aumidCompileTime"), QStringLiteral("AUMID")),
          wnsCopied(s, s.devWnsAumidProcessLabel(), key("aumidProcess"), s.devWnsAumidProcessLabel()),
          wnsCopiedWhenPresent(s, QStringLiteral("packageFamilyName（PFN）"), key("packageFamilyName"), s.devWnsUnpackaged(),
                            QStringLiteral("PFN")),
          wnsCopiedWhenPresent(s, QStringLiteral("packageFullName"), key("packageFullName"), s.devWnsUnpackaged(),
                            QStringLiteral("fullName")),
          wnsShown(s, QStringLiteral("packaging"), key("packaging")),
          wnsShown(s, QStringLiteral("hasPackageIdentity"), key("hasPackageIdentity")),
          wnsShown(s, s.devWnsMicrosoftSeesLabel(), key("microsoftSees")),
          wnsShown(s, QStringLiteral("createChannelApi"), key("createChannelApi"))}});
    cards.append({s.devWnsRuntimeCard(),
                  {wnsShown(s, QStringLiteral("runtimeReady"), key("runtimeReady")),
                   wnsShown(s, QStringLiteral("requestInFlight"), key("requestInFlight")),
                   wnsShown(s, QStringLiteral("wasdkReleaseMajorMinor"), key("wasdkReleaseMajorMinor")),
                   wnsShown(s, QStringLiteral("wasdkVersionTag"), key("wasdkVersionTag")),
                   wnsCopied(s, s.devWnsCachedChannelLabel(), key("channelUri"), QStringLiteral("channelUri")),
                   wnsCopiedWhenPresent(s, QStringLiteral("lastError"), key("lastError"), s.devUserInfoEmpty(),
                                     QStringLiteral("lastError"))}});

    // Built ahead of its card so that the placeholder can be swapped: while requestedAt is unset,
    // the row says that nothing was requested instead of showing the general empty text.
    FeatureTestUserInfoRow requestedAt =
        wnsShown(s, QStringLiteral("requestedAt"), state.requestedAt ? requestedAtText(*state.requestedAt) : QString());
    requestedAt.placeholder = s.devWnsNotRequested();
    // The error in this card is the outcome of the request, separate from the diagnostics error
    // that may open the list, so both can show at once.
    cards.append({s.devWnsResultCard(),
                  {requestedAt, wnsCopied(s, QStringLiteral("channelUri"), state.resultUri.value_or(QString()), QStringLiteral("URI")),
                   wnsShown(s, QStringLiteral("error"), state.resultError.value_or(QString())),
                   wnsShown(s, QStringLiteral("busy"), state.busy ? QStringLiteral("true") : QStringLiteral("false"))}});

    // Without a session the userId row still has its copy button, since wnsCopied() sets the copy
    // text for an empty value too.
    const QString userId = state.session ? state.session->userId : QString();
    cards.append(
        {s.devWnsContextCard(),
         {wnsShown(s, QStringLiteral("currentMarket"), QStringLiteral("domestic")),
          wnsShown(s, QStringLiteral("signedIn"), state.session ? QStringLiteral("true") : QStringLiteral("false")),
          wnsCopied(s, QStringLiteral("userId"), userId, QStringLiteral("userId")),
          wnsShown(s, QStringLiteral("X-Environment-Region"),
                headerValue(state.headers, QStringLiteral("X-Environment-Region")).value_or(QString())),
          wnsShown(s, QStringLiteral("x-client-type"), headerValue(state.headers, QStringLiteral("x-client-type")).value_or(QString())),
          wnsShown(s, QStringLiteral("pushChannel / system"), QStringLiteral("wns / windows"))}});
    return cards;
}

} // namespace vexo
