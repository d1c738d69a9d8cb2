#include "pages/dev/feature_test_user_info_page.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vexo {
namespace {

const QString kToken = QStringLiteral("tok_ABCDEFGHIJKLMNOPQRSTUVWXYZ_9876");

class FeatureTestUserInfoPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        new VexoThemeScope(window.get(), VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        new QVBoxLayout(window.get());
        UserSession session;
        session.userId = QStringLiteral("u-42");
        session.userToken = kToken;
        snapshot.session = session;
        snapshot.headers = {{QStringLiteral("x-user-id"), QStringLiteral("u-42")},
                            {QStringLiteral("x-user-token"), kToken}};
        page = new FeatureTestUserInfoPage([this] { return snapshot; }, window.get());
        window->layout()->addWidget(page);
        window->resize(520, 900);
        window->show();
    }

    void press(const QString &label)
    {
        auto *button = page->findChild<VexoIconButton *>(QStringLiteral("copy:") + label);
        ASSERT_NE(button, nullptr) << label.toStdString();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }

    QStringList toasts() const
    {
        QStringList texts;
        for (VexoToast *toast : window->findChildren<VexoToast *>())
            texts << toast->messageLabel()->text();
        return texts;
    }

    FeatureTestUserInfoSnapshot snapshot;
    std::unique_ptr<QWidget> window;
    FeatureTestUserInfoPage *page = nullptr;
};

// The clipboard is readable by every program: no copy button and no shown value hands out the
// whole token.
TEST_F(FeatureTestUserInfoPageTest, NoRowShowsOrCopiesTheWholeToken)
{
    for (VexoText *text : page->findChildren<VexoText *>())
        EXPECT_FALSE(text->text().contains(kToken)) << text->objectName().toStdString();
    const QList<VexoIconButton *> buttons = page->findChildren<VexoIconButton *>();
    int copies = 0;
    for (VexoIconButton *button : buttons) {
        if (!button->objectName().startsWith(QStringLiteral("copy:")))
            continue;
        ++copies;
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        EXPECT_FALSE(QGuiApplication::clipboard()->text().contains(kToken)) << button->objectName().toStdString();
    }
    EXPECT_GE(copies, 3);

    press(QStringLiteral("userToken（脱敏）"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("tok_AB") + QChar(0x2026) + QStringLiteral("9876"));
    EXPECT_TRUE(toasts().contains(QStringLiteral("已复制到剪贴板")));
}

TEST_F(FeatureTestUserInfoPageTest, SignedOutHidesTheSessionAndCopyingEmptyWarns)
{
    snapshot.session.reset();
    snapshot.headers.clear();
    page->rebuild();
    auto *signedIn = page->findChild<VexoText *>(QStringLiteral("value:signedIn"));
    ASSERT_NE(signedIn, nullptr);
    EXPECT_EQ(signedIn->text(), QStringLiteral("false"));
    EXPECT_EQ(page->findChild<VexoText *>(QStringLiteral("value:userId"))->text(), QStringLiteral("（空）"));
    EXPECT_EQ(page->findChild<VexoText *>(QStringLiteral("value:raw")), nullptr);

    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    press(QStringLiteral("userId"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_TRUE(toasts().contains(QStringLiteral("userId 为空")));
    press(QStringLiteral("headers.json"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("{}"));
    press(QStringLiteral("environment"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), appEnvironmentSecondLine(AppEnvironment::pro));
}

} // namespace
} // namespace vexo
