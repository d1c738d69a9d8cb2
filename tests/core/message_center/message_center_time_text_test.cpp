#include "generated/l10n.h"
#include "i18n/app_localization_delegate.h"
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"
#include "services/message_center/message_center_time_text.h"
#include "tests/support/test_catalogue.h"

#include <gtest/gtest.h>

using namespace vexo;

namespace {

QDateTime localAt(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

} // namespace

TEST(MessageCenterTimeText, PanelAndPageTimesByAge)
{
    const S s;
    const QDateTime now = localAt("2026-03-10T12:00:00");
    struct Case
    {
        const char *created;
        QString panel;
        QString page;
        MessageCenterDayGroup group;
    };
    const Case cases[] = {
        {"2026-03-10T11:59:30", s.shellJustNow(), "11:59", MessageCenterDayGroup::today},
        {"2026-03-10T12:00:20", s.shellJustNow(), "12:00", MessageCenterDayGroup::today}, // clock skew
        {"2026-03-10T11:15:00", s.shellMinutesAgo(45), "11:15", MessageCenterDayGroup::today},
        {"2026-03-10T08:05:00", s.shellTodayTime("08:05"), "08:05", MessageCenterDayGroup::today},
        {"2026-03-09T23:50:00", s.shellYesterdayTime("23:50"), "23:50", MessageCenterDayGroup::yesterday},
        {"2026-03-01T09:00:00", "3月1日", "3月1日", MessageCenterDayGroup::earlier},
        {"2025-12-31T09:00:00", "2025年12月31日", "2025年12月31日", MessageCenterDayGroup::earlier},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.created);
        const auto created = std::optional<QDateTime>(localAt(c.created));
        EXPECT_EQ(notificationPanelTimeText(s, QStringLiteral("zh_CN"), created, now), c.panel);
        EXPECT_EQ(messageCenterTimeText(s, QStringLiteral("zh_CN"), created, now), c.page);
        EXPECT_EQ(messageCenterDayGroup(created, now), c.group);
    }
    // A time that does not read shows nothing and counts as earlier.
    EXPECT_TRUE(notificationPanelTimeText(s, QStringLiteral("zh_CN"), std::nullopt, now).isEmpty());
    EXPECT_TRUE(messageCenterTimeText(s, QStringLiteral("zh_CN"), std::nullopt, now).isEmpty());
    EXPECT_EQ(messageCenterDayGroup(std::nullopt, now), MessageCenterDayGroup::earlier);
}

// The panel and the page write a day the same way, in the form the window's catalogue gives.
TEST(MessageCenterTimeText, PanelAndPageShareTheCataloguesDateForm)
{
    const TestCatalogue english(QStringLiteral("en_US"),
                                {{MessageKey::messageCenterMonthDay, QStringLiteral("{0}/{1}")},
                                 {MessageKey::messageCenterYearMonthDay, QStringLiteral("{1}/{2}/{0}")}});
    MessageFacility messages;
    english.registerIn(messages);
    messages.setCurrentLocaleName(QStringLiteral("en_US"));
    const S s = S::of(messages);
    // Local wall-clock times on both sides: the day is the same in every zone the tests run in.
    const QDateTime now = localAt("2026-12-20T10:00:00");
    const struct
    {
        const char *created;
        const char *text;
    } cases[] = {{"2026-12-13T09:30:00", "12/13"}, {"2026-01-02T23:59:00", "1/2"}, {"2025-12-31T00:01:00", "12/31/2025"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.created);
        const auto created = std::optional<QDateTime>(localAt(c.created));
        EXPECT_EQ(notificationPanelTimeText(s, QStringLiteral("en_US"), created, now), QString::fromLatin1(c.text));
        EXPECT_EQ(messageCenterTimeText(s, QStringLiteral("en_US"), created, now), QString::fromLatin1(c.text));
    }
}

// The app's own catalogues: Chinese keeps its month and day words; Arabic reads the day and the
// month's name (with the year when it is not this year's), in Latin digits, never the numbers with
// the words for "month" and "day" glued after them.
TEST(MessageCenterTimeText, ArabicDatesReadAsAnArabicReaderWritesThem)
{
    MessageFacility messages;
    const QDateTime now = localAt("2026-12-20T10:00:00");
    const struct
    {
        const char *language;
        const char *country;
        const char *created;
        QString text;
    } cases[] = {
        {"zh", "CN", "2026-12-18T09:30:00", QStringLiteral("12月18日")},
        {"zh", "CN", "2025-03-07T09:30:00", QStringLiteral("2025年3月7日")},
        {"ar", "AE", "2026-12-18T09:30:00", QStringLiteral("18 ديسمبر")},
        {"ar", "AE", "2025-03-07T09:30:00", QStringLiteral("7 مارس 2025")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.created);
        const S s = AppLocalizationDelegate().load(
            messages, InterfaceLocale::fromSubtags(QString::fromLatin1(c.language), QString::fromLatin1(c.country)));
        const QString locale = messages.currentLocaleName();
        const auto created = std::optional<QDateTime>(localAt(c.created));
        EXPECT_EQ(messageCenterTimeText(s, locale, created, now), c.text);
        EXPECT_EQ(notificationPanelTimeText(s, locale, created, now), c.text);
        EXPECT_FALSE(messageCenterTimeText(s, locale, created, now).contains(QStringLiteral("يوم")));
    }
}
