/*
 * Builds the meeting detail page's insight and knowledge tabs, header, shared buttons and
 * translation language picker in a real window and reads back what they show. Each test makes a
 * themed Window and finds parts by object name, comparing labels with strings taken from that same
 * window. Views that are only searched are built under the window and deleted by hand; those
 * judged by size, visibility or pixels go through show(), which lays them out and waits for
 * exposure. Where text alone cannot tell, as with digit widths or the side a label stands on,
 * inkedColumns measures the painted pixels.
 */
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_empty_state.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_selection_area.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "models/meeting_detail.h"
#include "providers/provider.h"
#include "widgets/meeting_detail/meeting_artifact_shell.h"
#include "widgets/meeting_detail/meeting_detail_audio_card.h"
#include "widgets/meeting_detail/meeting_detail_header.h"
#include "widgets/meeting_detail/meeting_detail_insight_tab.h"
#include "widgets/meeting_detail/meeting_detail_knowledge_tab.h"
#include "widgets/meeting_detail/meeting_detail_translation_pick_target_body.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QPointer>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vexo {
namespace {

// A shown themed window whose column takes one view.
struct Window
{
    // Owns the whole tree: the column, the theme scope and every view shown are its children and
    // go with it.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QVBoxLayout *column = nullptr;

    // The direction is set on the window before any view arrives, and child widgets inherit it
    // unless they set their own.
    explicit Window(Qt::LayoutDirection direction = Qt::LeftToRight)
    {
        window->resize(900, 700);
        window->setLayoutDirection(direction);
        column = new QVBoxLayout(window.get());
        // Without margins a view gets the window's full width.
        column->setContentsMargins(0, 0, 0, 0);
        new VexoThemeScope(window.get(), VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
    }

    // Adds the view below those already in the column, which makes it a child of the window, and
    // returns it for further checks. If the window is not exposed in time, the failure is recorded
    // but the view is still returned and the test goes on.
    template <class View>
    View *show(View *view)
    {
        column->addWidget(view);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return view;
    }

    // Expected strings are taken from here instead of being written out, so the checks hold in
    // whichever language the window uses.
    [[nodiscard]] S texts() const { return windowTexts(window.get()); }
};

// What a label reads, its rich text taken back to plain.
QString readText(const QLabel *label)
{
    // Only a label explicitly set to rich text is converted; one in any other format, automatic
    // detection included, returns its text untouched.
    if (label->textFormat() != Qt::RichText)
        return label->text();
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}

QString textOf(const QWidget *root, const QString &name)
{
    const auto *label = root->findChild<QLabel *>(name);
    return label ? readText(label) : QStringLiteral("<none>");
}

// The section titles in the order the list shows them.
QStringList sectionTitles(const QWidget *root)
{
    QStringList titles;
    // The order is read from the tree of child widgets, not from positions on screen.
    for (const auto *section : root->findChildren<MeetingArtifactSection *>())
        titles.append(textOf(section, QStringLiteral("meeting-artifact-section-title")));
    return titles;
}

TEST(MeetingDetailInsightTab, TheIdentityCardReadsTheJudgmentTrimmedOrSaysItIsNotKnown)
{
    Window window;
    const S s = window.texts();
    // Title and body fall back separately. A role or a company is enough for the judged title, and
    // the body needs the stance: " PM " alone gives the title for "PM" over the unrecognized body,
    // and a stance alone gives the reverse. Blank parts count as missing. When the identity was
    // just updated, the updated texts replace both, although a role and a stance are there.
    const struct
    {
        const char *name;
        std::optional<MeetingIdentityJudgment> judgment;
        bool updated;
        QString title;
        QString body;
    } cases[] = {
        { "no judgment", std::nullopt, false, s.meetingIdentityUnrecognizedTitle(), s.meetingIdentityUnrecognizedBody() },
        { "a stance alone", MeetingIdentityJudgment { {}, {}, QStringLiteral(" Neutral observer ") }, false,
          s.meetingIdentityUnrecognizedTitle(), QStringLiteral("Neutral observer") },
        { "only spaces", MeetingIdentityJudgment { QStringLiteral("  "), QStringLiteral(" "), {} }, false,
          s.meetingIdentityUnrecognizedTitle(), s.meetingIdentityUnrecognizedBody() },
        { "a role", MeetingIdentityJudgment { QStringLiteral(" PM "), {}, {} }, false, s.meetingIdentityJudgedTitle(QStringLiteral("PM")),
          s.meetingIdentityUnrecognizedBody() },
        { "a company", MeetingIdentityJudgment { {}, QStringLiteral("Acme"), {} }, false,
          s.meetingIdentityJudgedTitle(QStringLiteral("Acme")), s.meetingIdentityUnrecognizedBody() },
        { "both", MeetingIdentityJudgment { QStringLiteral("PM"), QStringLiteral("Acme"), QStringLiteral("Buyer") }, false,
          s.meetingIdentityJudgedTitleWithCompany(QStringLiteral("Acme"), QStringLiteral("PM")), QStringLiteral("Buyer") },
        { "just changed", MeetingIdentityJudgment { QStringLiteral("PM"), {}, QStringLiteral("Buyer") }, true,
          s.meetingIdentityUpdatedTitle(), s.meetingIdentityUpdatedBody() },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MeetingInsight insight;
        insight.identityJudgment = c.judgment;
        // The tab is not shown here; its labels already hold their text once it is constructed.
        auto *tab = new MeetingDetailInsightTab({ .insight = insight, .identityUpdated = c.updated }, window.window.get());
        EXPECT_EQ(textOf(tab, QStringLiteral("meeting-insight-identity-title")), c.title);
        EXPECT_EQ(textOf(tab, QStringLiteral("meeting-insight-identity-body")), c.body);
        // Each row builds its own tab under the same window, so this one is removed before the
        // next is made.
        delete tab;
    }
}

// An insight with nothing but the judgment shows the identity card alone, then the prompt; the
// modify button is there only with an action, and calls it.
TEST(MeetingDetailInsightTab, OnlyTheIdentityCardAndThePromptWhenNothingElseWasFound)
{
    Window window;
    // Created without a parent and handed to the tab, which has to place it among its own
    // descendants for the checks below to hold.
    auto *prompt = new QWidget;
    prompt->setObjectName(QStringLiteral("prompt"));
    int edits = 0;
    MeetingInsight insight;
    insight.identityJudgment = MeetingIdentityJudgment { QStringLiteral("PM"), {}, {} };
    auto *tab = window.show(new MeetingDetailInsightTab({ .insight = insight, .onEditIdentity = [&edits] { ++edits; }, .feedback = prompt },
                                                       window.window.get()));
    EXPECT_EQ(tab->objectName(), QStringLiteral("meeting-ai-section-list"));
    // The identity card is not a titled section, so this list is empty even while the card is
    // visible.
    EXPECT_TRUE(sectionTitles(tab).isEmpty());
    QWidget *card = tab->findChild<QWidget *>(QStringLiteral("meeting-insight-identity-card"));
    // The pointer is tested before isVisible(), and ASSERT stops the test because the card is used
    // again below.
    ASSERT_TRUE(card && card->isVisible());
    ASSERT_TRUE(prompt->isVisible());
    // Both tops are mapped into the tab's coordinates, since the two widgets need not share a
    // parent.
    EXPECT_LT(card->mapTo(tab, QPoint()).y(), prompt->mapTo(tab, QPoint()).y());
    EXPECT_NE(tab->findChild<VexoIcon *>(QStringLiteral("meeting-insight-identity-icon")), nullptr);
    auto *modify = tab->findChild<MeetingArtifactGhostButton *>(QStringLiteral("meeting-insight-edit-identity"));
    ASSERT_NE(modify, nullptr);
    QTest::mouseClick(modify, Qt::LeftButton);
    EXPECT_EQ(edits, 1);

    // The same insight without the callback: the button is left out altogether, not merely
    // disabled.
    auto *without = new MeetingDetailInsightTab({ .insight = insight }, window.window.get());
    EXPECT_EQ(without->findChild<QWidget *>(QStringLiteral("meeting-insight-edit-identity")), nullptr);
    delete without;
}

// The first and last columns a widget draws into, other than its background at a point; last
// is -1 when it draws nothing there.
std::pair<int, int> inkedColumns(QWidget *widget, QPoint backgroundAt = QPoint(0, 0))
{
    // The widget is painted into an image, so the result reflects what is drawn rather than what
    // the layout reports.
    const QImage image = widget->grab().toImage();
    // A single pixel stands for the whole background, so the chosen point must be one where
    // nothing is drawn.
    const QRgb background = image.pixel(backgroundAt);
    // Both bounds start outside the image: a blank one leaves first at its width and last at -1, a
    // pair no real range can give.
    int first = image.width();
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The comparison is exact, so the faint pixels of a smoothed glyph edge count as ink
            // too.
            if (image.pixel(x, y) != background) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return { first, last };
}

// Times and the meta line keep their digits at equal advances, so "11:11" takes the room of
// "00:00" and a time that counts does not shift what follows it: the player's times are
// monospaced; the chapter time and the meta line are in the interface font, whose own digits are
// proportional. Each pair begins and ends with the same glyph, so their ink widths differ
// exactly when the advances between differ. Both reading directions.
TEST(MeetingDetailTabularFigures, TimesAndTheMetaLineGiveEveryDigitTheSameRoom)
{
    struct Case
    {
        const char *name;
        QString digits;
        QString zeros;
    };
    // Within a pair only inner digits differ, so the narrow 1 is set against 0 while the outer
    // glyphs stay put: "01:10" and "00:00" both begin and end in 0.
    const QList<Case> cases {
        { "minutes", QStringLiteral("01:10"), QStringLiteral("00:00") },
        { "hours", QStringLiteral("01:11:10"), QStringLiteral("00:00:00") },
        { "created and length", QStringLiteral("2011/11/11 11:11 · 1h 11m"), QStringLiteral("2000/00/00 00:00 · 0h 00m") },
    };
    for (const Qt::LayoutDirection direction : { Qt::LeftToRight, Qt::RightToLeft }) {
        Window window(direction);
        // Wider than the usual 900, to give the long meta line room for its full text.
        window.window->resize(1200, 700);
        MeetingInsight insight;
        MeetingChapter chapter;
        // The insight needs one chapter, because the chapter time label is among those measured.
        chapter.timestamp = 65'000;
        chapter.content = QStringLiteral("Budget");
        insight.chapters = { chapter };
        auto *tab = window.show(new MeetingDetailInsightTab({ .insight = insight }, window.window.get()));
        auto *chapterTime = tab->findChild<VexoText *>(QStringLiteral("meeting-ai-chapter-time"));
        ASSERT_NE(chapterTime, nullptr);
        MeetingDetail detail;
        detail.meetingId = QStringLiteral("m1");
        auto *header = window.show(new MeetingDetailHeader({ .detail = detail }, std::make_shared<StateHolder<QString>>(QString()),
                                                           window.window.get()));
        MeetingDetailAudioCard::Inputs audio;
        audio.hasAudio = true;
        audio.fallbackDuration = std::chrono::milliseconds(65'000);
        auto *card = window.show(new MeetingDetailAudioCard(audio, MeetingAudioState { MeetingAudioPhase::paused, 0, 0, std::nullopt },
                                                            window.window.get()));
        // The player's times are monospaced, whose digits are of one width already.
        for (const QString &key : { QStringLiteral("meeting-audio-position"), QStringLiteral("meeting-audio-duration") }) {
            auto *time = card->findChild<VexoText *>(key);
            ASSERT_NE(time, nullptr) << key.toStdString();
            // QFontInfo describes the font really in use, so a monospaced request that ended in a
            // proportional fallback would fail here.
            EXPECT_TRUE(QFontInfo(time->font()).fixedPitch()) << key.toStdString();
        }
        const QList<std::pair<const char *, VexoText *>> labels {
            { "chapter time", chapterTime },
            { "meta line", header->metaText() },
        };
        const QFontMetricsF font(chapterTime->font());
        // Guards the test itself: if these digits were already equally wide, equal ink widths
        // would prove nothing. It also shows that the label's font() alone does not even them out.
        ASSERT_NE(font.horizontalAdvance(QStringLiteral("11:11")), font.horizontalAdvance(QStringLiteral("00:00")))
            << "the interface font's own digits are proportional";
        for (const auto &[name, label] : labels) {
            ASSERT_NE(label, nullptr) << name;
            for (const Case &c : cases) {
                SCOPED_TRACE(std::string(name) + " / " + c.name + (direction == Qt::RightToLeft ? " / rtl" : ""));
                // Index 0 holds the width of the mixed digits and index 1 that of the zeros.
                int widths[2] = {};
                for (int i = 0; i < 2; ++i) {
                    label->setText(i == 0 ? c.digits : c.zeros);
                    QTest::qWait(10); // the layout takes the new hint
                    // In a label narrower than its hint the text could be cut, and the measurement
                    // would be of the box instead of the digits. The size hint includes the
                    // margins and contentsRect() does not, so they are subtracted.
                    ASSERT_GE(label->contentsRect().width(), label->sizeHint().width() - label->contentsMargins().left()
                                                                 - label->contentsMargins().right());
                    EXPECT_EQ(label->text(), i == 0 ? c.digits : c.zeros) << "the text itself is left as it is";
                    const auto [first, last] = inkedColumns(label);
                    // Both ends count, hence the + 1: ink from column 3 to column 40 is 38 wide.
                    widths[i] = last - first + 1;
                }
                EXPECT_EQ(widths[0], widths[1]);
            }
        }
    }
}

TEST(MeetingDetailInsightTab, SectionsInTheirOrderAndAViewpointWithoutANameTakesTheFallback)
{
    Window window;
    const S s = window.texts();
    MeetingInsight insight;
    insight.summary = QStringLiteral("A planning meeting.");
    MeetingChapter chapter;
    chapter.timestamp = 65'000;
    chapter.content = QStringLiteral("Budget");
    insight.chapters = { chapter };
    // Has no name and no role, so both the name and its initial must come from the fallback text.
    MeetingAttendeeInsight unnamed;
    unnamed.engagement = QStringLiteral("Asked most questions");
    MeetingAttendeeInsight named;
    named.name = QStringLiteral("U\u0308mit"); // one letter of two code units
    named.role = QStringLiteral("Lead");
    named.meVs = QStringLiteral("agrees with you");
    insight.attendeeInsights = { unnamed, named };
    auto *tab = window.show(new MeetingDetailInsightTab({ .insight = insight }, window.window.get()));
    // The summary, the chapters and the attendee insights bring one titled section each, in this
    // order.
    EXPECT_EQ(sectionTitles(tab), (QStringList { s.meetingBasics(), s.meetingChapterOverview(), s.meetingViewpoints() }));
    // 65,000 ms are 65 s, shown as one minute and five seconds with both parts padded to two
    // digits.
    EXPECT_EQ(textOf(tab, QStringLiteral("meeting-ai-chapter-time")), QStringLiteral("01:05"));

    const QList<QWidget *> cards = tab->findChildren<QWidget *>(QStringLiteral("meeting-ai-viewpoint-card"));
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(textOf(cards[0], QStringLiteral("meeting-ai-viewpoint-name")), s.meetingAttendeeFallback());
    EXPECT_EQ(textOf(cards[0], QStringLiteral("meeting-ai-viewpoint-initial")), s.meetingAttendeeFallback().left(1));
    // A lead without a detail stands alone; with one, the separator stands between them.
    EXPECT_EQ(textOf(cards[0], QStringLiteral("meeting-ai-viewpoint-stance")), QStringLiteral("Asked most questions"));
    // The initial is a whole letter as a reader sees it. Taking one code unit would leave a bare U
    // and lose the combining mark.
    EXPECT_EQ(textOf(cards[1], QStringLiteral("meeting-ai-viewpoint-initial")), QStringLiteral("U\u0308"));
    EXPECT_EQ(textOf(cards[1], QStringLiteral("meeting-ai-viewpoint-stance")),
              QStringLiteral("Lead") + s.meetingViewpointStanceSeparator() + QStringLiteral("agrees with you"));
    // The lead is set in semibold, the detail is not.
    const QString html = cards[1]->findChild<QLabel *>(QStringLiteral("meeting-ai-viewpoint-stance"))->text();
    // The raw markup is searched here because textOf drops it. The weight must stand directly
    // before the word, which ties it to the lead alone.
    EXPECT_TRUE(html.contains(QStringLiteral("font-weight:600\">Lead")));
    EXPECT_FALSE(html.contains(QStringLiteral("font-weight:600\">agrees")));
}

TEST(MeetingDetailKnowledgeTab, OnlyTheLayersThatHoldGroupsEachCardWithWhatItHas)
{
    Window window;
    const S s = window.texts();
    {
        MeetingKnowledge knowledge;
        // Plain lines without any groups make a single section whose title carries no count.
        knowledge.lines = { QStringLiteral("first"), QStringLiteral("second") };
        auto *tab = new MeetingDetailKnowledgeTab({ .knowledge = knowledge }, window.window.get());
        EXPECT_EQ(sectionTitles(tab), (QStringList { s.meetingKnowledgeItems() }));
        const QList<QWidget *> cards = tab->findChildren<QWidget *>(QStringLiteral("meeting-knowledge-card"));
        ASSERT_EQ(cards.size(), 2);
        // Card numbers start at one, so the card at index 1 is number 2.
        EXPECT_EQ(textOf(cards[1], QStringLiteral("meeting-knowledge-card-title")), s.meetingKnowledgeItemN(2));
        EXPECT_EQ(textOf(cards[1], QStringLiteral("meeting-knowledge-card-body")), QStringLiteral("second"));
        delete tab;
    }
    MeetingKnowledge knowledge;
    // The two groups are each missing one half: the first has a title and no lines, the second has
    // lines and an empty title.
    knowledge.principleLayer = { MeetingKnowledgeGroup { QStringLiteral("Ship small"), {} },
                                 MeetingKnowledgeGroup { QString(), { QStringLiteral("one"), QStringLiteral("two") } } };
    auto *prompt = new QWidget;
    auto *tab = window.show(new MeetingDetailKnowledgeTab({ .knowledge = knowledge, .feedback = prompt }, window.window.get()));
    // The number after the dot is the count of groups, here two, not the count of lines.
    EXPECT_EQ(sectionTitles(tab), (QStringList { s.meetingKeyViewpoints() + QStringLiteral(" · 2") }));
    ASSERT_NE(tab->findChild<QWidget *>(QStringLiteral("meeting-knowledge-section-list")), nullptr);
    const QList<QWidget *> cards = tab->findChildren<QWidget *>(QStringLiteral("meeting-knowledge-card"));
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(textOf(cards[0], QStringLiteral("meeting-knowledge-card-title")), QStringLiteral("Ship small"));
    // A missing part gets no label at all, here and for the title below; an empty label would be
    // found and fail the check.
    EXPECT_EQ(cards[0]->findChild<QLabel *>(QStringLiteral("meeting-knowledge-card-body")), nullptr);
    EXPECT_EQ(cards[1]->findChild<QLabel *>(QStringLiteral("meeting-knowledge-card-title")), nullptr);
    // The lines of one group are joined by a space into a single text.
    EXPECT_EQ(textOf(cards[1], QStringLiteral("meeting-knowledge-card-body")), QStringLiteral("one two"));
    EXPECT_TRUE(prompt->isVisible());
}

TEST(MeetingDetailKnowledgeTab, NothingKnownShowsTheEmptyStateWithoutThePrompt)
{
    Window window;
    // QPointer turns null if the tab deletes the prompt it does not show. The check below accepts
    // either outcome, deleted or merely not visible, and stays valid in both.
    QPointer<QWidget> prompt = new QWidget;
    auto *tab = window.show(new MeetingDetailKnowledgeTab({ .knowledge = MeetingKnowledge {}, .feedback = prompt }, window.window.get()));
    auto *empty = tab->findChild<VexoEmptyState *>(QStringLiteral("meeting-knowledge-empty"));
    ASSERT_TRUE(empty && empty->isVisible());
    EXPECT_TRUE(prompt.isNull() || !prompt->isVisible());
    // The section list is not built in this case, rather than built and hidden.
    EXPECT_EQ(tab->findChild<QWidget *>(QStringLiteral("meeting-knowledge-section-list")), nullptr);
}

// A card's reading text keeps lines 1.6 times its font size high whatever the script: a Chinese
// or Arabic line, set in a fallback font, stands no taller than a Latin one.
TEST(MeetingArtifactShell, AReadingLineIsOneHeightInEveryScript)
{
    Window window;
    MeetingKnowledge knowledge;
    // Each text is short enough for one line at the window's width, so a label's height is the
    // height of a single line.
    knowledge.lines = { QStringLiteral("The team agreed."), QStringLiteral("第 1 段发言。"), QStringLiteral("اتفق الفريق.") };
    auto *tab = window.show(new MeetingDetailKnowledgeTab({ .knowledge = knowledge }, window.window.get()));
    const QList<QLabel *> bodies = tab->findChildren<QLabel *>(QStringLiteral("meeting-knowledge-card-body"));
    ASSERT_EQ(bodies.size(), 3);
    for (const QLabel *body : bodies) {
        SCOPED_TRACE(readText(body).toStdString());
        // QFontInfo gives a pixel size even for a font set in points, where QFont itself would
        // return -1. At 15 pixels the expected line is 24.
        const int line = qRound(QFontInfo(body->font()).pixelSize() * 1.6);
        // The tolerance of 3 pixels is far less than a second line, so a body that wrapped would
        // fail as well.
        EXPECT_NEAR(body->height(), line, 3);
    }
}

// The header stands one height whatever the title's script, so the tabs under it keep their place
// from meeting to meeting; title and meta line select as one text.
TEST(MeetingDetailHeader, TheTitleKeepsOneHeightInEveryScriptAndSelectsWithTheMetaLine)
{
    // A value of -1 means nothing is measured yet. The Latin title comes first and sets the height
    // that the later titles are compared with.
    int latinHeight = -1;
    for (const QString &title : { QStringLiteral("Weekly review"), QStringLiteral("产品周会"), QStringLiteral("مراجعة أسبوعية") }) {
        SCOPED_TRACE(title.toStdString());
        // Every title gets a new window, so no earlier header or stretch takes part in the layout.
        Window window;
        MeetingDetail detail;
        detail.meetingId = QStringLiteral("m1");
        detail.title = title;
        detail.totalDuration = 65'000;
        auto *header = window.show(new MeetingDetailHeader({ .detail = detail }, std::make_shared<StateHolder<QString>>(QString()),
                                                           window.window.get()));
        // At the page's top, the header takes its own height.
        window.column->addStretch(1);
        // Applies the added stretch at once. Otherwise the header could still have the height it
        // took while it was alone in the column.
        window.window->layout()->activate();
        VexoText *shown = header->titleText();
        // The title's label is one line high in each script, which is what keeps the header's
        // height constant.
        EXPECT_NEAR(shown->height(), shown->lineHeight(), 1);
        if (latinHeight < 0)
            latinHeight = header->height();
        EXPECT_EQ(header->height(), latinHeight);

        VexoSelectionArea *area = VexoSelectionArea::of(shown);
        ASSERT_NE(area, nullptr);
        area->selectAll();
        // Selecting all runs across both labels: the title, one line break, then the meta line,
        // with nothing before or after.
        EXPECT_EQ(area->selectedText(), title + QLatin1Char('\n') + header->metaText()->text());
    }
}

TEST(MeetingArtifactShell, WithoutAnActionTheButtonsAreSwitchedOff)
{
    Window window;
    int presses = 0;
    // No callback is given, and that alone makes the button non-interactive.
    auto *ghost = new MeetingArtifactGhostButton({ .label = QStringLiteral("Modify"),
                                                   .leadingIcon = VexoIcons::assetPath(QStringLiteral("globe")) },
                                                 window.window.get());
    // An empty function is passed here and a real one to the next view; the retry button's state
    // must follow from that difference.
    auto *failure = new MeetingArtifactFailure({}, QStringLiteral("Retry"), window.window.get());
    auto *working = new MeetingArtifactFailure([&presses] { ++presses; }, QStringLiteral("Retry"), window.window.get());
    window.column->addWidget(ghost);
    window.column->addWidget(failure);
    window.show(working);
    EXPECT_FALSE(ghost->isInteractive());
    // The hand cursor stays even though the button takes no action.
    EXPECT_EQ(ghost->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_NE(ghost->findChild<VexoIcon *>(), nullptr);
    // Both retry buttons have the same object name, so each is looked up from its own failure view
    // and not from the window.
    auto *off = failure->findChild<VexoButton *>(QStringLiteral("meeting-artifact-regenerate"));
    auto *on = working->findChild<VexoButton *>(QStringLiteral("meeting-artifact-regenerate"));
    ASSERT_TRUE(off && on);
    EXPECT_FALSE(off->isInteractive());
    EXPECT_TRUE(on->isInteractive());
    QTest::mouseClick(on, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
}

// Makes the given number of turns with ids s0, s1 and so on. Speakers repeat every three turns, so
// the turn at index 4 belongs to "Speaker 1", and the number in each sentence keeps the texts
// distinct.
QList<MeetingTranslationTurnItem> turnItems(int count)
{
    QList<MeetingTranslationTurnItem> items;
    for (int i = 0; i < count; ++i)
        items.append({ QStringLiteral("s%1").arg(i), QStringLiteral("Speaker %1").arg(i % 3),
                       QStringLiteral("Sentence %1 about the next quarter's plan and its numbers.").arg(i), QString(), std::nullopt, false });
    return items;
}

// The detected source language is listed but takes no click; every other language picks itself;
// with no detected language all ten can be picked. No row is drawn as chosen.
TEST(MeetingDetailTranslationPickTargetBody, TheDetectedSourceCannotBePickedTheOthersPickThemselves)
{
    for (const Qt::LayoutDirection direction : { Qt::LeftToRight, Qt::RightToLeft }) {
        // Each reading direction is run with English detected and again with an empty optional.
        for (const std::optional<MeetingTranslationTarget> detected : { std::optional(MeetingTranslationTarget::enUS),
                                                                          std::optional<MeetingTranslationTarget>() }) {
            SCOPED_TRACE(detected ? "detected" : "none detected");
            Window window(direction);
            QList<MeetingTranslationTarget> picked;
            auto *body = window.show(new MeetingDetailTranslationPickTargetBody(
                { .items = turnItems(3), .onSelectTarget = [&picked](MeetingTranslationTarget t) { picked.append(t); },
                  .detectedSource = detected },
                window.window.get()));
            // The marker for the detected language exists exactly when there is one.
            EXPECT_EQ(body->findChild<QWidget *>(QStringLiteral("meeting-detail-translation-detected")) != nullptr, detected.has_value());
            const QList<MeetingTranslationTargetPickRow *> &rows = body->targetRows();
            // The rows are matched to meetingTranslationTargets() by index below, so the count is
            // asserted before either list is indexed.
            ASSERT_EQ(rows.size(), 10);
            for (int i = 0; i < rows.size(); ++i) {
                const MeetingTranslationTarget target = meetingTranslationTargets().at(i);
                SCOPED_TRACE(apiCode(target).toStdString());
                ASSERT_TRUE(rows[i]->isVisible());
                EXPECT_EQ(rows[i]->accessibleName(), rows[i]->text());
                EXPECT_FALSE(rows[i]->isChecked());
                // Cleared for each row, so the result shows this click alone.
                picked.clear();
                QTest::mouseClick(rows[i], Qt::LeftButton);
                // An empty optional equals no target, so with nothing detected every row takes the
                // else branch and must pick itself.
                if (target == detected) {
                    EXPECT_TRUE(picked.isEmpty());
                    EXPECT_DOUBLE_EQ(rows[i]->drawnOpacity(), 0.42);
                } else {
                    // The whole list is compared, so a click that reported twice would fail too.
                    EXPECT_EQ(picked, (QList<MeetingTranslationTarget> { target }));
                }
            }
        }
    }
}

TEST(MeetingDetailTranslationPickTargetBody, ARowIsLighterWhilePressedAndHovered)
{
    Window window;
    // No callback and no detected language are given, and the rows still start at full opacity.
    auto *body = window.show(new MeetingDetailTranslationPickTargetBody({ .items = turnItems(1) }, window.window.get()));
    MeetingTranslationTargetPickRow *row = body->targetRows().at(2);
    EXPECT_DOUBLE_EQ(row->drawnOpacity(), 1.0);
    QTest::mouseMove(row, row->rect().center());
    // The hover may take effect only after events are processed, so the value is polled instead of
    // read once.
    QTRY_COMPARE(row->drawnOpacity(), 0.88);
    QTest::mousePress(row, Qt::LeftButton, {}, row->rect().center());
    // The pointer is still over the row, so this also shows that pressed wins over hovered: 0.68,
    // not 0.88.
    EXPECT_DOUBLE_EQ(row->drawnOpacity(), 0.68);
    // Ends the press, so that no button is left down for a later test.
    QTest::mouseRelease(row, Qt::LeftButton, {}, row->rect().center());
}

// The circle stands at the start edge and the label beside it, in either direction.
TEST(MeetingDetailTranslationPickTargetBody, TheLabelStandsBesideTheCircleAtTheStartEdge)
{
    for (const Qt::LayoutDirection direction : { Qt::LeftToRight, Qt::RightToLeft }) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
        // As in an Arabic window: the whole application reads right to left.
        QGuiApplication::setLayoutDirection(direction);
        // The application's direction is global. The guard resets it on every way out, including
        // an ASSERT that returns early, so that later tests are not affected.
        const auto restore = qScopeGuard([] { QGuiApplication::setLayoutDirection(Qt::LayoutDirectionAuto); });
        Window window(direction);
        window.window->resize(800, 600);
        auto *body = window.show(new MeetingDetailTranslationPickTargetBody({ .items = turnItems(1) }, window.window.get()));
        MeetingTranslationTargetPickRow *row = body->targetRows().at(1);
        // In a narrow row even a short label could cross the middle, and the comparison with half
        // the width would mean little.
        ASSERT_GT(row->width(), 200);
        // The background is sampled at the middle of the row's top edge, clear of the circle and
        // the label.
        const auto [first, last] = inkedColumns(row, QPoint(row->width() / 2, 1));
        // Needed before the comparison: a blank row has last at -1 and would pass the
        // left-to-right check.
        ASSERT_GE(last, 0) << "nothing drawn";
        // "English" is short: circle and label together take well under half the row.
        if (direction == Qt::LeftToRight)
            EXPECT_LT(last, row->width() / 2);
        else
            EXPECT_GT(first, row->width() / 2);
    }
}

// A long meeting's transcript beside the languages is painted rows: opening it lays out about a
// screenful, not every turn, and its last turn is reached by scrolling.
TEST(MeetingDetailTranslationPickTargetBody, ALongTranscriptLaysOutOnlyWhatIsShown)
{
    Window window;
    auto *body = window.show(new MeetingDetailTranslationPickTargetBody({ .items = turnItems(3000) }, window.window.get()));
    auto *source = body->findChild<MeetingTranslationSourceList *>(QStringLiteral("meeting-detail-translation-source"));
    ASSERT_NE(source, nullptr);
    // Lets pending events run before the layouts are counted.
    QTest::qWait(1);
    // Shows that the counter moves at all; a count stuck at zero would satisfy the upper bound
    // too.
    EXPECT_GT(source->layoutsMade(), 0);
    // A loose bound, a tenth of the 3000 turns: it leaves room for different fonts and row heights
    // and still fails if every turn is laid out.
    EXPECT_LT(source->layoutsMade(), 300);
    // Rows count from zero, so 2999 is the last turn.
    source->scrollRowTo(2999, 0);
    QTest::qWait(5);
    // It is enough that part of the last row is inside the viewport; the exact offset is not
    // checked.
    EXPECT_TRUE(source->viewport()->rect().intersects(source->rowRect(2999)));
}

} // namespace
} // namespace vexo
