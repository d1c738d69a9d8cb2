#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_tabular_figures.h"
#include "widgets/base/vexo_text.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vexo;

namespace {

// Bands of rows holding ink (any pixel darker than the white background), top to bottom.
struct Band
{
    int top;
    int bottom; // inclusive
};

std::vector<Band> inkBands(const QImage &image)
{
    std::vector<Band> bands;
    bool inside = false;
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < image.width() && !ink; ++x)
            ink = qGray(image.pixel(x, y)) < 200;
        if (ink && !inside)
            bands.push_back({y, y});
        if (ink)
            bands.back().bottom = y;
        inside = ink;
    }
    return bands;
}

class TextLineHeight : public ::testing::Test
{
protected:
    TextLineHeight()
    {
        new VexoThemeScope(&root, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        root.resize(400, 400);
    }

    // The text drawn black on white at this size.
    static QImage render(VexoText &text, QSize size)
    {
        text.resize(size);
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        text.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    static VexoText::Options body(std::optional<int> maxLines = std::nullopt)
    {
        VexoText::Options o{VexoTextVariant::body, VexoTextTone::primary, VexoTextWeight::regular,
                            VexoColor::fromArgb(0xFF000000)};
        o.maxLines = maxLines;
        return o;
    }

    QWidget root;
};

TEST_F(TextLineHeight, BodyLinesAreSpacedByTheRolesLineHeight)
{
    // The same glyph on every line, so the distance between bands is the line pitch.
    VexoText text(QStringLiteral("国\n国\n国\n国"), body(), &root);
    EXPECT_DOUBLE_EQ(text.lineHeight(), 14 * 1.6);
    EXPECT_EQ(text.heightForWidth(200), int(std::ceil(4 * 22.4)));
    EXPECT_EQ(text.sizeHint().height(), int(std::ceil(4 * 22.4)));

    const auto bands = inkBands(render(text, {200, text.sizeHint().height()}));
    ASSERT_EQ(bands.size(), 4u);
    const double pitch = double(bands[3].top - bands[0].top) / 3;
    EXPECT_NEAR(pitch, 22.4, 0.5) << "body text draws 22.4 px lines, not the font's own spacing";
}

TEST_F(TextLineHeight, WrappedLinesCountTowardsTheHeightForWidth)
{
    VexoText text(QStringLiteral("一二三四五六七八九十一二三四五六七八九十"), body(), &root);
    text.setWordWrap(true);
    const int perLine = QFontMetrics(text.font()).horizontalAdvance(QStringLiteral("一二三四五"));
    const int lines = text.lineCountForWidth(perLine + 1);
    EXPECT_EQ(lines, 4);
    EXPECT_EQ(text.heightForWidth(perLine + 1), int(std::ceil(lines * 22.4)));
}

// The height a width was answered with holds only for the text, font and wrapping it was counted
// with: each change is counted again.
TEST_F(TextLineHeight, TheHeightForAWidthFollowsTheTextFontAndWrapping)
{
    VexoText text(QStringLiteral("一二三四五六七八九十一二三四五六七八九十"), body(), &root);
    text.setWordWrap(true);
    const int width = QFontMetrics(text.font()).horizontalAdvance(QStringLiteral("一二三四五")) + 1;
    ASSERT_EQ(text.lineCountForWidth(width), 4);
    const int fourLines = text.heightForWidth(width);

    text.setText(QStringLiteral("一二三四五六七八九十"));
    EXPECT_EQ(text.lineCountForWidth(width), 2) << "a shorter text kept the count of the longer one";
    EXPECT_LT(text.heightForWidth(width), fourLines);

    QFont larger = text.font();
    larger.setPixelSize(QFontInfo(text.font()).pixelSize() * 2);
    text.setFont(larger);
    EXPECT_GT(text.lineCountForWidth(width), 2) << "a larger font kept the count of the smaller one";

    text.setWordWrap(false);
    EXPECT_EQ(text.lineCountForWidth(width), 1) << "a text that no longer wraps kept its wrapped count";
}

TEST_F(TextLineHeight, AWrappedParagraphNeverEndsOnOneCharacter)
{
    struct Case
    {
        QString text;
        int charactersOnFirstLine; // the width holds this many, leaving one alone at the end
    };
    const QList<Case> cases = {
        {QStringLiteral("すべての参加者に録音を告知し、必要な同意を得ました"), 24},
        {QStringLiteral("我已告知所有参会人并取得必要的录音同意"), 18},
        {QStringLiteral("一二三四五六七八九十一"), 10},
        {QStringLiteral("録音とプライバシーの説明をご覧ください。"), 18}, // "い。" is one character and its stop
    };
    for (const Case &c : cases) {
        VexoText text(c.text, body(), &root);
        text.setWordWrap(true);
        const int width = QFontMetrics(text.font()).horizontalAdvance(c.text.left(c.charactersOnFirstLine)) + 1;
        const QStringList lines = text.lines(width);
        ASSERT_EQ(lines.size(), 2) << c.text.toStdString();
        EXPECT_GE(lines.last().trimmed().size(), 3 - int(!lines.last().endsWith(u'。'))) << c.text.toStdString();
        EXPECT_EQ(lines.join(QString()), c.text) << "no character lost or doubled";
        EXPECT_EQ(text.lineCountForWidth(width), 2);
    }
    // A last line of several characters stays as it was.
    VexoText text(QStringLiteral("一二三四五六七八九十一二三"), body(), &root);
    text.setWordWrap(true);
    const int width = QFontMetrics(text.font()).horizontalAdvance(QStringLiteral("一二三四五六七八九十")) + 1;
    EXPECT_EQ(text.lines(width), (QStringList{QStringLiteral("一二三四五六七八九十"), QStringLiteral("一二三")}));
}

TEST_F(TextLineHeight, ALineCapShowsWholeLinesOnly)
{
    // Five lines of text capped at two: exactly two lines high, the first not clipped at the top
    // and no part of a third line showing.
    VexoText single(QStringLiteral("国"), body(1), &root);
    const auto reference = inkBands(render(single, {200, int(std::ceil(22.4))}));
    ASSERT_EQ(reference.size(), 1u);
    const int glyphHeight = reference[0].bottom - reference[0].top;

    VexoText capped(QStringLiteral("国\n国\n国\n国\n国"), body(2), &root);
    EXPECT_EQ(capped.maximumHeight(), int(std::ceil(2 * 22.4)));
    EXPECT_EQ(capped.sizeHint().height(), int(std::ceil(2 * 22.4)));
    // Even when the layout hands it more, only two lines are drawn.
    const auto bands = inkBands(render(capped, {200, 80}));
    ASSERT_EQ(bands.size(), 2u);
    for (const Band &b : bands)
        EXPECT_EQ(b.bottom - b.top, glyphHeight) << "each shown line is drawn whole";
    const auto exact = inkBands(render(capped, {200, capped.maximumHeight()}));
    ASSERT_EQ(exact.size(), 2u);
    EXPECT_GT(exact[0].top, 0) << "the first line keeps its top";
    EXPECT_LT(exact[1].bottom, capped.maximumHeight() - 1);
}

TEST_F(TextLineHeight, EllipsisEndsTheLastShownLine)
{
    VexoText::Options o = body(1);
    o.ellipsis = true;
    VexoText text(QStringLiteral("这是一段很长很长很长很长很长很长的会议标题"), o, &root);
    text.resize(80, text.sizeHint().height());
    EXPECT_EQ(text.sizeHint().height(), int(std::ceil(22.4)));
    const auto bands = inkBands(render(text, {80, text.sizeHint().height()}));
    EXPECT_EQ(bands.size(), 1u);
}

// How a text longer than its box overflows, by line cap and ellipsis: an ellipsis without a line
// cap reads as one line cut at its end, like a cap of one line.
TEST_F(TextLineHeight, OverflowByLineCapAndEllipsis)
{
    const QString text = QStringLiteral("Weekly product sync with the design team about the new onboarding flow");
    const QChar ellipsis(0x2026);
    const QSize area(160, 10 * 23); // room for far more lines than the text takes
    const struct
    {
        const char *name;
        std::optional<int> maxLines;
        bool ellipsis;
        int drawn; // 0: every line the text takes at the width
        bool lastElided;
    } cases[] = {
        {"no cap, no ellipsis: wraps", std::nullopt, false, 0, false},
        {"no cap, ellipsis: one line", std::nullopt, true, 1, true},
        {"one line, no ellipsis: clipped", 1, false, 1, false},
        {"one line, ellipsis", 1, true, 1, true},
        {"two lines, no ellipsis", 2, false, 2, false},
        {"two lines, ellipsis", 2, true, 2, true},
    };
    const int wrapped = VexoText(text, body(), &root).lineCountForWidth(area.width());
    ASSERT_GT(wrapped, 2);
    for (const auto &c : cases) {
        VexoText::Options o = body(c.maxLines);
        o.ellipsis = c.ellipsis;
        VexoText label(text, o, &root);
        const int lines = c.drawn ? c.drawn : wrapped;
        const int linesHigh = int(std::ceil(lines * 22.4));

        const QStringList drawn = label.drawnLines(area);
        ASSERT_EQ(drawn.size(), lines) << c.name;
        EXPECT_EQ(drawn.constLast().endsWith(ellipsis), c.lastElided) << c.name;
        // What is shown is the text's start (wrapped lines drop their break spaces).
        QString shown = drawn.join(QString()).remove(u' ');
        if (c.lastElided)
            shown.chop(1);
        EXPECT_TRUE(QString(text).remove(u' ').startsWith(shown)) << c.name << ": " << drawn.join(u'|').toStdString();

        const bool oneLine = lines == 1;
        EXPECT_EQ(label.hasHeightForWidth(), !oneLine) << c.name;
        if (oneLine) {
            EXPECT_EQ(label.sizeHint().height(), linesHigh) << c.name;
            EXPECT_EQ(label.minimumSizeHint().height(), linesHigh) << c.name;
        } else {
            EXPECT_EQ(label.heightForWidth(area.width()), linesHigh) << c.name;
        }
        EXPECT_EQ(label.maximumHeight(), c.maxLines || c.ellipsis ? linesHigh : QWIDGETSIZE_MAX) << c.name;
        EXPECT_EQ(inkBands(render(label, area)).size(), size_t(lines)) << c.name;
    }
}

// A one-line text asks for its whole width, so a row with room shows it uncut; a row short of room
// cuts it down, and the ellipsis ends what is left.
// Also with digits set at equal advances, which take more room than the font's own "1"s.
TEST_F(TextLineHeight, AnElidingLineTakesTheRoomItNeedsAndGivesWayInANarrowRow)
{
    const QString text = QStringLiteral("Weekly sync 11/11 11:11 with the design team");
    for (const bool tabular : {false, true}) {
        for (const std::optional<int> maxLines : {std::optional<int>(), std::optional<int>(1)}) {
            const std::string name = std::string(maxLines ? "maxLines 1" : "no maxLines") + (tabular ? ", tabular" : "");
            QWidget row(&root);
            auto *layout = new QHBoxLayout(&row); // owned by the row
            layout->setContentsMargins(0, 0, 0, 0);
            VexoText::Options o = body(maxLines);
            o.ellipsis = true;
            o.tabularFigures = tabular;
            auto *label = new VexoText(text, o, &row); // owned by the row
            layout->addWidget(label);
            layout->addStretch(1);
            const auto advance = [&](const QString &line) {
                return tabular ? tabularFigureAdvance(line, label->font()) : QFontMetricsF(label->font()).horizontalAdvance(line);
            };
            const int natural = int(std::ceil(advance(text)));
            EXPECT_GE(label->sizeHint().width(), natural) << name;

            layout->setGeometry(QRect(0, 0, natural + 200, 40));
            EXPECT_GE(label->width(), natural) << name;
            EXPECT_EQ(label->drawnLines(label->contentsRect().size()), QStringList{text}) << name;

            EXPECT_LT(layout->minimumSize().width(), natural / 2) << name << ": the row may be narrower than the text";
            layout->setGeometry(QRect(0, 0, natural / 2, 40));
            EXPECT_LE(label->width(), natural / 2) << name;
            const QStringList cut = label->drawnLines(label->contentsRect().size());
            ASSERT_EQ(cut.size(), 1) << name;
            EXPECT_TRUE(cut.first().endsWith(QChar(0x2026))) << name << ": " << cut.first().toStdString();
            EXPECT_LE(advance(cut.first()), label->contentsRect().width()) << name << ": " << cut.first().toStdString();
        }
    }
}

TEST(TypeFonts, LobsterResolvesToThePackagedFace)
{
    installVexoFontSubstitutions();
    VexoTextStyle style;
    style.fontFamily = QStringLiteral("Lobster");
    style.fontSize = 20;
    EXPECT_EQ(QFontInfo(style.toFont()).family(), QStringLiteral("Lobster Two"))
        << "the type scale's Lobster must not fall back to a serif";
}

} // namespace
