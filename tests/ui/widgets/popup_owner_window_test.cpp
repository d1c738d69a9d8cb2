// Menus, dropdowns, tooltips, date pickers and dialogs open as windows of their own; they take
// the direction, palette and font of the window they were opened from, not the application's.

#include "generated/l10n.h"
#include "i18n/interface_locale.h"
#include "i18n/layout_direction.h"
#include "i18n/message_facility.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/window_texts.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <tuple>

namespace vexo {
namespace {

// A window root as the app builds one: its own language's texts, its style, and the direction of
// its language; a button deep inside it opens the popups.
struct PopupOwnerWindow
{
    PopupOwnerWindow(const QString &language, const QString &country, VexoBrightness brightness)
    {
        const InterfaceLocale locale = InterfaceLocale::fromSubtags(language, country);
        S::load(facility, locale);
        root = std::make_unique<QWidget>();
        new WindowTextsScope(root.get(), facility); // owned by the root
        theme = new VexoThemeScope(root.get(), VexoTheme::build(brightness, VexoThemeStyle::classic, nullptr));
        root->setLayoutDirection(layoutDirectionOf(locale));
        auto *page = new QWidget(root.get());
        auto *layout = new QVBoxLayout(root.get()); // owned by the root
        layout->addWidget(page);
        auto *inner = new QVBoxLayout(page); // owned by the page
        owner = new QPushButton(QStringLiteral("open"), page);
        inner->addWidget(owner);
        root->resize(640, 420);
        root->show();
        QApplication::setActiveWindow(root.get());
        QCoreApplication::processEvents();
    }

    MessageFacility facility;
    std::unique_ptr<QWidget> root;
    VexoThemeScope *theme = nullptr;
    QPushButton *owner = nullptr;
};

// Opens one kind of popup from owner and returns its window; the popup dies with owner's window.
using PopupOpener = std::function<QWidget *(QWidget *owner)>;

struct PopupKind
{
    const char *name;
    PopupOpener open;
};

QWidget *openMenu(QWidget *owner)
{
    auto *menu = new QMenu(owner); // owned by owner
    menu->addAction(QStringLiteral("one"));
    menu->addAction(QStringLiteral("two"));
    menu->popup(owner->mapToGlobal(owner->rect().bottomLeft()));
    return menu;
}

QWidget *openDropdown(QWidget *owner)
{
    auto *combo = new QComboBox(owner); // owned by owner
    combo->addItems({QStringLiteral("one"), QStringLiteral("two")});
    combo->show();
    combo->showPopup();
    return combo->view()->window();
}

QWidget *openTooltip(QWidget *owner)
{
    QToolTip::showText(owner->mapToGlobal(owner->rect().center()), QStringLiteral("a tip"), owner);
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->windowType() == Qt::ToolTip && w->isVisible())
            return w;
    }
    return nullptr;
}

QWidget *openDatePicker(QWidget *owner)
{
    auto *picker = new QCalendarWidget(owner); // owned by owner, as the task row's picker
    picker->setWindowFlags(Qt::Popup);
    picker->move(owner->mapToGlobal(owner->rect().bottomLeft()));
    picker->show();
    return picker;
}

QWidget *openDialog(QWidget *owner)
{
    auto *dialog = new QDialog(owner->window(), Qt::Dialog | Qt::FramelessWindowHint); // owned by the window
    new QVBoxLayout(dialog);                                                           // owned by the dialog
    dialog->layout()->addWidget(new QPushButton(QStringLiteral("ok"), dialog));
    dialog->show();
    return dialog;
}

const PopupKind kPopupKinds[] = {
    {"menu", openMenu}, {"dropdown", openDropdown}, {"tooltip", openTooltip}, {"date picker", openDatePicker},
    {"dialog", openDialog},
};

class PopupOwnerWindowTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        QToolTip::hideText();
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        // Automatic, as the process started: a direction set outright would keep Qt's own Arabic
        // texts, which a later test's window installs, from turning the application right to left.
        QApplication::setLayoutDirection(Qt::LayoutDirectionAuto);
        // The pointer is the whole process's: left where a menu opened, it hovers whatever a later
        // test shows there.
        QCursor::setPos(pointerBefore);
        QCoreApplication::processEvents();
    }

    const QPoint pointerBefore = QCursor::pos();

    static QWidget *open(const PopupKind &kind, QWidget *owner)
    {
        QWidget *popup = kind.open(owner);
        QCoreApplication::processEvents();
        return popup;
    }
};

TEST_F(PopupOwnerWindowTest, EveryKindOfPopupTakesTheDirectionOfTheWindowItOpensFrom)
{
    ASSERT_EQ(QApplication::layoutDirection(), Qt::LeftToRight);
    for (const PopupKind &kind : kPopupKinds) {
        SCOPED_TRACE(kind.name);
        PopupOwnerWindow arabic(QStringLiteral("ar"), QStringLiteral("AE"), VexoBrightness::light);
        ASSERT_EQ(arabic.root->layoutDirection(), Qt::RightToLeft);
        QWidget *popup = open(kind, arabic.owner);
        ASSERT_NE(popup, nullptr);
        ASSERT_TRUE(popup->isWindow());
        EXPECT_EQ(popup->layoutDirection(), Qt::RightToLeft);
        // What lies inside the popup lays out in its direction too.
        for (const QWidget *inside : popup->findChildren<QWidget *>()) {
            if (!inside->isWindow()) {
                EXPECT_EQ(inside->layoutDirection(), Qt::RightToLeft) << inside->metaObject()->className();
            }
        }
        popup->close();

        PopupOwnerWindow chinese(QStringLiteral("zh"), QStringLiteral("CN"), VexoBrightness::light);
        popup = open(kind, chinese.owner);
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->layoutDirection(), Qt::LeftToRight);
        popup->close();
    }
}

TEST_F(PopupOwnerWindowTest, AMenuOpensTowardsTheStartOfItsWindowsLines)
{
    const QPoint at(400, 120);
    for (const auto &[language, country, rightToLeft] :
         {std::tuple{"ar", "AE", true}, std::tuple{"zh", "CN", false}}) {
        SCOPED_TRACE(language);
        PopupOwnerWindow window(QString::fromLatin1(language), QString::fromLatin1(country), VexoBrightness::light);
        auto *menu = new QMenu(window.owner); // owned by the owner
        menu->addAction(QStringLiteral("one"));
        QCursor::setPos(at); // a context menu opens at the pointer
        menu->popup(at);
        QCoreApplication::processEvents();
        // Right to left, the menu hangs to the left of the point; left to right, to its right.
        if (rightToLeft) {
            EXPECT_EQ(menu->geometry().right() + 1, at.x());
        } else {
            EXPECT_EQ(menu->geometry().left(), at.x());
        }
        menu->close();
    }
}

TEST_F(PopupOwnerWindowTest, ALeftToRightWindowKeepsItsPopupsLeftToRightInARightToLeftApplication)
{
    QApplication::setLayoutDirection(Qt::RightToLeft);
    for (const PopupKind &kind : kPopupKinds) {
        SCOPED_TRACE(kind.name);
        PopupOwnerWindow english(QStringLiteral("en"), QStringLiteral("US"), VexoBrightness::light);
        english.root->setLayoutDirection(Qt::LeftToRight); // the window sets its own, as every root does
        QWidget *popup = open(kind, english.owner);
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->layoutDirection(), Qt::LeftToRight);
        popup->close();
    }
}

TEST_F(PopupOwnerWindowTest, AnOpenDialogFollowsItsWindowsLanguageSwitchAndNestedMenusFollowTheirMenu)
{
    PopupOwnerWindow window(QStringLiteral("ar"), QStringLiteral("AE"), VexoBrightness::light);
    QWidget *dialog = open(kPopupKinds[4], window.owner);
    auto *menu = new QMenu(window.owner); // owned by the owner
    auto *submenu = new QMenu(QStringLiteral("more"), menu); // owned by the menu
    submenu->addAction(QStringLiteral("three"));
    menu->addMenu(submenu);
    menu->ensurePolished();
    submenu->ensurePolished();
    EXPECT_EQ(submenu->layoutDirection(), Qt::RightToLeft);

    window.root->setLayoutDirection(Qt::LeftToRight); // the window switched to a left-to-right language
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(menu->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(submenu->layoutDirection(), Qt::LeftToRight);
    window.root->setLayoutDirection(Qt::RightToLeft);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(submenu->layoutDirection(), Qt::RightToLeft);
}

TEST_F(PopupOwnerWindowTest, APopupThatSetsItsOwnDirectionKeepsIt)
{
    PopupOwnerWindow window(QStringLiteral("ar"), QStringLiteral("AE"), VexoBrightness::light);
    // A strip of figures is always laid out left to right, whatever the window's language.
    auto *figures = new QWidget(window.owner, Qt::ToolTip); // owned by the owner
    figures->setLayoutDirection(Qt::LeftToRight);
    figures->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(figures->layoutDirection(), Qt::LeftToRight);
    window.root->setLayoutDirection(Qt::LeftToRight);
    window.root->setLayoutDirection(Qt::RightToLeft);
    QCoreApplication::processEvents();
    EXPECT_EQ(figures->layoutDirection(), Qt::LeftToRight);
}

TEST_F(PopupOwnerWindowTest, PopupsTakeTheStyleOfTheirWindowAndFollowItsChange)
{
    PopupOwnerWindow dark(QStringLiteral("zh"), QStringLiteral("CN"), VexoBrightness::dark);
    PopupOwnerWindow light(QStringLiteral("zh"), QStringLiteral("CN"), VexoBrightness::light);
    const QColor darkCanvas = dark.theme->theme().palette().color(QPalette::Window);
    const QColor lightCanvas = light.theme->theme().palette().color(QPalette::Window);
    ASSERT_NE(darkCanvas, lightCanvas);
    for (const PopupKind &kind : {kPopupKinds[3], kPopupKinds[4]}) {
        SCOPED_TRACE(kind.name);
        QWidget *inDark = open(kind, dark.owner);
        EXPECT_EQ(inDark->palette().color(QPalette::Window), darkCanvas);
        EXPECT_EQ(inDark->font(), dark.root->font());
        inDark->close();
        QWidget *inLight = open(kind, light.owner);
        EXPECT_EQ(inLight->palette().color(QPalette::Window), lightCanvas);
        // The window's style switches while the popup is open.
        light.theme->setTheme(VexoTheme::build(VexoBrightness::dark, VexoThemeStyle::classic, nullptr));
        QCoreApplication::processEvents();
        EXPECT_EQ(inLight->palette().color(QPalette::Window), darkCanvas);
        light.theme->setTheme(VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        inLight->close();
    }
}

} // namespace
} // namespace vexo
