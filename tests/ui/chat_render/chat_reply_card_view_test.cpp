/*
 * Feeds JSON card blocks to createChatReplyCard and checks the widget that comes back by its type,
 * object name, label texts, button state and geometry. Most tests run on one fixture, which holds
 * a themed root widget and the options handed to the factory; a test changes those options first
 * and then builds its card. Schedule tests also plug in a coroutine that counts confirmations and
 * gives a fixed answer. One test constructs weather gauges and charts directly to read their
 * computed angles and points, and the last one sets up its own window because it needs a chosen
 * language.
 */
#include "generated/l10n.h"
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/chat/cards/chat_podcast_list_card.h"
#include "widgets/chat/cards/chat_reply_card.h"
#include "widgets/chat/cards/weather_aqi_gauge.h"
#include "widgets/chat/cards/weather_card_parts.h"
#include "widgets/chat/cards/weather_rain_chart.h"
#include "widgets/chat/cards/weather_temperature_bar.h"
#include "widgets/chat/cards/weather_wind_dial.h"

#include <QCborArray>
#include <QLabel>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

class ChatReplyCardFixture : public ::testing::Test
{
protected:
    // Members are initialised before this body runs, so root and options already exist here. The
    // theme scope is attached before a test can build a card under root.
    ChatReplyCardFixture()
    {
        new VexoThemeScope(&root, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        // The .invalid ending is reserved and never resolves, so an image address built from these
        // bases cannot reach a real server. The first base is the one the overview background is
        // expected to start with.
        options.weatherAssets = {QStringLiteral("https://design.invalid"), QStringLiteral("https://static.invalid")};
    }

    // Passes options as they stand at the moment of the call, so a test has to set the callback or
    // the active flag before calling this. The result may be null, and callers compare it or its
    // cast with nullptr before using it.
    QWidget *card(const QString &json, std::optional<QCborMap> extra = std::nullopt)
    {
        ChatContentBlock block;
        block.subType = QStringLiteral("card");
        block.text = json;
        block.extra = std::move(extra);
        return createChatReplyCard(block, &root, options);
    }

    // findChildren searches all levels below the widget but leaves out the widget itself, so a
    // card that is itself a QLabel would not have its own text in the list.
    static QStringList labelTexts(const QWidget *widget)
    {
        QStringList texts;
        for (const QLabel *label : widget->findChildren<QLabel *>())
            texts.append(label->text());
        return texts;
    }

    QWidget root;
    ChatReplyCardOptions options;
};

TEST_F(ChatReplyCardFixture, TextThatIsNoCardObjectGivesNoCard)
{
    // The first text is not JSON at all; the second is valid JSON, but an array where an object is
    // needed. Both must end in null rather than in a generic card.
    EXPECT_EQ(card(QStringLiteral("plain words")), nullptr);
    EXPECT_EQ(card(QStringLiteral("[1]")), nullptr);
}

TEST_F(ChatReplyCardFixture, PointsLine)
{
    // Covers how the two parts are joined: a blank or missing text falls back to the default
    // wording, and an empty amount leaves no trailing space. Text of two spaces with amount 3
    // gives the default wording, one space and 3. Data that is a number instead of an object
    // behaves like empty data.
    const struct
    {
        const char *json;
        const char *line;
    } cases[] = {
        {R"({"name":"PointsConsumptionCard","data":{"text":"共消耗","amount":"3 积分"}})", "共消耗 3 积分"},
        {R"({"name":"PointsConsumptionCard","data":{"text":"  ","amount":"3"}})", "本次任务消耗： 3"},
        {R"({"name":"PointsConsumptionCard","data":{"text":"","amount":""}})", "本次任务消耗："},
        {R"({"name":"PointsConsumptionCard","data":5})", "本次任务消耗："},
    };
    for (const auto &c : cases) {
        QWidget *widget = card(QString::fromUtf8(c.json));
        auto *line = qobject_cast<QLabel *>(widget);
        ASSERT_NE(line, nullptr) << c.json;
        EXPECT_EQ(line->objectName(), QStringLiteral("chat-points-consumption-card"));
        EXPECT_EQ(line->text(), QString::fromUtf8(c.line)) << c.json;
    }
}

// Each episode row is as tall as its 42 px cover or the title and meta line beside it, whichever is
// taller, however wide the card is laid out and whether it is laid out at its own height or given
// more; the rows stand the same small gap apart.
TEST_F(ChatReplyCardFixture, PodcastRowsAreAsTallAsTheirCover)
{
    // The three episodes differ on purpose: one has a title too long for the narrow width plus
    // artist and duration, one has only a duration, and one has neither, so the text column beside
    // the cover varies in content.
    auto *podcasts = qobject_cast<ChatPodcastListCard *>(card(QStringLiteral(
        R"({"name":"PodcastRecommendationList","data":{"list":[)"
        R"({"songId":"a","songName":"第一期 一个很长很长的标题，长得一行放不下也不会换行的那种","artistName":"Vexo 电台","duration":95},)"
        R"({"songId":"b","songName":"第二期","duration":150},{"songId":"c","songName":"第三期"}]}})")));
    ASSERT_NE(podcasts, nullptr);
    root.show();
    for (const int width : {360, 720}) {
        SCOPED_TRACE(width);
        podcasts->setFixedWidth(width);
        for (const bool stretched : {false, true}) {
            SCOPED_TRACE(stretched ? "given more height" : "at its own height");
            // heightForWidth returns -1 when the layout does not tie its height to its width, and
            // the size hint is then the natural height.
            const int natural = podcasts->heightForWidth(width) > 0 ? podcasts->heightForWidth(width) : podcasts->sizeHint().height();
            podcasts->resize(width, stretched ? natural + 200 : natural);
            // No event loop runs between the resize and the reads below, so pending layout work is
            // carried out here; otherwise the rows could still report old geometry.
            podcasts->layout()->activate();
            QList<QWidget *> rows;
            for (const char *id : {"a", "b", "c"})
                rows.append(podcasts->findChild<QWidget *>(QStringLiteral("chat-podcast-item-") + QLatin1String(id)));
            for (QWidget *row : rows) {
                ASSERT_NE(row, nullptr);
                // Item 1 of the row's layout is the widget with the texts, next to the cover.
                // Inserting another item before it would make this measure the wrong widget.
                const QWidget *texts = row->layout()->itemAt(1)->widget();
                EXPECT_EQ(row->height(), std::max(42, texts->sizeHint().height())) << row->objectName().toStdString();
                // A second bound on top of the formula above: a text column that grew past 48 px
                // would satisfy the max() but still fail here.
                EXPECT_LE(row->height(), 48) << row->objectName().toStdString();
            }
            // QRect::bottom() is top + height - 1, hence the extra 1. A row at top 0 with height
            // 42 has bottom 41; if the next starts at 50, the gap is 50 - 41 - 1 = 8.
            const int gap = rows[1]->geometry().top() - rows[0]->geometry().bottom() - 1;
            EXPECT_LE(gap, 12) << "wide gaps between the rows";
            EXPECT_EQ(rows[2]->geometry().top() - rows[1]->geometry().bottom() - 1, gap);
        }
    }
}

// Of nine entries, numbers 1 and 5 have no songId, which leaves seven usable ones. Five are
// expected, so entries without an id must be dropped before the list is cut: cutting first would
// keep 0 to 4 and then lose number 1, leaving four.
TEST_F(ChatReplyCardFixture, PodcastListShowsFiveEpisodesAndTheButton)
{
    QString list;
    for (int i = 0; i < 9; ++i) {
        if (i)
            list += u',';
        // The arg() call belongs to the second literal only, and it replaces both places marked %1
        // with the same index.
        list += i % 4 == 1 ? QStringLiteral(R"({"songName":"x"})")
                           : QStringLiteral(R"({"songId":"id%1","songName":"第%1期","duration":90})").arg(i);
    }
    auto *podcasts = qobject_cast<ChatPodcastListCard *>(
        card(QStringLiteral(R"({"name":"PodcastRecommendationList","data":{"list":[%1]}})").arg(list)));
    ASSERT_NE(podcasts, nullptr);
    EXPECT_EQ(podcasts->items().size(), 5);
    EXPECT_NE(podcasts->findChild<VexoButton *>(QStringLiteral("chat-podcast-add-to-playlist")), nullptr);
    // A duration of 90 is one and a half minutes and is shown rounded up, as 2m.
    EXPECT_TRUE(labelTexts(podcasts).contains(QStringLiteral("2m")));

    // A list with no usable entry still gives a podcast card, not null, but one without items and
    // without the playlist button.
    podcasts = qobject_cast<ChatPodcastListCard *>(
        card(QStringLiteral(R"({"name":"PodcastRecommendationList","data":{"list":[{"songName":"a"}]}})")));
    ASSERT_NE(podcasts, nullptr);
    EXPECT_TRUE(podcasts->items().isEmpty());
    EXPECT_EQ(podcasts->findChild<VexoButton *>(QStringLiteral("chat-podcast-add-to-playlist")), nullptr);
}

TEST_F(ChatReplyCardFixture, GenericCardShowsNameAndFirstThreeEntries)
{
    // A weather name alone is not enough for a weather card: with empty data the generic card
    // takes over, and its single label is the name.
    QWidget *generic = card(QStringLiteral(R"({"name":"WeatherRain","data":{}})"));
    ASSERT_NE(generic, nullptr);
    EXPECT_EQ(generic->objectName(), QStringLiteral("chat-generic-card"));
    EXPECT_EQ(labelTexts(generic), QStringList{QStringLiteral("WeatherRain")});

    generic = card(QStringLiteral(
        R"({"name":"WeatherAirQuality","data":{"airQuality":"","airQualityText":"","name":"京","x":1,"y":2}})"));
    ASSERT_NE(generic, nullptr);
    EXPECT_EQ(generic->objectName(), QStringLiteral("chat-generic-card"));
    // The list's contains() compares whole strings, so a match on "name: " means the key has a
    // label of its own, apart from the value. airQuality, airQualityText and name fill the three
    // places; x would be the fourth and is left out.
    const QStringList texts = labelTexts(generic);
    EXPECT_TRUE(texts.contains(QStringLiteral("airQuality: ")));
    EXPECT_TRUE(texts.contains(QStringLiteral("name: ")));
    EXPECT_FALSE(texts.contains(QStringLiteral("x: ")));
}

// Builds a confirmation callback that counts the call and then answers at once. The counter is
// held by pointer, so it has to outlive any confirmation that can still run. The coroutine has no
// co_await, so it never suspends between counting and answering.
ChatScheduleConfirm scheduleAnswering(bool answer, int *calls)
{
    return [answer, calls](ChatScheduleCardItem) -> QCoro::Task<bool> {
        ++*calls;
        co_return answer;
    };
}

TEST_F(ChatReplyCardFixture, ScheduleCardSettledRowsAndConfirmation)
{
    int calls = 0;
    options.onConfirmScheduleCard = scheduleAnswering(true, &calls);
    options.scheduleCardsActive = true;
    const QString rows = QStringLiteral(
        R"({"scheduleId":"s1","scheduleRuleId":"r1","title":"周会"},{"scheduleId":"s2","scheduleRuleId":"r2","title":"评审"})");

    // Status 2 marks the whole list as done: all three rows show the added label on a disabled
    // button, even the third, which has no ids.
    auto *created = qobject_cast<ChatScheduleCard *>(card(
        QStringLiteral(R"({"name":"FocusCard","data":{"status":2,"scheduleList":[%1,{"title":"三"}]}})").arg(rows)));
    ASSERT_NE(created, nullptr);
    for (int row = 0; row < 3; ++row) {
        ASSERT_NE(created->actionButton(row), nullptr);
        EXPECT_EQ(created->actionButton(row)->label(), QStringLiteral("已添加日程"));
        EXPECT_FALSE(created->actionButton(row)->isEnabled());
    }

    // Status 7 by itself leaves rows open for deletion; a row is settled when its scheduleRuleId
    // is in selectIdList. Here r2 settles row 1 and leaves row 0 waiting, so one card shows both
    // labels.
    QCborMap extra;
    extra.insert(QStringLiteral("selectIdList"), QCborArray{QStringLiteral("r2")});
    auto *deleting = qobject_cast<ChatScheduleCard *>(
        card(QStringLiteral(R"({"name":"FocusCard","data":{"status":7,"scheduleList":[%1]}})").arg(rows), extra));
    ASSERT_NE(deleting, nullptr);
    EXPECT_FALSE(deleting->isRowSettled(0));
    EXPECT_TRUE(deleting->isRowSettled(1));
    EXPECT_EQ(deleting->actionButton(0)->label(), QStringLiteral("确认删除"));
    EXPECT_EQ(deleting->actionButton(1)->label(), QStringLiteral("已删除日程"));
    const auto titles = deleting->findChildren<QLabel *>(QStringLiteral("chat-schedule-card-title"));
    // The size is asserted before indexing, and the checks below rely on the titles being found in
    // row order: only the deleted row's title is struck out.
    ASSERT_EQ(titles.size(), 2);
    EXPECT_FALSE(titles[0]->font().strikeOut());
    EXPECT_TRUE(titles[1]->font().strikeOut());

    // The extra map's status (6, as text) wins over the data's 2.
    QCborMap pending;
    pending.insert(QStringLiteral("status"), QStringLiteral("6"));
    auto *single = qobject_cast<ChatScheduleCard *>(card(
        QStringLiteral(R"({"name":"ScheduleCreateCard","data":{"status":2,"scheduleList":[{"scheduleId":"a","scheduleRuleId":"b","title":"t"}]}})"),
        pending));
    ASSERT_NE(single, nullptr);
    ASSERT_NE(single->actionButton(0), nullptr);
    EXPECT_EQ(single->actionButton(0)->label(), QStringLiteral("确认修改"));
    EXPECT_TRUE(single->actionButton(0)->isEnabled());
    single->confirmRow(0);
    // Lets any queued part of the confirmation finish before the results are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(single->isRowSettled(0));
    EXPECT_EQ(single->actionButton(0)->label(), QStringLiteral("已更新日程"));
    EXPECT_NE(single->findChild<QWidget *>(QStringLiteral("chat-schedule-card-check")), nullptr);
    // Confirming a settled row must do nothing. The counter stays at 1, so the callback was not
    // asked a second time.
    single->confirmRow(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
}

TEST_F(ChatReplyCardFixture, ScheduleCardRefusalsAndInactiveCards)
{
    int calls = 0;
    options.onConfirmScheduleCard = scheduleAnswering(false, &calls);
    options.scheduleCardsActive = true;
    const QString json = QStringLiteral(
        R"({"name":"FocusCard","data":{"status":1,"scheduleList":[{"scheduleId":"a","scheduleRuleId":"b","title":"t"}]}})");
    auto *refused = qobject_cast<ChatScheduleCard *>(card(json));
    ASSERT_NE(refused, nullptr);
    refused->confirmRow(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    // A false answer puts the row back as it was: unsettled, its button enabled and nothing busy,
    // so the user can try again.
    EXPECT_FALSE(refused->isRowSettled(0));
    EXPECT_TRUE(refused->actionButton(0)->isEnabled());
    EXPECT_FALSE(refused->busyRow());

    // An inactive card keeps its button but disables it, and calling confirmRow directly must not
    // get round that: the counter stays at the 1 left by the refused card.
    options.scheduleCardsActive = false;
    auto *inactive = qobject_cast<ChatScheduleCard *>(card(json));
    ASSERT_NE(inactive, nullptr);
    EXPECT_FALSE(inactive->actionButton(0)->isEnabled());
    inactive->confirmRow(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);

    // Made active again so that the missing buttons below cannot come from the inactive state.
    // Status 5 only lists schedules, so its rows have no action button at all.
    options.scheduleCardsActive = true;
    auto *query = qobject_cast<ChatScheduleCard *>(card(QStringLiteral(
        R"({"name":"FocusCard","data":{"status":5,"scheduleList":[{"title":"a"},{"title":"b"}]}})")));
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->actionButton(0), nullptr);
    EXPECT_EQ(query->actionButton(1), nullptr);
}

TEST_F(ChatReplyCardFixture, WeatherCardsByRecordAndFallback)
{
    // Pairs of cases differ in one field to show what decides the choice: the daily card needs
    // currentTemp and the advice card needs suggestion, otherwise their fallback cards appear. An
    // empty name lets type choose the card, and wind without data ends in the generic card.
    const struct
    {
        const char *json;
        const char *key;
    } cases[] = {
        {R"({"name":"WeatherOverview","data":{"name":"北京","icon":"d07","currentTemp":"26°C"}})", "weather-overview-card"},
        {R"({"name":"WeatherDailyFallback","data":{"name":"北京","currentTemp":"20"}})", "weather-daily-card"},
        {R"({"name":"WeatherDailyFallback","data":{"name":"北京"}})", "weather-daily-fallback-card"},
        {R"({"name":"WeatherInfoMultiDay","data":{"name":""}})", "weather-multi-day-card"},
        {R"({"name":"WeatherBehaviorAdvice","data":{"name":"a","suggestion":"b"}})", "weather-advice-card"},
        {R"({"name":"WeatherBehaviorAdvice","data":{"name":"a"}})", "weather-advice-fallback-card"},
        {R"({"name":"WeatherAirQuality","data":{"airQuality":"75"}})", "weather-air-quality-card"},
        {R"({"name":"","type":"WeatherRain","data":{"percent":"30"}})", "weather-rain-card"},
        {R"({"name":"WeatherWind","data":{"wind":"北风","windLevel":"3级"}})", "weather-wind-card"},
        {R"({"name":"WeatherWind","data":{}})", "chat-generic-card"},
    };
    for (const auto &c : cases) {
        QWidget *widget = card(QString::fromUtf8(c.json));
        ASSERT_NE(widget, nullptr) << c.json;
        EXPECT_EQ(widget->objectName(), QString::fromLatin1(c.key)) << c.json;
    }

    auto *overview = qobject_cast<WeatherCardShell *>(
        card(QStringLiteral(R"({"name":"WeatherOverview","data":{"name":"北京","icon":"d07","currentTemp":"26°C"}})")));
    ASSERT_NE(overview, nullptr);
    // The icon code d07 selects the rain background, joined to the first of the two asset bases.
    EXPECT_EQ(overview->backgroundUrl(), QStringLiteral("https://design.invalid/weather/weather-bg-rain.png"));
    auto *hero = overview->findChild<QLabel *>(QStringLiteral("weather-hero-number"));
    ASSERT_NE(hero, nullptr);
    // The degree sign is taken out of the number's text while the unit letter stays: 26°C becomes
    // 26C.
    EXPECT_EQ(hero->text(), QStringLiteral("26C"));

    // One empty value is enough for the multi-day card, whereas an air quality record with only
    // empty readings falls back to the generic card.
    QWidget *empty = card(QStringLiteral(R"({"name":"WeatherInfoMultiDay","data":{"dressingTip":""}})"));
    EXPECT_EQ(empty->objectName(), QStringLiteral("weather-multi-day-card"));
}

TEST_F(ChatReplyCardFixture, WeatherFigures)
{
    WeatherAirQualityData air;
    air.airQuality = QStringLiteral("75");
    // The gauge is a temporary with root as its parent. It is destroyed at the end of the
    // statement and removes itself from root, so root does not delete it again. The same holds for
    // the dials below.
    EXPECT_EQ(WeatherAqiGauge(air, &root).pointerRotation(), std::optional<double>(-75));
    air.airQuality = QStringLiteral("良");
    // A word instead of a number gives no rotation at all, rather than a pointer at zero.
    EXPECT_FALSE(WeatherAqiGauge(air, &root).pointerRotation());

    WeatherWindData wind;
    wind.wind = QStringLiteral("北风");
    // A north wind turns the arrow by half a circle, the way the air moves rather than where it
    // comes from. The whirlwind below names no direction and so has no angle.
    EXPECT_EQ(WeatherWindDial(wind, options.weatherAssets, &root).arrowAngle(), std::optional<int>(180));
    wind.wind = QStringLiteral("旋风");
    EXPECT_FALSE(WeatherWindDial(wind, options.weatherAssets, &root).arrowAngle());

    // Highlighting goes by matching labels: 9时 is the second point, index 1, while 20时 is not on
    // the axis and is ignored.
    const WeatherRainChart chart({QStringLiteral("8时"), QStringLiteral("9时")}, {10, 20},
                                 {QStringLiteral("9时"), QStringLiteral("20时")}, 8, 4, &root);
    EXPECT_EQ(chart.highlightedPoints(), QList<int>{1});

    // The bars share one scale from the lowest to the highest temperature of all days, here -3 to
    // 9, a span of 12. Day one covers (-3 + 3) / 12 = 0 to (3 + 3) / 12 = 0.5, and day two starts
    // at 0.5. Day three has no readable numbers: it keeps its bar but has no segment and does not
    // disturb the scale.
    QWidget *multi = card(QStringLiteral(
        R"({"name":"WeatherInfoMultiDay","data":{"name":"京","forecast":[{"day":"一","lowTemp":"-3°","highTemp":"3°"},{"day":"二","lowTemp":"3°","highTemp":"9°"},{"day":"三","lowTemp":"晴","highTemp":"x"}]}})"));
    ASSERT_NE(multi, nullptr);
    const auto bars = multi->findChildren<WeatherTemperatureBar *>();
    ASSERT_EQ(bars.size(), 3);
    ASSERT_TRUE(bars[0]->segment());
    EXPECT_DOUBLE_EQ(bars[0]->segment()->first, 0);
    EXPECT_DOUBLE_EQ(bars[0]->segment()->second, 0.5);
    EXPECT_DOUBLE_EQ(bars[1]->segment()->first, 0.5);
    EXPECT_FALSE(bars[2]->segment());
}


// A schedule card's day word and clock times follow the language of its window, like the time
// labels above the messages: a window in English on a machine set to Egyptian Arabic reads
// "Tomorrow 10:00 - 11:00" in Latin digits. The card took the process locale, so an Arabic
// window on an English machine, or this one, mixed two digit systems on one screen.
TEST(ChatScheduleCardLocale, TheTimeFollowsTheWindowsLanguageNotTheProcessLocale)
{
    // Declared before the window so that it is destroyed after it, since the window's text scope
    // is built on this facility.
    MessageFacility facility;
    S::load(facility, InterfaceLocale::fromSubtags(QStringLiteral("en"), QStringLiteral("US")));
    QWidget window;
    new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
    new WindowTextsScope(&window, facility);
    window.setLocale(QLocale(QLocale::Arabic, QLocale::Egypt)); // what the machine's settings give

    // A time on the next calendar day makes the card use its day word, and the whole hour gives a
    // predictable clock text. The end is 3600 seconds later, 11:00.
    const QDateTime start(QDate::currentDate().addDays(1), QTime(10, 0));
    // Plain %1 and %2 markers format the numbers without locale rules, so the JSON keeps Latin
    // digits whatever the process locale is.
    const QString json = QStringLiteral(R"({"name":"ScheduleCreateCard","data":{"status":1,"scheduleList":[)"
                                        R"({"scheduleId":"a","scheduleRuleId":"b","title":"Review","startTime":%1,"endTime":%2}]}})")
                             .arg(start.toMSecsSinceEpoch())
                             .arg(start.addSecs(3600).toMSecsSinceEpoch());
    ChatContentBlock block;
    block.subType = QStringLiteral("card");
    block.text = json;
    // Default options are enough, because only the time label is read and no row is confirmed.
    QWidget *card = createChatReplyCard(block, &window, ChatReplyCardOptions{});
    ASSERT_NE(qobject_cast<ChatScheduleCard *>(card), nullptr);
    auto *time = card->findChild<QLabel *>(QStringLiteral("chat-schedule-card-time"));
    ASSERT_NE(time, nullptr);
    // The day word is taken from the same facility, so a changed translation does not break the
    // test, while the digits and the dash are fixed text. Digits formatted by the window's Arabic
    // locale would not match.
    EXPECT_EQ(time->text(), S::of(facility).chatScheduleTomorrow() + QStringLiteral(" 10:00 - 11:00"));
}

} // namespace
