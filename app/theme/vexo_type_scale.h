#pragma once

#include "theme/design_style/vexo_css_color.h"
#include "theme/design_style/vexo_design_style_id.h"

#include <QFont>
#include <QFuture>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace vexo {

// A text style; an absent member is inherited from the surrounding text.
struct VexoTextStyle
{
    std::optional<double> fontSize;
    std::optional<int> fontWeight;
    std::optional<double> letterSpacing;
    std::optional<double> height; // line height as a multiple of the font size
    std::optional<QString> fontFamily;
    std::optional<QStringList> fontFamilyFallback;
    std::optional<VexoColor> color;

    [[nodiscard]] VexoTextStyle withColor(const VexoColor &c) const
    {
        VexoTextStyle s = *this;
        s.color = c;
        return s;
    }
    // The font for widgets: family then its fallbacks (mapped to packaged fonts), pixel size and weight.
    [[nodiscard]] QFont toFont() const;
    // Line height in pixels (font size times height), or none.
    [[nodiscard]] std::optional<double> lineHeightPx() const;
    [[nodiscard]] static VexoTextStyle lerp(const VexoTextStyle &a, const VexoTextStyle &b, double t);

    bool operator==(const VexoTextStyle &) const = default;
};

// The fonts a text falls back to, after its own family, for the characters that family lacks.
struct VexoFontFallbacks
{
    // The lists as the design names them (Windows families, then generic ones).
    [[nodiscard]] static QStringList uiNamed();
    [[nodiscard]] static QStringList monoNamed();
    // The same lists over this machine's fonts: each family it lacks gives way to those of its
    // packaged stand-ins it has (see installVexoFontSubstitutions), each family once. The named
    // lists before the application object exists.
    [[nodiscard]] static QStringList ui();
    [[nodiscard]] static QStringList mono();
};

// Reads the installed font list (fontconfig's set-up, Qt's font database, the fallback lists above)
// on a worker thread, once per process, so that the window's first frame and the start-up's next
// steps need not wait the ~10 ms it takes on the window's thread; a font looked up meanwhile waits
// for it. Finished once the list is in; the application waits for it before it quits. GUI thread.
[[nodiscard]] QFuture<void> readInstalledFontsBeside();

// The families of `named` that `installed` holds (case-folded names), each other one replaced by
// those of its `substitutes` installed; in order, each once.
[[nodiscard]] QStringList vexoInstalledFamilies(const QStringList &named, const QMap<QString, QStringList> &substitutes,
                                                const QSet<QString> &installed);

// The five fonts the app ships.
[[nodiscard]] const QStringList &vexoAppFonts();

// Static base styles from which the built-in roles are made.
struct VexoTypography
{
    [[nodiscard]] static VexoTextStyle display();
    [[nodiscard]] static VexoTextStyle title();
    [[nodiscard]] static VexoTextStyle titleSmall();
    [[nodiscard]] static VexoTextStyle bodyLarge();
    [[nodiscard]] static VexoTextStyle body();
    [[nodiscard]] static VexoTextStyle caption();
    [[nodiscard]] static VexoTextStyle label();
    [[nodiscard]] static VexoTextStyle micro();
};

// X(name, weight, size, height)
#define VEXO_TYPE_ROLES(X)                                                                                             \
    X(displayBrand, 600, 28, 1.25)                                                                                     \
    X(headingHero, 600, 22, 1.25)                                                                                      \
    X(headingPage, 600, 18, 1.25)                                                                                      \
    X(headingSection, 600, 18, 1.25)                                                                                   \
    X(headingSubsection, 500, 12, 1.6)                                                                                 \
    X(bodyReading, 400, 14, 1.6)                                                                                       \
    X(bodyLarge, 400, 16, 1.6)                                                                                         \
    X(bodyDefault, 400, 14, 1.6)                                                                                       \
    X(controlLabel, 500, 12, 1.6)                                                                                      \
    X(uiLabel, 500, 12, 1.6)                                                                                           \
    X(supportingCaption, 500, 12, 1.6)                                                                                 \
    X(supportingMicro, 500, 10, 1.6)                                                                                   \
    X(dataPrice, 600, 18, 1.25)                                                                                        \
    X(dataValue, 500, 12, 1.6)                                                                                         \
    X(feedbackMessage, 400, 14, 1.6)

enum class VexoTypeRole {
#define VEXO_X(name, w, s, h) name,
    VEXO_TYPE_ROLES(VEXO_X)
#undef VEXO_X
};
inline constexpr int kVexoTypeRoleCount = 15;

[[nodiscard]] QString typeRoleName(VexoTypeRole role);

// The type scale of one style and brightness; immutable.
struct VexoTypeScale
{
    VexoThemeStyle style = VexoThemeStyle::classic;
    VexoBrightness brightness = VexoBrightness::light;
    QString uiFamily = QStringLiteral("Inter");
    QString monoFamily = QStringLiteral("JetBrains Mono");
    double rhythmTight = 1.25;
    double rhythmHeading = 1.25;
    double rhythmBody = 1.6;
    double rhythmReading = 1.75;
    std::array<VexoTextStyle, kVexoTypeRoleCount> roles;

    [[nodiscard]] const VexoTextStyle &role(VexoTypeRole r) const { return roles[std::size_t(r)]; }
#define VEXO_X(name, w, s, h)                                                                                          \
    [[nodiscard]] const VexoTextStyle &name() const { return role(VexoTypeRole::name); }
    VEXO_TYPE_ROLES(VEXO_X)
#undef VEXO_X

    [[nodiscard]] static VexoTypeScale fallback(VexoThemeStyle style = VexoThemeStyle::classic,
                                                VexoBrightness brightness = VexoBrightness::light);
    // The role for a text variant's name; bodyDefault for any other name.
    [[nodiscard]] const VexoTextStyle &forVariant(const QString &variantName) const;
    [[nodiscard]] VexoTypeScale lerp(const VexoTypeScale *other, double t) const;

    bool operator==(const VexoTypeScale &) const = default;
};

// "$family.x" through the family table (else its interface entry, else empty); any other text unchanged.
[[nodiscard]] QString resolveFamilyRef(const QString &family, const QMap<QString, QString> &table);
// The first app font named in a font-family list; Inter (JetBrains Mono for data) otherwise.
[[nodiscard]] QString resolveBundledFontFamily(const QString &familyList, bool data);
[[nodiscard]] int parseVexoFontWeight(const QString &text);
[[nodiscard]] std::optional<double> parseVexoLetterSpacing(std::optional<double> value,
                                                           std::optional<double> fontSize);

// Static accessors for code without a widget to read the theme from.
struct AppTheme
{
    [[nodiscard]] static VexoTextStyle monoLabel();
    [[nodiscard]] static double iconXs();
};

// Makes the packaged fonts stand in for the names the fallback lists and packages use.
// Call once on the UI thread after the application object exists.
void installVexoFontSubstitutions();

} // namespace vexo
