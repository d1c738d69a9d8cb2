/*
 * Checks that the font fallback lists name installed fonts and still draw text as the full named
 * lists would. The first test feeds made-up machines to vexoInstalledFamilies, and the others use
 * the fonts of the machine they run on, so their outcome depends on it. The last test lays out the
 * same text with both lists through drawnFontFamilies and compares the faces that were used.
 */
#include "theme/vexo_type_scale.h"

#include "tests/ui/theme/drawn_font_families.h"

#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QThread>

#include <gtest/gtest.h>

namespace vexo {
namespace {

// Folding makes sets built from "MICROSOFT YAHEI" and "microsoft yahei" equal. The results keep
// the spelling of the named list or of the substitute table, not that of the installed set.
QSet<QString> folded(std::initializer_list<const char *> names)
{
    QSet<QString> set;
    for (const char *name : names)
        set.insert(QString::fromLatin1(name).toCaseFolded());
    return set;
}

TEST(FontFallbackLists, KeepWhatIsInstalledAndPutInstalledStandInsForTheRest)
{
    const QMap<QString, QStringList> substitutes = {
        {"Microsoft YaHei", {"Noto Sans CJK SC", "Noto Sans Arabic"}},
        {"Segoe UI", {"Inter", "Noto Sans"}},
        {"sans-serif", {"DejaVu Sans"}},
    };
    const QStringList named = {"Microsoft YaHei", "Segoe UI", "sans-serif"};
    struct Case
    {
        const char *machine;
        QSet<QString> installed;
        QStringList expected;
    };
    const Case cases[] = {
        {"every named family installed: the list as named", folded({"microsoft yahei", "segoe ui", "sans-serif", "inter"}),
         named},
        {"none of them: their stand-ins in order", folded({"noto sans cjk sc", "noto sans arabic", "inter", "noto sans",
                                                           "dejavu sans"}),
         {"Noto Sans CJK SC", "Noto Sans Arabic", "Inter", "Noto Sans", "DejaVu Sans"}},
        {"some of each: a stand-in already listed is not listed again",
         folded({"microsoft yahei", "noto sans cjk sc", "noto sans", "dejavu sans"}),
         {"Microsoft YaHei", "Noto Sans", "DejaVu Sans"}},
        {"names matched whatever their case", folded({"MICROSOFT YAHEI", "Segoe ui"}), {"Microsoft YaHei", "Segoe UI"}},
        {"a family with no installed stand-in is left out", folded({"dejavu sans"}), {"DejaVu Sans"}},
        {"nothing installed: an empty list, so the system's own fallback applies", {}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vexoInstalledFamilies(named, substitutes, c.installed), c.expected) << c.machine;
}

TEST(FontFallbackLists, NameOnlyFontsThisMachineHas)
{
    // Each missing family costs a fontconfig walk each time a font is resolved.
    const QStringList installed = QFontDatabase::families();
    for (const QStringList &list : {VexoFontFallbacks::ui(), VexoFontFallbacks::mono()}) {
        // An empty list would pass the loop below without checking anything.
        EXPECT_FALSE(list.isEmpty());
        for (const QString &family : list)
            EXPECT_TRUE(installed.contains(family, Qt::CaseInsensitive)) << family.toStdString() << " is not installed";
    }
}

// The start reads the font list on a worker while the window's thread goes on, and may look a
// font up meanwhile: the lookup waits for the list rather than racing it, the read ends, and a
// later caller gets that same read instead of a second one.
TEST(FontFallbackLists, AreReadBesideTheWindowThreadOnceWhileItLooksFontsUp)
{
    // Started before any font is used here, so that the lookups below can overlap with the read.
    const QFuture<void> reading = readInstalledFontsBeside();
    QFont body(QStringLiteral("Inter"));
    body.setFamilies(QStringList{QStringLiteral("Inter")} + VexoFontFallbacks::ui());
    body.setPixelSize(14);
    // Asking for metrics makes Qt resolve the font, and the mixed text in the next line also needs
    // a face with Chinese characters.
    EXPECT_GT(QFontMetrics(body).height(), 0);
    EXPECT_GT(QFontMetrics(body).horizontalAdvance(QStringLiteral("会议 Notes")), 0);
    QElapsedTimer waited;
    waited.start();
    // Polls with a limit so that a read which never ends fails this test after 10 seconds and does
    // not hang the whole run.
    while (!reading.isFinished() && waited.elapsed() < 10000)
        QThread::msleep(1);
    ASSERT_TRUE(reading.isFinished()) << "the font list was not read within 10 s";
    // A newly started read would normally still be running at this point, so a finished future
    // points to the first one being shared.
    EXPECT_TRUE(readInstalledFontsBeside().isFinished()) << "a second caller started another read";
    const QStringList installed = QFontDatabase::families();
    for (const QString &family : VexoFontFallbacks::ui())
        EXPECT_TRUE(installed.contains(family, Qt::CaseInsensitive)) << family.toStdString();
}

TEST(FontFallbackLists, DrawEveryLanguagesTextInTheFontsTheNamedListsGive)
{
    // Done before any font below is built, so both sides of every comparison work with the same
    // substitutions.
    installVexoFontSubstitutions();
    // Texts of the app's languages and of the names users give, mixed with Latin.
    const QStringList texts = {
        QStringLiteral("Meeting 会议纪要 2024"),          QStringLiteral("議事録とメモ"),
        QStringLiteral("회의록 Notes"),                   QStringLiteral("บันทึกการประชุม"),
        QStringLiteral("محضر الاجتماع 12"),               QStringLiteral("Протокол встречи"),
        QStringLiteral("Biên bản cuộc họp"),              QStringLiteral("Réunion – Größe ñ"),
        QStringLiteral("Ελληνικά ✓ → ★"),                 QStringLiteral("王小明 🙂"),
    };
    // The same fallback list twice: as named, and reduced to what this machine has.
    struct Pair
    {
        const char *what;
        QString family;
        QStringList named;
        QStringList resolved;
    };
    const Pair pairs[] = {
        {"interface", QStringLiteral("Inter"), VexoFontFallbacks::uiNamed(), VexoFontFallbacks::ui()},
        {"data", QStringLiteral("JetBrains Mono"), VexoFontFallbacks::monoNamed(), VexoFontFallbacks::mono()},
    };
    for (const Pair &pair : pairs) {
        // Regular and semibold are both checked because the face found for a script can depend on
        // the weight.
        for (const int weight : {400, 600}) {
            QFont named;
            named.setFamilies(QStringList{pair.family} + pair.named);
            named.setPixelSize(14);
            named.setWeight(QFont::Weight(weight));
            // A copy, so size and weight stay equal and only the family list can cause a
            // difference.
            QFont resolved = named;
            resolved.setFamilies(QStringList{pair.family} + pair.resolved);
            // The sorted lists hold one entry per glyph run, so a text split into a different
            // number of runs fails as well as one drawn in another face.
            for (const QString &text : texts)
                EXPECT_EQ(test::drawnFontFamilies(resolved, text).join(u',').toStdString(),
                          test::drawnFontFamilies(named, text).join(u',').toStdString())
                    << pair.what << " " << weight << ": " << text.toStdString();
        }
    }
}

} // namespace
} // namespace vexo
