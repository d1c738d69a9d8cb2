/*
 * Turns a payment channel, an interface locale, a server answer and contact details into the text
 * or verdict that an account deletion needs. The functions keep no state and don't call one
 * another, so they can be used alone and in any order.
 */
#include "pages/settings/settings_account_rules.h"

#include "generated/l10n.h"

#include <QLocale>

namespace vexo {

QString cancelSubscriptionBeforeDeleteMessage(const S &s, const std::optional<QString> &channel)
{
    const QString name = channel ? channel->trimmed().toUpper() : QString();
    if (name == QLatin1String("APPLE"))
        return s.settingsSecurityCancelSubMessageApple();
    if (name == QLatin1String("GOOGLE"))
        return s.settingsSecurityCancelSubMessageGoogle();
    if (name == QLatin1String("STRIPE"))
        return s.settingsSecurityCancelSubMessageStripe();
    if (name == QLatin1String("WECHAT"))
        return s.settingsSecurityCancelSubMessageWechat();
    return s.settingsSecurityCancelSubMessageAlipay();
}

QString resolveDeleteAccountApiConfirmation(const QString &localeName, const QString &typedPhrase)
{
    QString tag = localeName;
    tag.replace(QLatin1Char('-'), QLatin1Char('_'));
    // "zh-Hant-HK" gives zh, Hant and HK; taking the last part as the region skips the script,
    // while a bare "zh" has no region at all.
    const QStringList parts = tag.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    const QString language = parts.isEmpty() ? QString() : parts.first().toLower();
    const QString region = parts.size() > 1 ? parts.last().toUpper() : QString();
    if (language == QLatin1String("en"))
        return QStringLiteral("Delete my account");
    if (language == QLatin1String("ja"))
        return QStringLiteral("マイアカウントを削除");
    // Hong Kong Chinese falls through to the typed phrase, as does a language without a fixed
    // phrase here.
    if (language == QLatin1String("zh") && region != QLatin1String("HK"))
        return QStringLiteral("删除我的账户");
    return typedPhrase.trimmed();
}

bool isAccountDeletionDone(const std::optional<QJsonObject> &answer)
{
    if (!answer)
        return false;
    const QJsonValue status = answer->value(QStringLiteral("status"));
    // A status that is not a JSON string counts as not done; " success " passes.
    return status.isString() && status.toString().trimmed().toUpper() == QLatin1String("SUCCESS");
}

QString currentAccountName(const QString &email, const QString &mobile)
{
    const QString mail = email.trimmed();
    return mail.isEmpty() ? mobile.trimmed() : mail;
}

} // namespace vexo
