#include "theme/vexo_type_scale.h"

#include "tests/ui/theme/drawn_font_families.h"

#include <QFontDatabase>

#include <gtest/gtest.h>

namespace vexo {
namespace {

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
        EXPECT_FALSE(list.isEmpty());
        for (const QString &family : list)
            EXPECT_TRUE(installed.contains(family, Qt::CaseInsensitive)) << family.toStdString() << " is not installed";
    }
}

TEST(FontFallbackLists, DrawEveryLanguagesTextInTheFontsTheNamedListsGive)
{
    installVexoFontSubstitutions();
    // Texts of the app's languages and of the names users give, mixed with Latin.
    const QStringList texts = {
        QStringLiteral("Meeting 会议纪要 2024"),          QStringLiteral("議事録とメモ"),
        QStringLiteral("회의록 Notes"),                   QStringLiteral("บันทึกการประชุม"),
        QStringLiteral("محضر الاجتماع 12"),               QStringLiteral("Протокол встречи"),
        QStringLiteral("Biên bản cuộc họp"),              QStringLiteral("Réunion – Größe ñ"),
        QStringLiteral("Ελληνικά ✓ → ★"),                 QStringLiteral("王小明 🙂"),
    };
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
        for (const int weight : {400, 600}) {
            QFont named;
            named.setFamilies(QStringList{pair.family} + pair.named);
            named.setPixelSize(14);
            named.setWeight(QFont::Weight(weight));
            QFont resolved = named;
            resolved.setFamilies(QStringList{pair.family} + pair.resolved);
            for (const QString &text : texts)
                EXPECT_EQ(test::drawnFontFamilies(resolved, text).join(u',').toStdString(),
                          test::drawnFontFamilies(named, text).join(u',').toStdString())
                    << pair.what << " " << weight << ": " << text.toStdString();
        }
    }
}

} // namespace
} // namespace vexo
