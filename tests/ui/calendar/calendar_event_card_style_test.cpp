/*
 * Checks how CalendarEventCardStyle::resolve turns a schedule's answer text, status number and
 * conflict flag, together with the flags for current and past, into colours, opacity, a label, a
 * spoken status, a strike and stripes. The schedules differ in those three fields alone, and the
 * results are compared with the palette of a real test window. The first two tests hand resolve
 * the colours and texts directly; the last uses the overload that takes a widget and finds both
 * through it.
 */
#include "widgets/calendar/calendar_event_card_style.h"

#include "tests/ui/calendar/calendar_view_fixture.h"

#include <gtest/gtest.h>

using namespace vexo;
using vexo::test::at;
using vexo::test::CalendarViewWindow;

namespace {

// Id, title and the slot from 9 to 10 stay fixed, so two results can differ only through these
// arguments. A missing answer (nullopt) and a blank one are separate inputs that must end in the
// same look.
CalendarSchedule meeting(std::optional<QString> rsvp, qint64 status = 0, bool conflict = false)
{
    CalendarSchedule s = test::schedule(QStringLiteral("m"), at(9), at(10), QStringLiteral("Review"));
    s.rsvpStatus = std::move(rsvp);
    s.status = status;
    s.hasConflict = conflict;
    return s;
}

} // namespace

TEST(CalendarEventCardStyle, ColoursLabelsAndStrikesByStatus)
{
    CalendarViewWindow window;
    const VexoColors &c = window.colors();
    const S texts = windowTexts(window.root());
    struct Case
    {
        const char *name;
        CalendarSchedule schedule;
        VexoColor background;
        VexoColor text;
        // Without an answer the label is nullopt while the spoken status is an empty string, so
        // the table holds both forms.
        std::optional<QString> label;
        QString spoken;
        bool struck;
        bool stripes;
    };
    // The rows pin which input wins. Status 3 gives the cancelled look, whereas status 2 on an
    // accepted schedule keeps the accepted colours and label and adds just the strike. A conflict
    // changes nothing by itself: the declined row stays declined, and the unanswered one takes the
    // accepted colours without a label.
    const Case cases[] = {
        {"declined", meeting(QStringLiteral("declined")), c.backgroundSubtle, c.textDisabled, "已拒绝", "已拒绝", false, false},
        {"conflict answered declined looks declined", meeting(QStringLiteral("declined"), 0, true), c.backgroundSubtle,
         c.textDisabled, "已拒绝", "已拒绝", false, false},
        {"conflict without answer looks accepted, unlabelled", meeting(std::nullopt, 0, true), c.actionAccentSoft,
         c.textPrimary, std::nullopt, "", false, false},
        {"accepted with an answer text", meeting(QStringLiteral("accepted")), c.actionAccentSoft, c.textPrimary, "已应答",
         "已应答", false, false},
        {"no answer text: no label, no spoken status", meeting(std::nullopt), c.actionAccentSoft, c.textPrimary,
         std::nullopt, "", false, false},
        {"a blank answer text counts as none", meeting(QStringLiteral("   ")), c.actionAccentSoft, c.textPrimary,
         std::nullopt, "", false, false},
        {"unanswered", meeting(QStringLiteral("needs_action")), c.backgroundSurface, c.actionAccent, "未应答", "未应答",
         false, true},
        {"cancelled", meeting(std::nullopt, 3), c.backgroundSubtle, c.textDisabled, "已取消", "已取消", true, false},
        {"status 2 strikes the title", meeting(QStringLiteral("accepted"), 2), c.actionAccentSoft, c.textPrimary,
         "已应答", "已应答", true, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const auto style = CalendarEventCardStyle::resolve(c, texts, false, false, k.schedule);
        EXPECT_EQ(style.backgroundColor(), k.background);
        EXPECT_EQ(style.textColor(), k.text);
        // The secondary text is the row's own text colour at 0.72 alpha, so it needs no column.
        // Border and opacity are the same for each row because neither the current nor the past
        // flag is set here.
        EXPECT_EQ(style.secondaryTextColor(), k.text.withAlpha(0.72));
        EXPECT_EQ(style.borderColor(), c.borderDefault);
        EXPECT_EQ(style.statusLabel(), k.label);
        EXPECT_EQ(style.spokenStatus(), k.spoken);
        EXPECT_EQ(style.struckThrough(), k.struck);
        EXPECT_EQ(style.unanswered(), k.stripes);
        EXPECT_EQ(style.opacity(), 1.0);
    }
}

TEST(CalendarEventCardStyle, CurrentAndPast)
{
    CalendarViewWindow window;
    const VexoColors &c = window.colors();
    const S texts = windowTexts(window.root());

    // Cancelled and happening now: the current look, struck, labelled.
    const auto now = CalendarEventCardStyle::resolve(c, texts, true, false, meeting(std::nullopt, 3));
    // The accent colours replace the subtle background and disabled text that status 3 gives in
    // the table above, and the secondary alpha is 0.85 instead of 0.72.
    EXPECT_EQ(now.backgroundColor(), c.actionAccent);
    EXPECT_EQ(now.textColor(), c.textInverse);
    EXPECT_EQ(now.secondaryTextColor(), c.textInverse.withAlpha(0.85));
    EXPECT_EQ(now.borderColor(), c.actionAccent);
    EXPECT_TRUE(now.struckThrough());
    EXPECT_EQ(now.statusLabel(), QStringLiteral("已取消"));

    // Current unanswered loses its stripes; past unanswered keeps them at half opacity.
    EXPECT_FALSE(CalendarEventCardStyle::resolve(c, texts, true, false, meeting(QStringLiteral("pending"))).unanswered());
    const auto past = CalendarEventCardStyle::resolve(c, texts, false, true, meeting(QStringLiteral("pending")));
    EXPECT_TRUE(past.unanswered());
    EXPECT_EQ(past.opacity(), 0.5);
    // With both flags set the current one wins: opacity is 1.0, not the 0.5 that past alone gives.
    EXPECT_EQ(CalendarEventCardStyle::resolve(c, texts, true, true, meeting(std::nullopt)).opacity(), 1.0);
}

TEST(CalendarEventCardStyle, SemanticLabelAndWindowTexts)
{
    CalendarViewWindow chinese;
    const auto declined = CalendarEventCardStyle::resolve(chinese.root(), false, false, meeting(QStringLiteral("declined")));
    // A full-width comma joins title and spoken status. Without a status the bare title comes
    // back, with no comma left hanging.
    EXPECT_EQ(declined.semanticLabel(QStringLiteral("Review")), QString::fromUtf8("Review，已拒绝"));
    EXPECT_EQ(CalendarEventCardStyle::resolve(chinese.root(), false, false, meeting(std::nullopt))
                  .semanticLabel(QStringLiteral("Review")),
              "Review");

    // The label comes from the window's own catalogue and its colours from the window's theme.
    CalendarViewWindow arabic(QStringLiteral("ar_AE"), VexoBrightness::dark);
    const auto style = CalendarEventCardStyle::resolve(arabic.root(), false, false, meeting(QStringLiteral("declined")));
    // The Chinese window is still open here, so a text or palette shared between windows would
    // show up in the comparisons that follow.
    EXPECT_EQ(style.statusLabel(), windowTexts(arabic.root()).calendarEventDeclined());
    EXPECT_NE(style.statusLabel(), QStringLiteral("已拒绝"));
    EXPECT_EQ(style.backgroundColor(), arabic.colors().backgroundSubtle);
    EXPECT_NE(arabic.colors().backgroundSubtle, chinese.colors().backgroundSubtle);
}
