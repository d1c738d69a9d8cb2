/*
 * Builds a translation turn 600 pixels wide in the overlay test window and checks its geometry,
 * text options, colours and avatar initials, including the case of an empty speaker. Each test
 * gets its widget from one helper, which shows and settles it so that positions can be read and
 * pixels grabbed.
 */
#include "overlay_test_support.h"

#include "widgets/base/vexo_avatar.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_translation_turn.h"

#include <QImage>

using namespace vexo;

namespace {

class TranslationTurnTest : public test::OverlayWindowTest
{
protected:
    VexoTranslationTurn *turn(const QString &speaker, const QString &source, const QString &translation)
    {
        auto *t = new VexoTranslationTurn(speaker, source, translation, QStringLiteral("译文"),
                                          scope->theme().colors.actionAccent, &window);
        // heightForWidth gives a negative value when a widget's height does not depend on its
        // width; the size hint is used then.
        t->setGeometry(0, 0, 600, t->heightForWidth(600) > 0 ? t->heightForWidth(600) : t->sizeHint().height());
        t->show();
        settle();
        return t;
    }
};

TEST_F(TranslationTurnTest, TwoEqualColumnsWithFixedHeaders)
{
    auto *t = turn(QStringLiteral("王小明"), QStringLiteral("今天我们讨论一下第三季度的预算和招聘计划。"),
                   QStringLiteral("Today let's go over the third-quarter budget and the hiring plan, in detail."));
    EXPECT_EQ(t->sourceHeader()->height(), 34);
    EXPECT_EQ(t->translationHeader()->height(), 34);
    EXPECT_EQ(t->sourceHeader()->width(), t->translationHeader()->width()) << "equal columns despite unequal texts";
    EXPECT_LT(t->sourceHeader()->geometry().right(), t->translationHeader()->mapTo(t, QPoint()).x());
    // Only the first character of the three-character name is used.
    EXPECT_EQ(t->avatar()->initialsText()->text(), QStringLiteral("王"));
    EXPECT_EQ(t->speakerText()->options().maxLines, 1);
    EXPECT_TRUE(t->speakerText()->options().ellipsis);
    EXPECT_EQ(t->translationLabelText()->text(), QStringLiteral("译文"));
    EXPECT_EQ(t->translationLabelText()->options().weight, VexoTextWeight::medium);
    EXPECT_EQ(t->translationText()->resolvedStyle().color, scope->theme().colors.actionAccent);
    EXPECT_EQ(t->sourceText()->resolvedStyle().color, scope->theme().colors.textPrimary);
    // Texts sit below their headers.
    EXPECT_GT(t->sourceText()->mapTo(t, QPoint()).y(), t->sourceHeader()->mapTo(t, QPoint()).y() + 33);
    // The line below the turn.
    const QImage shot = t->grab().toImage();
    // Samples the bottom pixel row halfway across. rgb() reports full opacity for both colours, so
    // alpha plays no part in the comparison.
    EXPECT_EQ(shot.pixelColor(300, t->height() - 1).rgb(), scope->theme().colors.borderDefault.toQColor().rgb());
}

TEST_F(TranslationTurnTest, EmptySpeakerShowsAQuestionMark)
{
    auto *t = turn(QString(), QStringLiteral("你好"), QStringLiteral("Hello"));
    // An empty name has no first character to take, so the avatar shows a placeholder.
    EXPECT_EQ(t->avatar()->initialsText()->text(), QStringLiteral("?"));
}

} // namespace
