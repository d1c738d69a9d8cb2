/*
 * Checks list change detection, the text shown for a calendar entry error, agreement links and the
 * gate in front of the external launcher. Each test passes literal input and compares the answer,
 * so no window, network or stored state takes part. The link test takes its known hosts from
 * settings(), and the launcher test counts calls through a lambda instead of starting a browser.
 */
#include "utils/display_format.h"
#include "utils/external_url.h"
#include "utils/list_fingerprint.h"
#include "utils/protocol_agreement.h"

#include <gtest/gtest.h>

using namespace vexo;

namespace {

GatewaySettings settings()
{
    GatewaySettings s;
    // An agreement link on one of these hosts, such as the dev-share one in the table below, is
    // moved to the host passed in. The www address is not listed here, yet it is rewritten too.
    s.frontends = {QStringLiteral("https://share.vexo.cn"), QStringLiteral("https://canal-share.vexo.cn"),
                   QStringLiteral("https://pre-share.vexo.cn"), QStringLiteral("https://dev-share.vexo.cn")};
    return s;
}

MessageCenterItem message(const char *id, const char *title)
{
    MessageCenterItem item;
    item.messageId = QString::fromLatin1(id);
    item.title = QString::fromLatin1(title);
    return item;
}

} // namespace

TEST(MessageCenterFingerprint, ComparesTheShownFieldsOnly)
{
    const QList<MessageCenterItem> a{message("1", "a"), message("2", "b")};
    QList<MessageCenterItem> b = a;
    // From here b differs from a, so the second check passes because relatedTitle is skipped and
    // not because the lists are identical.
    b[0].relatedTitle = QStringLiteral("not compared");
    EXPECT_TRUE(messageCenterListFingerprintEquals(a, a));
    EXPECT_TRUE(messageCenterListFingerprintEquals(a, b));
    b[1].readAt = QStringLiteral("2026-01-01 10:00:00");
    EXPECT_FALSE(messageCenterListFingerprintEquals(a, b));
    EXPECT_FALSE(messageCenterListFingerprintEquals(a, {a[1], a[0]})) << "order matters";
    EXPECT_FALSE(messageCenterListFingerprintEquals(a, {a[0]}));
}

TEST(CalendarValidationMessage, OneTextPerError)
{
    const S s;
    EXPECT_EQ(calendarEntryValidationMessage(s, std::nullopt), std::nullopt);
    EXPECT_EQ(calendarEntryValidationMessage(s, CalendarEntryValidationError::titleRequired), s.calendarTitleRequired());
    EXPECT_EQ(calendarEntryValidationMessage(s, CalendarEntryValidationError::startTimeRequired),
              s.calendarStartTimeRequired());
    EXPECT_EQ(calendarEntryValidationMessage(s, CalendarEntryValidationError::invalidRange), s.calendarInvalidRange());
}

TEST(ProtocolAgreement, BuildsAndRewritesAgreementLinks)
{
    EXPECT_EQ(buildProtocolAgreementUrl("share.vexo.cn", ProtocolAgreementSlug::privacy, "zh-CN"),
              QStringLiteral("https://share.vexo.cn/share/agreement/privacy?environment=domestic&lang=zh-CN"));
    const struct
    {
        // A missing link gives an empty string, while a blank one comes back untrimmed. A rewrite
        // keeps parameters that are already there: lang=en-US survives a zh-CN request and just
        // environment is appended. Links that are not rewritten gain no parameters.
        const char *name;
        std::optional<QString> link;
        QString expected;
    } cases[] = {
        {"none", std::nullopt, ""},
        {"blank", QStringLiteral("  "), "  "},
        {"other environment keeps its lang", QStringLiteral("https://dev-share.vexo.cn/share/agreement/user?lang=en-US"),
         "https://share.vexo.cn/share/agreement/user?lang=en-US&environment=domestic"},
        {"public domain, older path", QStringLiteral("https://WWW.VEXO.CN/pa/agreement/record"),
         "https://share.vexo.cn/pa/agreement/record?environment=domestic&lang=zh-CN"},
        {"unrelated site", QStringLiteral("https://example.com/share/agreement/user"),
         "https://example.com/share/agreement/user"},
        {"share host, other path", QStringLiteral("https://pre-share.vexo.cn/meeting/1"),
         "https://pre-share.vexo.cn/meeting/1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(resolveProtocolAgreementHref(c.link, "share.vexo.cn", "zh-CN", settings()), c.expected) << c.name;
}

TEST(ExternalUrl, RefusesEverythingButTheWeb)
{
    int launches = 0;
    // The comma expression counts the call and then reports success, so a false result below has
    // to come from the scheme check and not from the launcher.
    const ExternalUrlLauncher launcher = [&](const QUrl &) { return ++launches, true; };
    const char *refused[] = {"file:///etc/passwd", "javascript:alert(1)", "revidarozu://google-login",
                             "zezovirivaze://calendar", "vexo.cn", "", "mailto:a@b.c"};
    for (const char *text : refused)
        EXPECT_FALSE(openExternalUrl(launcher, QString::fromLatin1(text))) << text;
    EXPECT_EQ(launches, 0);
    // Mail is refused under the default kind and needs WebOrMail. The count ends at 2: one for
    // this link, one for the https link.
    EXPECT_TRUE(openExternalUrl(launcher, QStringLiteral("mailto:a@b.c"), ExternalUrlKind::WebOrMail));
    EXPECT_TRUE(openExternalUrl(launcher, QStringLiteral("https://vexo.cn")));
    EXPECT_EQ(launches, 2);
}
