/*
 * Opens real file dialogs through DesktopFilePicker and checks what they answer, where they start,
 * which language and direction they take from their parent window, and how the name filters are
 * spelled. The base fixture holds a temporary folder tree, a preference store and a shown window;
 * the language fixture adds a message facility and a texts scope on that window. A test opens a
 * dialog, drives it by code, and then reads the callback's answer, the store or the dialog's own
 * widgets. The dialogs run without a nested event loop, so the tests close them themselves with
 * accept or reject.
 */
#include "common/preference_store.h"
#include "i18n/app_localization_delegate.h"
#include "i18n/interface_locale.h"
#include "i18n/layout_direction.h"
#include "i18n/message_facility.h"
#include "utils/file_picker_prefs.h"
#include "widgets/base/window_texts.h"
#include "widgets/desktop_file_picker.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QDialogButtonBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

// Two folders with a file each, a store, and a parent window for the dialog.
class DesktopFilePickerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion in SetUp keeps the test body from running, so the tests can count on
        // both folders being there.
        ASSERT_TRUE(QDir(root.path()).mkpath("a") && QDir(root.path()).mkpath("b"));
        for (const QString &name : {QStringLiteral("a/one.txt"), QStringLiteral("b/two.wav"), QStringLiteral("b/three.wav")}) {
            QFile file(root.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        window.show();
    }

    // Reads the store directly and not through the picker. A missing key comes back as an empty
    // string, which equals no folder under root.
    QString remembered() const
    {
        return prefs->getString(QString::fromLatin1(DesktopFilePickerPrefs::kLastOpenDirectoryKey)).value_or(QString());
    }

    // The order of these members matters: prefs takes its path from root, so root has to be made
    // first. On the way out the window goes first and the temporary folder last.
    QTemporaryDir root;
    std::shared_ptr<PreferenceStore> prefs = std::make_shared<PreferenceStore>(root.filePath("prefs.json"));
    QWidget window;
};

} // namespace

TEST_F(DesktopFilePickerTest, PickingRemembersTheFolderAndTheNextDialogStartsThere)
{
    // The outer optional tells whether the callback ran at all, the inner one whether files were
    // picked, so "not answered yet" and "cancelled" stay apart.
    std::optional<std::optional<QList<DesktopPickedFile>>> answer;
    QFileDialog *dialog = DesktopFilePicker::pickFiles(&window, prefs, {.allowMultiple = true},
                                                       [&](auto files) { answer = std::move(files); });
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible()) << "shown without a nested event loop";
    EXPECT_FALSE(window.isModal() || dialog->isModal()) << "the parent window is not locked";
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_FALSE(answer) << "nothing is answered before the dialog closes";

    dialog->setDirectory(root.filePath("b"));
    // Several names at once, each in quotes, is the form the file name box of Qt's own dialog uses
    // for a multiple selection.
    dialog->selectFile(QStringLiteral("\"two.wav\" \"three.wav\""));
    // accept() is protected in QFileDialog, so it is called by name. Within one thread the call
    // runs at once, and the answer can be checked on the next line.
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(answer && *answer);
    ASSERT_EQ((*answer)->size(), 2);
    EXPECT_EQ((*answer)->first().name, QStringLiteral("two.wav"));
    EXPECT_EQ(remembered(), root.filePath("b"));

    // Default options pick a single file, hence ExistingFile below. The callback is empty because
    // this dialog is opened only to see where it starts.
    QFileDialog *next = DesktopFilePicker::pickFiles(&window, prefs, {}, {});
    EXPECT_EQ(QDir(next->directory()).absolutePath(), root.filePath("b"));
    EXPECT_EQ(next->fileMode(), QFileDialog::ExistingFile);
    next->reject();
}

TEST_F(DesktopFilePickerTest, CancellingAnswersNoneAndKeepsTheRememberedFolder)
{
    prefs->setString(QString::fromLatin1(DesktopFilePickerPrefs::kLastOpenDirectoryKey), root.filePath("a"));
    int calls = 0;
    // Starts out holding an empty list, so the check for no value below proves that the callback
    // stored one, and does not pass merely because nothing was written.
    std::optional<QList<DesktopPickedFile>> answer = QList<DesktopPickedFile>{};
    QFileDialog *dialog = DesktopFilePicker::pickFiles(&window, prefs, {}, [&](auto files) {
        ++calls;
        answer = std::move(files);
    });
    EXPECT_EQ(QDir(dialog->directory()).absolutePath(), root.filePath("a"));
    dialog->reject();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(answer);
    EXPECT_EQ(remembered(), root.filePath("a"));
}

// A remembered folder that is gone, or none at all, starts the dialog at home: never in the
// program's working folder.
TEST_F(DesktopFilePickerTest, WithoutAUsableRememberedFolderTheDialogStartsAtHome)
{
    // Were the two the same folder, a dialog that fell back to the working folder would pass the
    // checks below unnoticed.
    ASSERT_NE(QDir::currentPath(), QDir::homePath()) << "the case needs a working folder other than home";
    QFileDialog *fresh = DesktopFilePicker::pickFiles(&window, prefs, {}, {});
    EXPECT_EQ(QDir(fresh->directory()).absolutePath(), QDir(QDir::homePath()).absolutePath());
    fresh->reject();

    // SetUp makes only a and b, so this path stands for a folder deleted since it was remembered.
    prefs->setString(QString::fromLatin1(DesktopFilePickerPrefs::kLastOpenDirectoryKey), root.filePath("gone"));
    QFileDialog *stale = DesktopFilePicker::pickFiles(&window, prefs, {}, {});
    EXPECT_EQ(QDir(stale->directory()).absolutePath(), QDir(QDir::homePath()).absolutePath());
    stale->reject();
}

namespace {

// Qt's own translation of one of the file dialog's texts, read straight from the installed files.
QString qtTranslated(const char *localeName, const char *text)
{
    // The translator is loaded but not installed on the application, so reading a text here does
    // not change what the dialogs show. An empty result means that the file did not load or holds
    // no such text.
    QTranslator translator;
    if (!translator.load(QLocale(QString::fromLatin1(localeName)), QStringLiteral("qt"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return {};
    return translator.translate("QFileDialog", text);
}

// A window speaking a language, as the window root sets one up.
class DesktopFilePickerLanguageTest : public DesktopFilePickerTest
{
protected:
    // May be called again to switch the same window's language: the facility is loaded anew, while
    // the scope made by the first call is reused. notifyChanged comes last, once both the messages
    // and the direction are those of the new language.
    void speak(const char *language, const char *region)
    {
        const InterfaceLocale locale = InterfaceLocale::fromSubtags(QString::fromLatin1(language), QString::fromLatin1(region));
        AppLocalizationDelegate().load(facility, locale);
        if (!scope)
            scope = new WindowTextsScope(&window, facility); // owned by the window
        window.setLayoutDirection(layoutDirectionOf(locale));
        scope->notifyChanged();
    }

    // Opens a dialog, reads the label by its object name and closes the dialog again. It also
    // leaves the dialog's layout direction in the direction field, so a test has to call this
    // before it looks there. Without the label it returns a marker text, which fails the
    // comparison instead of crashing on a null pointer.
    [[nodiscard]] QString lookInText()
    {
        QFileDialog *dialog = DesktopFilePicker::pickFiles(&window, prefs, {}, {});
        auto *label = dialog->findChild<QLabel *>(QStringLiteral("lookInLabel"));
        const QString text = label ? label->text() : QStringLiteral("<no label>");
        direction = dialog->layoutDirection();
        dialog->reject();
        return text;
    }

    MessageFacility facility;
    WindowTextsScope *scope = nullptr;
    Qt::LayoutDirection direction = Qt::LeftToRight;
};

} // namespace

TEST_F(DesktopFilePickerLanguageTest, TheDialogSpeaksTheWindowsLanguageAndFollowsASwitch)
{
    const QString chinese = qtTranslated("zh_CN", "Look in:");
    const QString arabic = qtTranslated("ar_AE", "Look in:");
    ASSERT_FALSE(chinese.isEmpty() || arabic.isEmpty()) << "Qt's translations are not installed";
    // If the translation equalled the English source text, the Chinese check would also pass for a
    // dialog that was not translated at all.
    ASSERT_NE(chinese, QStringLiteral("Look in:"));

    speak("zh", "CN");
    EXPECT_EQ(lookInText(), chinese);
    EXPECT_EQ(direction, Qt::LeftToRight);

    speak("ar", "AE");
    EXPECT_EQ(lookInText(), arabic);
    EXPECT_EQ(direction, Qt::RightToLeft) << "the dialog lays out as its window does";

    // Ending on English shows that the Arabic texts are taken away again and the source text comes
    // back.
    speak("en", "US");
    EXPECT_EQ(lookInText(), QStringLiteral("Look in:"));
}

// Another window changed Qt's texts to its own language: a dialog opened from this one still
// speaks this window's.
TEST_F(DesktopFilePickerLanguageTest, TheOpeningWindowDecidesTheLanguage)
{
    // The order matters: this window speaks first and the other one notifies last, so the other
    // window's language is the newest change when the dialog opens.
    speak("zh", "CN");
    QWidget other;
    MessageFacility otherFacility;
    AppLocalizationDelegate().load(otherFacility, InterfaceLocale::fromSubtags(QStringLiteral("en"), QStringLiteral("US")));
    auto *otherScope = new WindowTextsScope(&other, otherFacility); // owned by other
    otherScope->notifyChanged();
    EXPECT_EQ(lookInText(), qtTranslated("zh_CN", "Look in:"));
}

// The dialog's Type column names folders through Qt's file icon provider, whose texts Qt 6 asks
// for under a context of its own; in a Chinese window it says the Chinese word, not "Folder".
TEST_F(DesktopFilePickerLanguageTest, TheTypeColumnNamesFoldersInTheWindowsLanguage)
{
    const QString folder = qtTranslated("zh_CN", "Folder");
    ASSERT_FALSE(folder.isEmpty()) << "Qt's translations are not installed";
    ASSERT_NE(folder, QStringLiteral("Folder"));

    speak("zh", "CN");
    QFileDialog *dialog = DesktopFilePicker::pickFiles(&window, prefs, {}, {});
    dialog->setDirectory(root.path());
    // A provider asked directly answers at once. The model below gathers its file information in
    // the background, so its answer is waited for, up to five seconds.
    EXPECT_EQ(QAbstractFileIconProvider().type(QFileInfo(root.filePath("a"))), folder);
    auto *model = dialog->findChild<QFileSystemModel *>();
    ASSERT_NE(model, nullptr);
    const QModelIndex a = model->index(root.filePath("a"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->type(a) == folder; }, 5000)) << model->type(a).toStdString();
    dialog->reject();

    // No dialog is opened after this switch: the change of the window's language alone has to
    // bring the provider's text back to English.
    speak("en", "US");
    EXPECT_EQ(QAbstractFileIconProvider().type(QFileInfo(root.filePath("a"))), QStringLiteral("Folder"));
}

// A desktop style that puts its icons on dialog buttons, as the desktop sessions' own styles do.
class ButtonIconsStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returned) const override
    {
        // Only this hint is forced. Other hints go on to the wrapped style, so the rest of the
        // look stays that of the style the test began with.
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

// Under such a style, Qt lays icon and text out wrongly right to left and cuts "Open" and
// "Cancel" in an Arabic window: the buttons carry their text alone, whole, in either direction.
TEST_F(DesktopFilePickerLanguageTest, TheDialogsButtonsShowTheirWholeTextInEitherDirection)
{
    // The application owns its style and deletes the old one when another is set, so the name is
    // kept, not the pointer. A new instance is made from it twice: inside the wrapper here, and to
    // restore the style at the end.
    const QString styleName = QApplication::style()->name();
    QApplication::setStyle(new ButtonIconsStyle(QStyleFactory::create(styleName)));
    for (const auto &[language, region] : {std::pair{"ar", "AE"}, std::pair{"en", "US"}}) {
        SCOPED_TRACE(language);
        speak(language, region);
        QFileDialog *dialog = DesktopFilePicker::pickFiles(&window, prefs, {}, {});
        // Lets the shown dialog lay itself out, since the widths below are measured on that
        // layout.
        QCoreApplication::processEvents();
        auto *box = dialog->findChild<QDialogButtonBox *>();
        ASSERT_TRUE(box);
        ASSERT_GE(box->buttons().size(), 2);
        for (QAbstractButton *button : box->buttons()) {
            SCOPED_TRACE(button->text().toStdString());
            EXPECT_TRUE(button->icon().isNull()) << "no icon beside the text";
            QStyleOptionButton option;
            // initFrom copies the button's rectangle, state, direction and font metrics; from
            // these the style tells how much room is left for the contents.
            option.initFrom(button);
            const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            QString shown = button->text();
            // The ampersand marks the shortcut letter and takes no room on screen, so "&Open" is
            // measured as "Open".
            shown.remove(QLatin1Char('&'));
            EXPECT_LE(button->fontMetrics().horizontalAdvance(shown), contents.width());
        }
        dialog->reject();
    }
    QApplication::setStyle(QStyleFactory::create(styleName));
}

// An extension may come with or without its dot and with a stray leading blank: ".pdf", " docx"
// and "" give "*.pdf *.docx", the empty entry being dropped. A custom type without a list falls
// back to (*), as any does. Audio is checked for *.wav alone, so its list may grow.
TEST(DesktopFilePickerFilters, TypesAndExtensions)
{
    EXPECT_EQ(DesktopFilePicker::nameFilters(DesktopFileType::any, std::nullopt), QStringList{"(*)"});
    EXPECT_EQ(DesktopFilePicker::nameFilters(DesktopFileType::custom, QStringList{".pdf", " docx", ""}),
              QStringList{"(*.pdf *.docx)"});
    EXPECT_EQ(DesktopFilePicker::nameFilters(DesktopFileType::custom, std::nullopt), QStringList{"(*)"});
    EXPECT_TRUE(DesktopFilePicker::nameFilters(DesktopFileType::audio, std::nullopt).first().contains("*.wav"));
}
