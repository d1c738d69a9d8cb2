// Dialogs built by their route read the window they open over: its language and its style, from
// the first frame on (a dialog body built before it is parented reads neither, and shows the
// Chinese defaults and the light colours in every window).

#include "generated/l10n.h"
#include "i18n/interface_locale.h"
#include "i18n/layout_direction.h"
#include "i18n/message_facility.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_link_share_dialog.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/window_texts.h"
#include "widgets/minutes/meeting_minutes_editor_dialog.h"
#include "widgets/minutes/meeting_template_note_editor_dialog.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

namespace vexo {
namespace {

// Every fixed Chinese default that the window's language words otherwise.
QSet<QString> chineseDefaultsReplacedIn(const MessageFacility &facility)
{
    // Kept as a set because several keys may share one Chinese wording, and the caller only asks
    // whether a shown text is in it.
    QSet<QString> out;
    for (int i = 0; i < kMessageKeyCount; ++i) {
        const auto key = MessageKey(i);
        const QString chinese = defaultMessageText(key);
        // Texts with a brace are templates whose placeholders are filled before display, so the
        // raw form would not match a shown text. Texts that read the same in both languages are
        // left out as well, since seeing one says nothing about which language was used.
        if (!chinese.contains(u'{') && facility.text(key) != chinese)
            out.insert(chinese);
    }
    return out;
}

// The texts a user sees in a widget tree: labels, button labels and tool tips.
QStringList shownTexts(const QWidget &root)
{
    // Visibility is judged relative to the root, so widgets hidden inside the dialog are skipped
    // even though they exist, while the root's own state does not matter. The root itself is not
    // searched, only its descendants.
    QStringList out;
    for (const QLabel *label : root.findChildren<QLabel *>()) {
        if (label->isVisibleTo(&root))
            out << label->text();
    }
    // Button labels are read from the button itself, so they are covered even where a button
    // paints its text without a QLabel.
    for (const VexoButton *button : root.findChildren<VexoButton *>()) {
        if (button->isVisibleTo(&root))
            out << button->label();
    }
    for (const QWidget *widget : root.findChildren<QWidget *>()) {
        if (widget->isVisibleTo(&root) && !widget->toolTip().isEmpty())
            out << widget->toolTip();
    }
    return out;
}

// A dark window in one interface language with its direction, as the app's window root builds it.
class DialogLanguageWindow
{
public:
    // Splits the tag at its first underscore: "ar_AE" gives "ar" as the language and "AE" as the
    // rest.
    explicit DialogLanguageWindow(const QString &tag)
        : locale(InterfaceLocale::fromSubtags(tag.section(u'_', 0, 0), tag.section(u'_', 1)))
    {
        // The texts are loaded before the scope is attached, so whatever reads the window finds
        // the chosen language from the start.
        S::load(facility, locale);
        new WindowTextsScope(&window, facility); // owned by the window
        new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::dark, VexoThemeStyle::classic, nullptr));
        window.setLayoutDirection(layoutDirectionOf(locale));
        window.resize(1200, 800);
        window.show();
        // Lets the show events run, so a dialog opens over a window that is already on screen.
        QApplication::processEvents();
    }

    // Reads the facility directly and not through the window, so the expected text does not depend
    // on the lookup being tested.
    [[nodiscard]] S s() const { return S::of(facility); }
    // Gives queued events and short timers time to run: four rounds with a 20 ms wait each, about
    // 80 ms in all.
    static void settle()
    {
        for (int i = 0; i < 4; ++i) {
            QApplication::processEvents();
            QTest::qWait(20);
        }
    }

    InterfaceLocale locale;
    // Declared before the window and therefore destroyed after it, so the facility outlives the
    // scope that the window owns.
    MessageFacility facility;
    QWidget window;
};

// One dialog to try: how to open it over a window, and a text that proves it speaks that window's
// language.
struct DialogCase
{
    const char *name;
    std::function<VexoDialogRoute *(QWidget *window)> open;
    // A text the dialog shows in the window's language.
    std::function<QString(const S &)> expected;
};

// The minutes editor has to stay first, because the divider test below opens the first entry and
// looks for that dialog inside its route. Each call builds the options anew when a case is opened,
// so cases share nothing.
QList<DialogCase> routeBuiltDialogs()
{
    return {
        {"minutes editor",
         [](QWidget *window) {
             MeetingMinutesEditorDialog::Options options;
             options.document.title = QStringLiteral("Weekly");
             options.document.overviewMarkdown = QStringLiteral("Overview");
             options.title = QStringLiteral("Weekly");
             options.onSave = [](MeetingMinutesEditableDocument) -> QCoro::Task<bool> { co_return true; };
             return showMeetingMinutesEditorDialog(window, std::move(options), {});
         },
         [](const S &s) { return s.meetingMinutesEditDone(); }},
        {"template note editor",
         [](QWidget *window) {
             MeetingTemplateNoteEditorDialog::Options options;
             options.markdown = QStringLiteral("## Notes");
             options.title = QStringLiteral("Notes");
             options.onSave = [](QString) -> QCoro::Task<bool> { co_return true; };
             return showMeetingTemplateNoteEditorDialog(window, std::move(options), {});
         },
         [](const S &s) { return s.meetingMinutesEditDone(); }},
        {"link share",
         [](QWidget *window) {
             VexoLinkShareDialogOptions options;
             options.title = QStringLiteral("Share");
             options.link = QStringLiteral("https://share.example.com/m/1");
             options.onCopy = [](const QString &, std::function<void(bool)> done) { done(true); };
             options.key = QStringLiteral("share-dialog");
             return showVexoLinkShareDialog(window, std::move(options), {});
         },
         [](const S &s) { return s.shareSheetCopyLink(); }},
    };
}

TEST(DialogWindowLanguage, RouteBuiltDialogsShowTheWindowsLanguageOnly)
{
    // English runs left to right and Arabic right to left, so a dialog that ignored its window's
    // direction would fail for one of the two.
    for (const char *tag : {"en_US", "ar_AE"}) {
        for (const DialogCase &c : routeBuiltDialogs()) {
            // A new window for each dialog keeps one case's leftovers out of the next.
            DialogLanguageWindow window(QString::fromLatin1(tag));
            // Depends on the language just loaded, so it is worked out for each window and not
            // once for the whole test.
            const QSet<QString> chinese = chineseDefaultsReplacedIn(window.facility);
            VexoDialogRoute *route = c.open(&window.window);
            ASSERT_NE(route, nullptr) << c.name;
            DialogLanguageWindow::settle();
            const QStringList shown = shownTexts(*route);
            const std::string where = std::string(tag) + " " + c.name + ": " + shown.join(u'|').toStdString();
            // The positive half of the check: without it, a dialog that showed no text at all
            // would pass the loop below.
            EXPECT_TRUE(shown.contains(c.expected(window.s()))) << where;
            for (const QString &text : shown)
                EXPECT_FALSE(chinese.contains(text)) << where << "\n  Chinese default shown: " << text.toStdString();
            EXPECT_EQ(route->layoutDirection(), layoutDirectionOf(window.locale)) << where;
            // Closes the dialog and lets the follow-up events run while the window it was opened
            // over still exists.
            route->close();
            DialogLanguageWindow::settle();
        }
    }
}

// The colour of the middle pixel of a one-unit line, as drawn into the window.
QColor drawnLineColour(QWidget *line)
{
    // Measures the grabbed image and not the widget, since a scaled display gives a one-unit line
    // more pixels. The halves are whole numbers: a height of 1 reads row 0, a height of 2 reads
    // row 1.
    const QImage image = line->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

TEST(DialogWindowLanguage, MinutesEditorDividersTakeTheDarkStylesBorderAndFollowASwitch)
{
    DialogLanguageWindow window(QStringLiteral("en_US"));
    VexoDialogRoute *route = routeBuiltDialogs().first().open(&window.window);
    ASSERT_NE(route, nullptr);
    DialogLanguageWindow::settle();
    // The route is only the container; the dividers are children of the dialog inside it.
    auto *dialog = route->findChild<MeetingMinutesEditorDialog *>();
    ASSERT_NE(dialog, nullptr);
    // The lines under the title bar and under the toolbar.
    QList<QWidget *> lines;
    // The dividers carry no name to search for, so they are recognised by shape: direct children
    // one unit high and wider than half the dialog, which leaves out short separators.
    for (QWidget *child : dialog->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->isVisibleTo(dialog) && child->height() == 1 && child->width() > dialog->width() / 2)
            lines << child;
    }
    // Fixes the number, because with an empty list the colour loops below would pass without
    // checking anything.
    ASSERT_EQ(lines.size(), 2);
    // Expected colours come from the window's theme. The comparison by name uses the #rrggbb form,
    // so a difference in alpha alone would go unnoticed.
    const QColor dark = vexo(&window.window).borderDefault.toQColor();
    for (QWidget *line : lines)
        EXPECT_EQ(drawnLineColour(line).name().toStdString(), dark.name().toStdString()) << "y=" << line->y();

    // Switches the style with the dialog open. The line widgets collected above are used again
    // afterwards, so they have to survive the switch and repaint in place.
    VexoThemeScope::of(&window.window)->setTheme(VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
    DialogLanguageWindow::settle();
    const QColor light = vexo(&window.window).borderDefault.toQColor();
    // If both styles had the same border colour, the last loop would pass even for dividers that
    // never changed.
    ASSERT_NE(light.name(), dark.name());
    for (QWidget *line : lines)
        EXPECT_EQ(drawnLineColour(line).name().toStdString(), light.name().toStdString()) << "y=" << line->y();
}

} // namespace
} // namespace vexo
