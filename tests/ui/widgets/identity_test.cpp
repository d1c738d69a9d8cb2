/*
 * Checks avatars, contact rows, headers, surfaces and dividers against the theme's colours and
 * fixed metrics. Most tests share a fixture whose root is already shown with a light theme scope
 * on it, and create their widgets as children of that root. Expected colours are read from that
 * scope, while sizes are written out as numbers. The contact row is also driven by hover, mouse
 * and key events, and its taps are counted through a callback.
 */
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_accessibility.h"
#include "widgets/base/vexo_avatar.h"
#include "widgets/base/vexo_header.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_surface.h"

#include <QHBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

class IdentityTest : public ::testing::Test
{
protected:
    IdentityTest()
    {
        scope = new VexoThemeScope(&root, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        root.resize(480, 320);
        root.show();
    }
    [[nodiscard]] const VexoColors &colors() const { return scope->theme().colors; }

    QWidget root;
    // Set up on root and not deleted by the fixture, so use it only while root lives.
    VexoThemeScope *scope;
};

TEST_F(IdentityTest, AvatarSizesTonesAndFallbackToInitials)
{
    struct Case { VexoAvatarTone tone; VexoColor fill; VexoTextTone initials; };
    const Case tones[] = {{VexoAvatarTone::brand, colors().actionAccent, VexoTextTone::inverse},
                          {VexoAvatarTone::neutral, colors().borderStrong, VexoTextTone::secondary},
                          {VexoAvatarTone::soft, colors().actionAccentMist, VexoTextTone::accent}};
    for (const Case &c : tones) {
        VexoAvatar a({QStringLiteral("林"), VexoAvatarSize::md, c.tone}, &root);
        EXPECT_EQ(a.fillColor(), c.fill);
        EXPECT_EQ(a.initialsText()->options().tone, c.initials);
    }
    const std::pair<VexoAvatarSize, int> sizes[] = {{VexoAvatarSize::sm, 34}, {VexoAvatarSize::md, 40},
                                                    {VexoAvatarSize::lg, 44}};
    // Each avatar is a temporary that is gone at the end of the statement, so its size must be
    // right straight from the constructor.
    for (const auto &[size, d] : sizes)
        EXPECT_EQ(VexoAvatar({QStringLiteral("A"), size}, &root).size(), QSize(d, d));

    // The path names no existing picture, which forces the fallback to initials.
    VexoAvatar broken({QStringLiteral("图"), VexoAvatarSize::lg, VexoAvatarTone::soft,
                       QStringLiteral("assets/no-such-picture.png")},
                      &root);
    EXPECT_FALSE(broken.showsPicture());
    // A child created after its parent was shown stays hidden until it is shown itself, so
    // isVisible() would be false here. isVisibleTo() asks only whether the initials would appear
    // once the avatar does.
    EXPECT_TRUE(broken.initialsText()->isVisibleTo(&broken));
    EXPECT_EQ(VexoAccessibility::roleOf(&broken), QAccessible::Graphic);
    EXPECT_EQ(broken.accessibleName(), QStringLiteral("图"));
    const QRect text = broken.initialsText()->geometry();
    // QRect::center() rounds down: a text filling all 44 rows has its centre at (0 + 43) / 2 = 21,
    // against 44 / 2 = 22, so a difference of 1 is allowed.
    EXPECT_NEAR(text.center().y(), broken.height() / 2, 1) << "initials are centred";
}

TEST(AvatarInitial, FirstUserPerceivedCharacter)
{
    EXPECT_EQ(avatarInitialOf(QString()), QStringLiteral("?"));
    EXPECT_EQ(avatarInitialOf(QStringLiteral("林晓")), QStringLiteral("林"));
    // The letter and its combining accent are two code units but one character to the reader, so
    // taking just the first unit would lose the accent.
    EXPECT_EQ(avatarInitialOf(QStringLiteral("e\u0301mile")), QStringLiteral("e\u0301"));
    // Three emoji joined by U+200D count as one character: 3 x 2 + 2 = 8 UTF-16 units are kept and
    // only the x is dropped.
    EXPECT_EQ(avatarInitialOf(QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467x")),
              QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467"));
}

TEST_F(IdentityTest, ContactRowHighlightsOnHoverOrSelectionAndTaps)
{
    // Captured by reference in the row's callback, so it is declared first and outlives the row.
    int taps = 0;
    VexoCompactContactRow row({.name = QStringLiteral("林晓"), .detail = QStringLiteral("产品经理"),
                               .trailing = QStringLiteral("12 次")},
                              [&] { ++taps; }, nullptr, &root);
    row.setGeometry(0, 0, 400, 48);
    row.show();
    // The name, detail and trailing text are joined with the full-width comma U+FF0C.
    EXPECT_EQ(row.accessibleName(), QStringLiteral("林晓\uFF0C产品经理\uFF0C12 次"));
    EXPECT_EQ(VexoAccessibility::roleOf(&row), QAccessible::ListItem);
    EXPECT_EQ(row.fillColor(), colors().backgroundTransparent);
    EXPECT_EQ(row.trailingText()->options().tone, VexoTextTone::tertiary);
    EXPECT_EQ(row.minimumHeight(), 32);

    // Hover is sent as a hand-made event, so the result does not depend on where the real pointer
    // is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&row, &enter);
    EXPECT_TRUE(row.isHighlighted());
    EXPECT_EQ(row.fillColor(), colors().actionAccentSoft);
    EXPECT_EQ(row.trailingText()->options().tone, VexoTextTone::accent);

    // Press and release are sent apart so that the pressed opacity can be read in between.
    QTest::mousePress(&row, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_DOUBLE_EQ(row.contentOpacity(), kVexoOpacityPressed);
    QTest::mouseRelease(&row, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(taps, 1);
    EXPECT_DOUBLE_EQ(row.contentOpacity(), 1.0);
    // QTest sends the key straight to the row whether or not it has focus, so the focus policy
    // needs its own check below. The count goes on from the mouse tap, hence 2.
    QTest::keyClick(&row, Qt::Key_Return);
    EXPECT_EQ(taps, 2);
    EXPECT_EQ(row.focusPolicy(), Qt::TabFocus);

    // No hover event is sent to this row, so its highlight can come only from being selected.
    VexoCompactContactRow selected({.name = QStringLiteral("Chen"), .selected = true}, [] {}, nullptr, &root);
    EXPECT_TRUE(selected.isHighlighted());
    QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(&selected);
    ASSERT_NE(a11y, nullptr);
    EXPECT_TRUE(a11y->state().selected);
}

TEST_F(IdentityTest, DisabledRowIgnoresTapsNeverHighlightsAndIsDimmed)
{
    int taps = 0;
    // One row covers two cases: the empty name must give the "?" initial, and the disabled flag
    // must silence a callback that is really set.
    VexoCompactContactRow row({.name = QString(), .disabled = true}, [&] { ++taps; }, nullptr, &root);
    row.setGeometry(0, 0, 300, 40);
    row.show();
    auto *avatar = qobject_cast<VexoAvatar *>(row.avatar());
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(avatar->initialsText()->text(), QStringLiteral("?"));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&row, &enter);
    EXPECT_FALSE(row.isHighlighted());
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::keyClick(&row, Qt::Key_Space);
    EXPECT_EQ(taps, 0);
    EXPECT_DOUBLE_EQ(row.drawOpacity(), kVexoOpacityInactive);
    EXPECT_EQ(row.focusPolicy(), Qt::NoFocus);
}

TEST_F(IdentityTest, ContactRowTakesAGivenAvatarAndDrawsItsDivider)
{
    // Created without a parent; the row adopts it and so deletes it, which is why the test does
    // not.
    auto *own = new QWidget();
    own->setFixedSize(20, 20);
    VexoCompactContactRow row({.name = QStringLiteral("A"), .showDivider = true}, [] {}, own, &root);
    EXPECT_EQ(row.avatar(), own);
    EXPECT_EQ(own->parentWidget(), &row);
    // Parts left out of the options are null rather than empty texts, so callers must check before
    // using them.
    EXPECT_EQ(row.detailText(), nullptr);
    EXPECT_EQ(row.trailingText(), nullptr);
    // The bottom margin is the usual 8 plus 1 for the divider, so the line does not eat into the
    // content's space.
    EXPECT_EQ(row.layout()->contentsMargins(), QMargins(12, 8, 12, 9)) << "room for the 1-unit divider";
}

TEST_F(IdentityTest, HeadersHoldTheirMetrics)
{
    VexoHeader header(QStringLiteral("账户与安全"), QStringLiteral("管理登录方式与隐私"), &root);
    EXPECT_EQ(header.minimumHeight(), 44);
    EXPECT_EQ(header.layout()->contentsMargins(), QMargins(16, 8, 16, 8));
    EXPECT_EQ(header.titleText()->options().variant, VexoTextVariant::titleSmall);
    EXPECT_EQ(header.titleText()->options().maxLines, 1);
    EXPECT_EQ(VexoAccessibility::roleOf(header.titleText()), QAccessible::Heading);

    // The accent tone is given for the title alone: the checks below expect both icons to keep
    // their own tints.
    VexoPageHeader page({QStringLiteral("新对话"), QStringLiteral("GPT"), VexoIcons::assetPath("chat-bubble"),
                         VexoIcons::assetPath("chevron-down"), VexoTextTone::accent},
                        &root);
    EXPECT_EQ(page.height(), 44);
    EXPECT_EQ(page.leadingIcon()->effectiveSize(), 20);
    EXPECT_EQ(page.leadingIcon()->effectiveTint(), colors().textPrimary);
    EXPECT_EQ(page.switcherIcon()->effectiveSize(), 12);
    EXPECT_EQ(page.switcherIcon()->effectiveTint(), colors().textSecondary);
    EXPECT_EQ(page.titleText()->options().tone, VexoTextTone::accent);
    EXPECT_EQ(page.modelText()->text(), QStringLiteral("GPT"));
}

TEST_F(IdentityTest, SurfaceFixedSizeAndVerticalDivider)
{
    VexoSurface sized({.variant = VexoSurfaceVariant::outline, .shadowMargin = 4, .width = 100.0, .height = 50.0},
                      &root);
    // The shadow margin is added on every side: 100 + 2 x 4 = 108 and 50 + 2 x 4 = 58, while the
    // box itself stays 100 by 50.
    EXPECT_EQ(sized.size(), QSize(108, 58));
    EXPECT_EQ(sized.boxRect().size(), QSizeF(100, 50));

    QWidget bar(&root);
    auto *l = new QHBoxLayout(&bar); // owned by bar
    // Default layout margins would take height from the line, and it could not reach the full 32.
    l->setContentsMargins(0, 0, 0, 0);
    auto *line = new VexoDivider(Qt::Vertical, std::nullopt, &bar);
    l->addWidget(line);
    bar.setFixedHeight(32);
    // The line is alone in a bar 200 wide, so a width of 1 shows that it refuses the spare room.
    bar.resize(200, 32);
    bar.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(line->size(), QSize(1, 32));
}

} // namespace
