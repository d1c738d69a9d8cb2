#include "theme/vexo_theme_scope.h"
#include "widgets/base/kept_scroll_offsets.h"
#include "widgets/meeting_detail/meeting_template_note_block_list.h"
#include "widgets/meeting_detail/meeting_detail_transcript_tab.h"
#include "widgets/meeting_detail/meeting_detail_translation_bilingual_body.h"

#include <QDir>
#include <QImage>
#include <QMap>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vexo {
namespace {

using namespace std::chrono_literals;

QList<MeetingTranscriptSegment> fewSegments()
{
    QList<MeetingTranscriptSegment> segments;
    for (int i = 0; i < 12; ++i) {
        MeetingTranscriptSegment segment;
        segment.segmentId = QStringLiteral("s%1").arg(i);
        segment.text = i % 2 ? QStringLiteral("مرحبا بكم في الاجتماع الأسبوعي، نبدأ بأرقام هذا الربع ثم خطة الإصدار.")
                             : QStringLiteral("We start with this quarter's numbers, then the release plan for next month.");
        segment.speakerName = i % 2 ? QStringLiteral("ليلى") : QStringLiteral("Daniel Brooks");
        segment.startTime = i * 4000;
        segment.endTime = i * 4000 + 3500;
        segment.marked = i == 1;
        segments.append(segment);
    }
    return segments;
}

// A note list that counts how often each of its rows is laid out at each width.
class CountedNoteList : public MeetingTemplateNoteBlockList
{
public:
    using MeetingTemplateNoteBlockList::MeetingTemplateNoteBlockList;
    QMap<std::pair<int, int>, int> laid;

protected:
    std::unique_ptr<MeetingPaintedRow> layRowOut(int row, int width) override
    {
        ++laid[{ row, width }];
        return MeetingTemplateNoteBlockList::layRowOut(row, width);
    }
    void paintEvent(QPaintEvent *event) override
    {
        ++paints;
        const bool first = blocksShown() && layoutsInShowingPaint < 0;
        if (!blocksShown())
            ++paintsBeforeShown;
        const int before = layoutsMade();
        const bool firstAtPlace = blocksShown() && verticalScrollBar()->value() > 0 && layoutsInPlacePaint < 0;
        if (blocksShown() && shownFrom < 0)
            shownFrom = verticalScrollBar()->value();
        MeetingTemplateNoteBlockList::paintEvent(event);
        if (first)
            layoutsInShowingPaint = layoutsMade() - before;
        if (firstAtPlace)
            layoutsInPlacePaint = layoutsMade() - before;
    }

public:
    int paints = 0;
    int paintsBeforeShown = 0;
    int layoutsInShowingPaint = -1; // the row layouts the paint that first showed the blocks made
    int layoutsInPlacePaint = -1; // those of the first paint that showed them scrolled down
    int shownFrom = -1; // the scroll place of the first paint that showed the blocks
};

// A note of one long table, cut into many pieces.
QString longTableNote(int rows)
{
    QString markdown = QStringLiteral("## Attendance\n\n| # | Item | Owner |\n|---|---|---|\n");
    for (int i = 1; i <= rows; ++i)
        markdown += QStringLiteral("| %1 | Follow up point %1 with the client | Daniel Brooks |\n").arg(i);
    return markdown;
}

// Whether a band of the image holds text: pixels far darker than the light card.
bool bandHasText(const QImage &image, int top, int bottom)
{
    for (int y = std::max(0, top); y < std::min(image.height(), bottom); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 110)
                return true;
        }
    }
    return false;
}

// A row coming into view is measured and then painted: it is laid out once for both, whether the
// list opens on it or is scrolled to it.
TEST(MeetingDetailPaintedRowsTest, ARowComingIntoViewIsLaidOutOnce)
{
    QString markdown = QStringLiteral("## Attendance\n\n| # | Item | Owner |\n|---|---|---|\n");
    for (int i = 1; i <= 600; ++i)
        markdown += QStringLiteral("| %1 | Follow up point %1 with the client | Daniel Brooks |\n").arg(i);
    QWidget window;
    window.resize(900, 700);
    auto *column = new QVBoxLayout(&window);
    new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
    auto *list = new CountedNoteList(markdown, &window);
    column->addWidget(list);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->blocksShown(); }, 5000));
    QTest::qWait(10);
    list->viewport()->repaint();
    const int width = list->rowWidth();
    const auto shownRows = [&] {
        QList<int> rows;
        for (int row = 0; row < int(list->blocks().size()); ++row) {
            if (list->rowRect(row).intersects(list->viewport()->rect()))
                rows.append(row);
        }
        return rows;
    };
    const QList<int> opened = shownRows();
    ASSERT_GE(opened.size(), 2);
    for (const int row : opened)
        EXPECT_EQ(list->laid.value({ row, width }), 1) << "row " << row << " on opening";

    // Far down, where the rows were only estimated: each one that comes into view, once.
    list->laid.clear();
    const int far = int(list->blocks().size()) - 3;
    list->scrollRowTo(far, 0);
    list->viewport()->repaint();
    const QList<int> scrolled = shownRows();
    ASSERT_TRUE(scrolled.contains(far));
    for (const int row : scrolled)
        EXPECT_LE(list->laid.value({ row, width }), 1) << "row " << row << " after scrolling";
}

// The rows below the window settle their heights while the loop is idle, without drawing the
// window again each time (at the largest window a repaint costs more than the settling); a piece
// the viewport's edges cut draws the lines it shows.
TEST(MeetingDetailPaintedRowsTest, RowsSettlingBelowTheWindowDoNotRepaintIt)
{
    QWidget window;
    window.resize(900, 700);
    auto *column = new QVBoxLayout(&window);
    new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
    auto *list = new CountedNoteList(longTableNote(600), &window);
    column->addWidget(list);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->blocksShown(); }, 5000));
    const int pieces = int(list->blocks().size());
    ASSERT_GE(pieces, 20);
    // The landing paint, then every piece settled while idle.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->paints > 0; }, 2000));
    const int paintsAtLanding = list->paints;
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->laid.size() >= pieces; }, 10000));
    QTest::qWait(20);
    EXPECT_LE(list->paints - paintsAtLanding, 2) << "repaints while " << pieces << " pieces settled";

    // A piece straddling the viewport's top and one straddling its bottom: both draw text there.
    const int middle = pieces / 2;
    const QRect piece = list->rowRect(middle);
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() + piece.top() + piece.height() / 2);
    list->viewport()->repaint();
    const QImage shot = list->viewport()->grab().toImage();
    EXPECT_TRUE(bandHasText(shot, 0, 40));
    EXPECT_TRUE(bandHasText(shot, shot.height() - 40, shot.height()));
}

struct NoteLandingCase
{
    const char *name;
    QString markdown;
    bool parsedAside;
};

// The blocks that fill the view are laid out before the paint that first shows them, a few a turn:
// that paint only draws. A long note is parsed aside first; a short one shows in the list's first
// paint, never after a blank one.
TEST(MeetingDetailPaintedRowsTest, TheBlocksOfTheFirstScreenAreLaidOutBeforeThePaintThatShowsThem)
{
    const NoteLandingCase cases[] = {
        {"short", QStringLiteral("## Next steps\n\nDaniel sends the revised quote by Friday.\n"), false},
        {"long table", longTableNote(1200), true},
    };
    for (const NoteLandingCase &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(900, 700);
        auto *column = new QVBoxLayout(&window);
        new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        auto *list = new CountedNoteList(c.markdown, &window);
        EXPECT_EQ(list->isParsing(), c.parsedAside);
        column->addWidget(list);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->blocksShown() && list->layoutsInShowingPaint >= 0; }, 5000));
        EXPECT_EQ(list->layoutsInShowingPaint, 0);
        if (!c.parsedAside) {
            EXPECT_EQ(list->paintsBeforeShown, 0);
        }
        // What shows is the note, each block on screen laid out once.
        ASSERT_GE(list->blocks().size(), 1);
        EXPECT_FALSE(list->shownText(0).isEmpty());
        for (int row = 0; row < int(list->blocks().size()); ++row) {
            if (list->rowRect(row).intersects(list->viewport()->rect())) {
                EXPECT_EQ(list->laid.value({ row, list->rowWidth() }), 1) << "row " << row;
            }
        }
    }
}

// A note rebuilt while the reader is scrolled down (a rewritten note arriving in a poll) lays out
// the blocks at the kept place ahead, not those at its top: the paint that shows it there, its
// first, only draws.
TEST(MeetingDetailPaintedRowsTest, ARebuiltNoteLaysOutTheBlocksAtTheKeptPlaceBeforeShowingThem)
{
    const NoteLandingCase cases[] = {
        {"parsed at once", longTableNote(200), false},
        {"parsed aside", longTableNote(1200), true},
    };
    for (const NoteLandingCase &c : cases) {
        SCOPED_TRACE(c.name);
        KeptScrollOffsets kept;
        {
            QWidget window;
            window.resize(900, 700);
            auto *column = new QVBoxLayout(&window);
            new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
            auto *read = new MeetingTemplateNoteBlockList(c.markdown, &window);
            column->addWidget(read);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            ASSERT_TRUE(QTest::qWaitFor([&] { return read->blocksShown() && read->verticalScrollBar()->maximum() > 2000; }, 5000));
            read->verticalScrollBar()->setValue(read->verticalScrollBar()->maximum() / 2);
            QTest::qWait(20);
            kept = KeptScrollOffsets::of(read);
        }
        // Rebuilt as the page rebuilds a tab: the list prepared for the kept place before it shows.
        QWidget window;
        window.resize(900, 700);
        auto *column = new QVBoxLayout(&window);
        new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        auto *list = new CountedNoteList(c.markdown, &window);
        EXPECT_EQ(list->isParsing(), c.parsedAside);
        column->addWidget(list);
        kept.prepare(list);
        window.show();
        kept.applyTo(list);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->layoutsInPlacePaint >= 0; }, 5000));
        EXPECT_GT(list->shownFrom, 0) << "the note showed at its top first";
        EXPECT_EQ(list->layoutsInPlacePaint, 0);
        const int width = list->rowWidth();
        int onScreen = 0;
        for (int row = 0; row < int(list->blocks().size()); ++row) {
            if (list->rowRect(row).intersects(list->viewport()->rect())) {
                ++onScreen;
                EXPECT_EQ(list->laid.value({ row, width }), 1) << "row " << row;
            }
        }
        EXPECT_GE(onScreen, 1);
    }
}

// How the rows are drawn in each direction and style: the time at the row's start edge and the
// marked badge at its end, the text in the style's own colour on the canvas. Screens are saved
// under the temporary folder's shots/detail_rows for a look.
TEST(MeetingDetailPaintedRowsTest, TheRowsMirrorInRightToLeftAndTakeTheStylesColours)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        for (const VexoBrightness style : {VexoBrightness::light, VexoBrightness::dark}) {
            QWidget window;
            window.resize(900, 520);
            window.setLayoutDirection(direction);
            auto *column = new QVBoxLayout(&window);
            column->setContentsMargins(0, 0, 0, 0);
            new VexoThemeScope(&window, VexoTheme::build(style, VexoThemeStyle::classic, nullptr));
            window.setAutoFillBackground(true);
            QPalette palette = window.palette();
            palette.setColor(QPalette::Window, vexo(&window).backgroundCanvas.toQColor());
            window.setPalette(palette);
            auto *view = new MeetingDetailTranscriptTab({ .segments = fewSegments(), .canPlay = true, .duration = 60s }, &window);
            column->addWidget(view);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            QTest::qWait(20);
            const QString name = QStringLiteral("%1_%2").arg(direction == Qt::RightToLeft ? "rtl" : "ltr",
                                                              style == VexoBrightness::dark ? "dark" : "light");
            const QRect row = view->rowRect(1);
            const QRect time = view->timeRect(1);
            const QRect marked = view->markedRect(1);
            ASSERT_FALSE(marked.isEmpty()) << name.toStdString();
            if (direction == Qt::LeftToRight) {
                EXPECT_LE(time.left() - row.left(), 1) << name.toStdString();
                EXPECT_LE(row.right() - marked.right(), 1) << name.toStdString();
            } else {
                EXPECT_LE(row.right() - time.right(), 1) << name.toStdString();
                EXPECT_LE(marked.left() - row.left(), 1) << name.toStdString();
            }
            const QRect speaker = view->speakerRect(1);
            EXPECT_TRUE(direction == Qt::LeftToRight ? speaker.left() > time.right() : speaker.right() < time.left())
                << "the speaker follows the time: " << name.toStdString();
            const QImage shot = window.grab().toImage();
            // Some pixel of the first row's text is drawn in the style's primary text colour.
            const QColor primary = vexo(&window).textPrimary.toQColor();
            const QRect text = view->rowRect(0).adjusted(0, view->rowRect(0).height() / 2, 0, 0);
            bool inked = false;
            for (int y = text.top(); y < text.bottom() && !inked; ++y) {
                for (int x = text.left(); x < text.right() && !inked; ++x) {
                    const QColor c = shot.pixelColor(view->viewport()->mapTo(&window, QPoint(x, y)));
                    inked = std::abs(c.red() - primary.red()) < 24 && std::abs(c.green() - primary.green()) < 24
                            && std::abs(c.blue() - primary.blue()) < 24;
                }
            }
            EXPECT_TRUE(inked) << "no text in the style's colour: " << name.toStdString();
            QDir().mkpath(QDir::tempPath() + QStringLiteral("/shots/detail_rows"));
            shot.save(QDir::tempPath() + QStringLiteral("/shots/detail_rows/transcript_") + name + QStringLiteral(".png"));

            QList<MeetingTranslationTurnRow> turns;
            for (const MeetingTranscriptSegment &segment : fewSegments())
                turns.append({ segment.segmentId, segment.speakerName, segment.text, QStringLiteral("Translated: ") + segment.text,
                               QStringLiteral("English"), true });
            view->hide();
            auto *list = new MeetingDetailTranslationBilingualBody(turns, &window);
            column->addWidget(list);
            QTest::qWait(20);
            window.grab().save(QDir::tempPath() + QStringLiteral("/shots/detail_rows/translation_") + name + QStringLiteral(".png"));
        }
    }
}

} // namespace
} // namespace vexo
