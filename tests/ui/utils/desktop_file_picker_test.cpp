#include "common/preference_store.h"
#include "utils/file_picker_prefs.h"
#include "widgets/desktop_file_picker.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

// Two folders with a file each, a store, and a parent window for the dialog.
class DesktopFilePickerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(root.path()).mkpath("a") && QDir(root.path()).mkpath("b"));
        for (const QString &name : {QStringLiteral("a/one.txt"), QStringLiteral("b/two.wav"), QStringLiteral("b/three.wav")}) {
            QFile file(root.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        window.show();
    }

    QString remembered() const
    {
        return prefs->getString(QString::fromLatin1(DesktopFilePickerPrefs::kLastOpenDirectoryKey)).value_or(QString());
    }

    QTemporaryDir root;
    std::shared_ptr<PreferenceStore> prefs = std::make_shared<PreferenceStore>(root.filePath("prefs.json"));
    QWidget window;
};

} // namespace

TEST_F(DesktopFilePickerTest, PickingRemembersTheFolderAndTheNextDialogStartsThere)
{
    std::optional<std::optional<QList<DesktopPickedFile>>> answer;
    QFileDialog *dialog = DesktopFilePicker::pickFiles(&window, prefs, {.allowMultiple = true},
                                                       [&](auto files) { answer = std::move(files); });
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible()) << "shown without a nested event loop";
    EXPECT_FALSE(window.isModal() || dialog->isModal()) << "the parent window is not locked";
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_FALSE(answer) << "nothing is answered before the dialog closes";

    dialog->setDirectory(root.filePath("b"));
    dialog->selectFile(QStringLiteral("\"two.wav\" \"three.wav\""));
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(answer && *answer);
    ASSERT_EQ((*answer)->size(), 2);
    EXPECT_EQ((*answer)->first().name, QStringLiteral("two.wav"));
    EXPECT_EQ(remembered(), root.filePath("b"));

    QFileDialog *next = DesktopFilePicker::pickFiles(&window, prefs, {}, {});
    EXPECT_EQ(QDir(next->directory()).absolutePath(), root.filePath("b"));
    EXPECT_EQ(next->fileMode(), QFileDialog::ExistingFile);
    next->reject();
}

TEST_F(DesktopFilePickerTest, CancellingAnswersNoneAndKeepsTheRememberedFolder)
{
    prefs->setString(QString::fromLatin1(DesktopFilePickerPrefs::kLastOpenDirectoryKey), root.filePath("a"));
    int calls = 0;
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

TEST(DesktopFilePickerFilters, TypesAndExtensions)
{
    EXPECT_EQ(DesktopFilePicker::nameFilters(DesktopFileType::any, std::nullopt), QStringList{"(*)"});
    EXPECT_EQ(DesktopFilePicker::nameFilters(DesktopFileType::custom, QStringList{".pdf", " docx", ""}),
              QStringList{"(*.pdf *.docx)"});
    EXPECT_EQ(DesktopFilePicker::nameFilters(DesktopFileType::custom, std::nullopt), QStringList{"(*)"});
    EXPECT_TRUE(DesktopFilePicker::nameFilters(DesktopFileType::audio, std::nullopt).first().contains("*.wav"));
}
