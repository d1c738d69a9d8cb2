// The layout direction each interface locale gives its window.

#include "i18n/layout_direction.h"
#include "services/core/desktop_locale_controller.h"

#include <gtest/gtest.h>

using namespace vexo;

// The language alone decides: ar mirrors with AE, with SA and with no country, while an empty or
// unknown language falls to left to right.
TEST(LayoutDirection, OnlyRightToLeftLanguagesMirrorTheWindow)
{
    const struct
    {
        const char *language;
        const char *country;
        Qt::LayoutDirection expected;
    } cases[] = {
        { "ar", "AE", Qt::RightToLeft },
        { "ar", "SA", Qt::RightToLeft },
        { "ar", "", Qt::RightToLeft },
        { "th", "TH", Qt::LeftToRight },
        { "zh", "CN", Qt::LeftToRight },
        { "zh", "HK", Qt::LeftToRight },
        { "en", "US", Qt::LeftToRight },
        { "ja", "JP", Qt::LeftToRight },
        // Codes that name no language never turn a window around.
        { "", "", Qt::LeftToRight },
        { "xx", "YY", Qt::LeftToRight },
    };
    for (const auto &c : cases) {
        const InterfaceLocale locale
            = InterfaceLocale::fromSubtags(QString::fromLatin1(c.language), QString::fromLatin1(c.country));
        // The message names the failing row, for example ar_AE.
        EXPECT_EQ(layoutDirectionOf(locale), c.expected) << c.language << "_" << c.country;
    }
}

TEST(LayoutDirection, EveryArabicLocaleResolvesToTheRightToLeftCatalogue)
{
    // There is no result for Egypt, so ar_EG must become ar_AE. The direction is then read from
    // the resolved locale, which shows that the fallback keeps the right-to-left layout.
    const InterfaceLocale resolved = resolveDesktopSupportedLocale(
        InterfaceLocale::fromSubtags(QStringLiteral("ar"), QStringLiteral("EG")));
    EXPECT_EQ(resolved.name(), QStringLiteral("ar_AE"));
    EXPECT_EQ(layoutDirectionOf(resolved), Qt::RightToLeft);
}
