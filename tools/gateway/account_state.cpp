/*
 * Keeps the accounts, captcha codes, session tokens and web logins of the gateway in memory. A
 * sign-in by mobile, email or Apple identity looks up its index and creates the user on first
 * sight, so repeating it reaches the same account. A web login goes through start, confirm and
 * consume in that order, and confirming is what ties it to a user. Codes and tokens are derived
 * from running serials instead of random numbers. The accounts, indexes, tokens and serials can be
 * saved as JSON and restored.
 */
#include "tools/gateway/account_state.h"

#include <QCryptographicHash>
#include <QJsonArray>

namespace vexo::gateway {

namespace {
// Tokens are grouped per user and platform type, so user 12 on type 3 has the key "12/3" and
// revoking there leaves the user's other platform types signed in.
QString tokenKey(const QString &userId, int platformType)
{
    return userId + QLatin1Char('/') + QString::number(platformType);
}

// Deterministic but unguessable-looking values, so runs repeat exactly.
QJsonObject textMap(const QHash<QString, QString> &map)
{
    QJsonObject out;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

QHash<QString, QString> textMapFrom(const QJsonObject &stored)
{
    QHash<QString, QString> map;
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it)
        map.insert(it.key(), it.value().toString());
    return map;
}

// The hex form of a SHA-256 hash has 64 characters, so a longer length still gives 64.
QString digest(const QString &seed, int length)
{
    return QString::fromLatin1(QCryptographicHash::hash(seed.toUtf8(), QCryptographicHash::Sha256).toHex())
        .left(length);
}
} // namespace

// The remainder keeps the code at six digits, from 100000 to 999999. With serial 1 and an
// 11-character mobile, 7919 + 1152019 = 1159938, the remainder is 259938 and the code is 359938.
QString AccountState::issueCaptcha(const QString &mobile)
{
    const int n = ++m_captchaSerial;
    const QString code = QString::number(100000 + (n * 7919 + mobile.size() * 104729) % 900000);
    // A new code replaces the one still pending for this mobile, so only the latest is accepted.
    m_captchas.insert(mobile, code);
    return code;
}

std::optional<QString> AccountState::pendingCaptcha(const QString &mobile) const
{
    if (auto it = m_captchas.constFind(mobile); it != m_captchas.constEnd())
        return it.value();
    return std::nullopt;
}

// A code works once. A wrong or empty code leaves the pending one in place, so the user can try
// again.
bool AccountState::consumeCaptcha(const QString &mobile, const QString &code)
{
    auto it = m_captchas.find(mobile);
    if (it == m_captchas.end() || code.isEmpty() || it.value() != code)
        return false;
    m_captchas.erase(it);
    return true;
}

// The reference points into m_users, so callers fill in the contact fields of the stored user
// directly.
AccountState::User &AccountState::newUser()
{
    const QString id = QString::number(m_nextUser++);
    User &user = m_users[id];
    user.userId = id;
    return user;
}

AccountState::User &AccountState::userForMobile(const QString &mobile)
{
    if (auto it = m_userByMobile.constFind(mobile); it != m_userByMobile.constEnd())
        return m_users[it.value()];
    User &user = newUser();
    user.mobile = mobile;
    m_userByMobile.insert(mobile, user.userId);
    return user;
}

AccountState::User &AccountState::userForEmail(const QString &email)
{
    // The index key ignores case and outer spaces, so differently typed forms of one address reach
    // one account; the user record keeps the case as first typed.
    const QString key = email.trimmed().toLower();
    if (auto it = m_userByEmail.constFind(key); it != m_userByEmail.constEnd())
        return m_users[it.value()];
    User &user = newUser();
    user.email = email.trimmed();
    m_userByEmail.insert(key, user.userId);
    return user;
}

AccountState::User &AccountState::userForAppleIdentity(const QString &identityToken)
{
    if (auto it = m_userByApple.constFind(identityToken); it != m_userByApple.constEnd())
        return m_users[it.value()];
    User &user = newUser();
    m_userByApple.insert(identityToken, user.userId);
    return user;
}

const AccountState::User *AccountState::user(const QString &userId) const
{
    auto it = m_users.constFind(userId);
    return it == m_users.constEnd() ? nullptr : &it.value();
}

QString AccountState::issueToken(const QString &userId, int platformType)
{
    // The serial in the seed makes each token differ even for the same user. Earlier tokens of the
    // pair stay valid, since the new one joins their set.
    const QString token = digest(QStringLiteral("token/%1/%2").arg(userId).arg(++m_tokenSerial), 40);
    m_tokens[tokenKey(userId, platformType)].insert(token);
    return token;
}

bool AccountState::verifyToken(const QString &userId, int platformType, const QString &token) const
{
    // An unknown user and platform pair yields an empty set, and so false, without adding an
    // entry.
    return m_tokens.value(tokenKey(userId, platformType)).contains(token);
}

// Drops the pair's whole set at once and answers how many tokens it held, 0 if there were none.
int AccountState::revokeTokens(const QString &userId, int platformType)
{
    return int(m_tokens.take(tokenKey(userId, platformType)).size());
}

// The login starts without a user, and consumeWebLogin refuses it until confirmWebLogin has set
// one. The serial is shared with issueToken, so both calls advance it.
QString AccountState::startWebLogin(const QString &kind, const QString &target)
{
    const QString loginToken = digest(QStringLiteral("login/%1/%2/%3").arg(kind, target).arg(++m_tokenSerial), 32);
    m_webLogins.insert(loginToken, WebLogin{kind, target, std::nullopt});
    return loginToken;
}

const AccountState::WebLogin *AccountState::webLogin(const QString &loginToken) const
{
    auto it = m_webLogins.constFind(loginToken);
    return it == m_webLogins.constEnd() ? nullptr : &it.value();
}

bool AccountState::confirmWebLogin(const QString &loginToken)
{
    auto it = m_webLogins.find(loginToken);
    if (it == m_webLogins.end())
        return false;
    // Confirming again keeps the first user; without this check, a kind other than "magic" would
    // create another account each time.
    if (!it->userId) {
        User &user = it->kind == QLatin1String("magic") ? userForEmail(it->target) : newUser();
        it->userId = user.userId;
    }
    return true;
}

bool AccountState::expireWebLogin(const QString &loginToken)
{
    auto it = m_webLogins.find(loginToken);
    if (it == m_webLogins.end())
        return false;
    it->expired = true;
    return true;
}

// Hands out the user once. Unknown, unconfirmed, expired and already consumed logins all give the
// same empty answer; webLogin shows which case applies.
std::optional<QString> AccountState::consumeWebLogin(const QString &loginToken)
{
    auto it = m_webLogins.find(loginToken);
    if (it == m_webLogins.end() || !it->userId || it->consumed || it->expired)
        return std::nullopt;
    it->consumed = true;
    return it->userId;
}

} // namespace vexo::gateway

namespace vexo::gateway {

// Pending captchas and web logins are left out, so they don't carry over to a state restored
// elsewhere.
QJsonObject AccountState::toJson() const
{
    QJsonArray users;
    for (const User &user : m_users) {
        users.append(QJsonObject{{QStringLiteral("userId"), user.userId},
                                 {QStringLiteral("mobile"), user.mobile},
                                 {QStringLiteral("email"), user.email},
                                 {QStringLiteral("fullName"), user.fullName}});
    }
    QJsonObject tokens;
    for (auto it = m_tokens.constBegin(); it != m_tokens.constEnd(); ++it) {
        QJsonArray list;
        for (const QString &token : it.value())
            list.append(token);
        tokens.insert(it.key(), list);
    }
    return {{QStringLiteral("users"), users},
            {QStringLiteral("byMobile"), textMap(m_userByMobile)},
            {QStringLiteral("byEmail"), textMap(m_userByEmail)},
            {QStringLiteral("byApple"), textMap(m_userByApple)},
            {QStringLiteral("tokens"), tokens},
            {QStringLiteral("nextUser"), m_nextUser},
            {QStringLiteral("captchaSerial"), m_captchaSerial},
            {QStringLiteral("tokenSerial"), m_tokenSerial}};
}

void AccountState::restore(const QJsonObject &stored)
{
    // An empty object means nothing was saved, so the current state stays as it is.
    if (stored.isEmpty())
        return;
    m_users.clear();
    for (const QJsonValue &value : stored.value(QStringLiteral("users")).toArray()) {
        const QJsonObject row = value.toObject();
        User user{row.value(QStringLiteral("userId")).toString(), row.value(QStringLiteral("mobile")).toString(),
                  row.value(QStringLiteral("email")).toString(), row.value(QStringLiteral("fullName")).toString()};
        if (!user.userId.isEmpty())
            m_users.insert(user.userId, user);
    }
    m_userByMobile = textMapFrom(stored.value(QStringLiteral("byMobile")).toObject());
    m_userByEmail = textMapFrom(stored.value(QStringLiteral("byEmail")).toObject());
    m_userByApple = textMapFrom(stored.value(QStringLiteral("byApple")).toObject());
    m_tokens.clear();
    const QJsonObject tokens = stored.value(QStringLiteral("tokens")).toObject();
    for (auto it = tokens.constBegin(); it != tokens.constEnd(); ++it) {
        QSet<QString> set;
        for (const QJsonValue &token : it.value().toArray())
            set.insert(token.toString());
        m_tokens.insert(it.key(), set);
    }
    // The counters never move backwards: with 5 in memory and 3 stored, 5 stays, and a missing
    // value reads as 0. Going back would repeat user ids and token seeds already handed out.
    m_nextUser = qMax(m_nextUser, stored.value(QStringLiteral("nextUser")).toInt());
    m_captchaSerial = qMax(m_captchaSerial, stored.value(QStringLiteral("captchaSerial")).toInt());
    m_tokenSerial = qMax(m_tokenSerial, stored.value(QStringLiteral("tokenSerial")).toInt());
}

} // namespace vexo::gateway
