#pragma once

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include <optional>

namespace vexo::gateway {

// In-memory users of the account service: phone codes, sign-in tokens and web sign-in flows.
class AccountState
{
public:
    struct User
    {
        QString userId;
        QString mobile;
        QString email;
        QString fullName;
    };
    struct WebLogin
    {
        QString kind;   // "magic", "google", "apple"
        QString target; // e-mail address or URL scheme
        std::optional<QString> userId; // set once confirmed
        bool consumed = false;          // its session was handed out once
        bool expired = false;
    };

    // A fresh six-digit code for the phone number; it replaces any earlier one.
    QString issueCaptcha(const QString &mobile);
    [[nodiscard]] std::optional<QString> pendingCaptcha(const QString &mobile) const;
    // True once per issued code.
    bool consumeCaptcha(const QString &mobile, const QString &code);

    User &userForMobile(const QString &mobile);
    User &userForEmail(const QString &email);
    User &userForAppleIdentity(const QString &identityToken);
    [[nodiscard]] const User *user(const QString &userId) const;

    QString issueToken(const QString &userId, int platformType);
    [[nodiscard]] bool verifyToken(const QString &userId, int platformType, const QString &token) const;
    // Revokes every token of the user on that platform; the number revoked.
    int revokeTokens(const QString &userId, int platformType);

    QString startWebLogin(const QString &kind, const QString &target);
    [[nodiscard]] const WebLogin *webLogin(const QString &loginToken) const;
    // Completes a pending web sign-in (the user followed the link); false when unknown.
    bool confirmWebLogin(const QString &loginToken);
    // Ends a pending web sign-in unused; false when unknown.
    bool expireWebLogin(const QString &loginToken);
    // The confirmed sign-in's user the first time, none after (the link is used up).
    std::optional<QString> consumeWebLogin(const QString &loginToken);

    // Where the browser sign-in pages are said to live; empty: the stand-in's own address. A test
    // sets another to play a server that names a page elsewhere.
    void setConsentOrigin(const QString &origin) { m_consentOrigin = origin; }
    [[nodiscard]] const QString &consentOrigin() const { return m_consentOrigin; }

    // Users, their sign-in tokens and the counters, for a state folder; pending codes and web
    // sign-ins are not kept.
    [[nodiscard]] QJsonObject toJson() const;
    void restore(const QJsonObject &stored);

private:
    User &newUser();

    QHash<QString, QString> m_captchas;
    QHash<QString, User> m_users;
    QHash<QString, QString> m_userByMobile;
    QHash<QString, QString> m_userByEmail;
    QHash<QString, QString> m_userByApple;
    QHash<QString, QSet<QString>> m_tokens; // "userId/platform" -> tokens
    QHash<QString, WebLogin> m_webLogins;
    QString m_consentOrigin;
    int m_nextUser = 10001;
    int m_captchaSerial = 0;
    int m_tokenSerial = 0;
};

} // namespace vexo::gateway
