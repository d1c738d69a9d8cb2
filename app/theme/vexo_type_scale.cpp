/*
 * Builds text styles and type scales, blends them for theme transitions, and parses the font
 * values that style data carries. Family names pass through one substitution table, used both to
 * trim the fallback lists to installed fonts and to fill Qt's own substitutions. The installed
 * family list and the two trimmed lists are function statics, filled on first use once a
 * QGuiApplication exists and then kept for the process; a worker thread can fill them early. The
 * style builders read those lists, so a style made before the application object carries the
 * untrimmed names instead.
 */
#include "theme/vexo_type_scale.h"

#include "theme/vexo_foundation.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPromise>
#include <QSet>

#include <cmath>
#include <memory>
#include <optional>
#include <thread>

namespace vexo {

namespace {

// Colour stays absent, so the style inherits it. The fallback list is copied in at this moment: a
// style built before the application object exists keeps the named families even after the trimmed
// list becomes available.
VexoTextStyle uiStyle(int weight, double size, double height)
{
    VexoTextStyle s;
    s.fontFamily = QStringLiteral("Inter");
    s.fontFamilyFallback = VexoFontFallbacks::ui();
    s.fontWeight = weight;
    s.fontSize = size;
    s.height = height;
    s.letterSpacing = 0.0;
    return s;
}

// For values that cannot be blended: below t = 0.5 a wins, from 0.5 on b does, and an absent
// winner gives way to the other side. The result is empty only when both are.
template <typename T>
std::optional<T> pick(const std::optional<T> &a, const std::optional<T> &b, double t)
{
    return (t < 0.5) ? (a ? a : b) : (b ? b : a);
}

std::optional<double> lerpOptional(const std::optional<double> &a, const std::optional<double> &b, double t)
{
    // Absent on both sides stays absent, so the blended style still inherits the value. With both
    // present, 14 and 18 at t = 0.25 give 15.
    if (!a && !b)
        return std::nullopt;
    const double x = a.value_or(*b);
    const double y = b.value_or(*a);
    return x + (y - x) * t;
}

// Maps the Windows-era family names onto fonts the Debian packages provide.
const QMap<QString, QStringList> &substitutions()
{
    static const QMap<QString, QStringList> map = {
        {QStringLiteral("Microsoft YaHei"), {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans Thai"),
                                             QStringLiteral("Noto Sans Arabic")}},
        {QStringLiteral("Segoe UI"), {QStringLiteral("Inter"), QStringLiteral("Noto Sans")}},
        {QStringLiteral("system-ui"), {QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")}},
        {QStringLiteral("sans-serif"), {QStringLiteral("DejaVu Sans")}},
        {QStringLiteral("Consolas"), {QStringLiteral("JetBrains Mono"), QStringLiteral("DejaVu Sans Mono")}},
        {QStringLiteral("ui-monospace"), {QStringLiteral("JetBrains Mono")}},
        {QStringLiteral("monospace"), {QStringLiteral("DejaVu Sans Mono")}},
        // No Debian package ships Oswald; the closest packaged face stands in.
        {QStringLiteral("Oswald"), {QStringLiteral("Roboto Condensed"), QStringLiteral("Roboto")}},
        // fonts-lobster names its face "Lobster Two"; the serif only where that package is missing.
        {QStringLiteral("Lobster"), {QStringLiteral("Lobster Two"), QStringLiteral("DejaVu Serif")}},
    };
    return map;
}

} // namespace

QStringList VexoFontFallbacks::uiNamed()
{
    return {QStringLiteral("Microsoft YaHei"), QStringLiteral("Segoe UI"), QStringLiteral("system-ui"),
            QStringLiteral("sans-serif")};
}

QStringList VexoFontFallbacks::monoNamed()
{
    return {QStringLiteral("Microsoft YaHei"), QStringLiteral("Consolas"), QStringLiteral("ui-monospace"),
            QStringLiteral("monospace")};
}

namespace {

// The families of the font database, read once: its list is cheap, while asking fontconfig about
// a family that is not installed walks its rules and sorts every font for fallbacks, again for
// each font a text is drawn in.
const QSet<QString> *installedFamilyNames()
{
    // Tested before the static below, so an early call returns null without fixing an empty list
    // for the rest of the process.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return nullptr;
    // Initialisation of a function static is thread-safe: if the worker is still reading, a caller
    // on another thread blocks here until the set is complete, then shares it.
    static const QSet<QString> names = [] {
        QSet<QString> set;
        for (QString family : QFontDatabase::families()) {
            // A family several foundries ship is listed as "Family [Foundry]".
            if (const qsizetype bracket = family.indexOf(QLatin1String(" ["));
                bracket > 0 && family.endsWith(u']'))
                family.truncate(bracket);
            // Case-folded because vexoInstalledFamilies looks names up in folded form.
            set.insert(family.toCaseFolded());
        }
        return set;
    }();
    return &names;
}

QStringList onThisMachine(const QStringList &named)
{
    const QSet<QString> *installed = installedFamilyNames();
    return installed ? vexoInstalledFamilies(named, substitutions(), *installed) : named;
}

} // namespace

QStringList VexoFontFallbacks::ui()
{
    // Leaves before the static below is reached; otherwise the untrimmed names would be cached and
    // remain after the application object exists.
    if (!installedFamilyNames())
        return uiNamed();
    static const QStringList families = onThisMachine(uiNamed());
    return families;
}

QStringList VexoFontFallbacks::mono()
{
    if (!installedFamilyNames())
        return monoNamed();
    static const QStringList families = onThisMachine(monoNamed());
    return families;
}

// Call it once the application object exists: without one the worker may find no font list to
// read, and later calls return the same future without starting another reading. The check of the
// static optional takes no lock, which is why calls belong to one thread.
QFuture<void> readInstalledFontsBeside()
{
    struct Reading
    {
        // Declared before the thread so that it is destroyed after it: the jthread joins in its
        // destructor while the future still exists.
        QFuture<void> done;
        std::jthread thread;
    };
    static std::optional<Reading> reading;
    if (!reading) {
        // Shared so that the worker's copy keeps the promise alive after this function returns.
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        reading.emplace(Reading{promise->future(), std::jthread([promise] {
                                    (void)VexoFontFallbacks::ui();
                                    (void)VexoFontFallbacks::mono();
                                    // Comes after both lists, so whoever waits on the future finds
                                    // them cached.
                                    promise->finish();
                                })});
        // Not into the application object's teardown, which takes the font database with it.
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { reading->done.waitForFinished(); });
    }
    return reading->done;
}

// Example with Inter, Noto Sans and DejaVu Sans installed and the UI names asked for: Microsoft
// YaHei yields nothing, Segoe UI yields Inter and Noto Sans, system-ui adds DejaVu Sans, and
// sans-serif repeats it and is skipped. The result is empty if nothing matches.
QStringList vexoInstalledFamilies(const QStringList &named, const QMap<QString, QStringList> &substitutes,
                                  const QSet<QString> &installed)
{
    QStringList families;
    const auto take = [&](const QString &family) {
        if (installed.contains(family.toCaseFolded()) && !families.contains(family, Qt::CaseInsensitive))
            families.append(family);
    };
    for (const QString &family : named) {
        if (installed.contains(family.toCaseFolded())) {
            take(family);
            continue;
        }
        for (const QString &stand : substitutes.value(family))
            take(stand);
    }
    return families;
}

const QStringList &vexoAppFonts()
{
    static const QStringList fonts = {QStringLiteral("Inter"), QStringLiteral("JetBrains Mono"),
                                      QStringLiteral("Lobster"), QStringLiteral("Oswald"), QStringLiteral("Roboto")};
    return fonts;
}

// QFont holds neither the line height nor the colour, so callers must apply those separately.
// Absent members leave the QFont default in place.
QFont VexoTextStyle::toFont() const
{
    QFont font;
    QStringList families;
    if (fontFamily)
        families << *fontFamily;
    if (fontFamilyFallback)
        families << *fontFamilyFallback;
    if (!families.isEmpty())
        font.setFamilies(families);
    // QFont takes whole pixels above zero: 13.5 becomes 14, and 0.3 is raised to 1.
    if (fontSize)
        font.setPixelSize(std::max(1, int(std::lround(*fontSize))));
    if (fontWeight)
        font.setWeight(QFont::Weight(*fontWeight));
    if (letterSpacing && *letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, *letterSpacing);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

std::optional<double> VexoTextStyle::lineHeightPx() const
{
    if (!fontSize || !height)
        return std::nullopt;
    return *fontSize * *height;
}

// t is not clamped here. Numbers blend, while families switch at the halfway point.
VexoTextStyle VexoTextStyle::lerp(const VexoTextStyle &a, const VexoTextStyle &b, double t)
{
    VexoTextStyle s;
    s.fontSize = lerpOptional(a.fontSize, b.fontSize, t);
    s.letterSpacing = lerpOptional(a.letterSpacing, b.letterSpacing, t);
    s.height = lerpOptional(a.height, b.height, t);
    if (a.fontWeight || b.fontWeight) {
        const double x = a.fontWeight.value_or(*b.fontWeight);
        const double y = b.fontWeight.value_or(*a.fontWeight);
        // Rounds to the nearest hundred and keeps it within 100 to 900: from 400 to 600 at t = 0.3
        // the blend is 460, which becomes 500.
        const int step = int(std::lround((x + (y - x) * t) / 100.0));
        s.fontWeight = std::clamp(step, 1, 9) * 100;
    }
    s.fontFamily = pick(a.fontFamily, b.fontFamily, t);
    s.fontFamilyFallback = pick(a.fontFamilyFallback, b.fontFamilyFallback, t);
    if (a.color && b.color)
        s.color = VexoColor::lerp(*a.color, *b.color, t);
    else
        s.color = pick(a.color, b.color, t);
    return s;
}

// These styles stand beside the role list and do not feed VexoTypeScale::fallback, so a change
// here leaves the built-in roles as they are.
VexoTextStyle VexoTypography::display() { return uiStyle(600, 28, 1.25); }
VexoTextStyle VexoTypography::title() { return uiStyle(600, 22, 1.25); }
VexoTextStyle VexoTypography::titleSmall() { return uiStyle(600, 18, 1.25); }
VexoTextStyle VexoTypography::bodyLarge() { return uiStyle(400, 16, 1.6); }
VexoTextStyle VexoTypography::body() { return uiStyle(400, 14, 1.6); }
VexoTextStyle VexoTypography::caption() { return uiStyle(500, 12, 1.6); }
VexoTextStyle VexoTypography::label() { return uiStyle(500, 12, 1.6); }
VexoTextStyle VexoTypography::micro() { return uiStyle(500, 10, 1.6); }

QString typeRoleName(VexoTypeRole role)
{
    // Expanded from the same list as the enum, so the enumerator's value is the index of its name.
    static const char *const names[] = {
#define VEXO_X(name, w, s, h) #name,
        VEXO_TYPE_ROLES(VEXO_X)
#undef VEXO_X
    };
    return QString::fromLatin1(names[int(role)]);
}

// Style and brightness are only recorded; the sizes, weights and families are the same for any
// combination.
VexoTypeScale VexoTypeScale::fallback(VexoThemeStyle style, VexoBrightness brightness)
{
    VexoTypeScale scale;
    scale.style = style;
    scale.brightness = brightness;
// Writes by enumerator index without a bounds check, so a role added to the list needs
// kVexoTypeRoleCount raised with it.
#define VEXO_X(name, w, s, h) scale.roles[std::size_t(VexoTypeRole::name)] = uiStyle(w, s, h);
    VEXO_TYPE_ROLES(VEXO_X)
#undef VEXO_X
    return scale;
}

// Variant names are their own vocabulary, not enumerator names: "title" gives headingHero, while
// "dataValue" is unknown and gives bodyDefault. The reference points into this scale and must not
// outlive it.
const VexoTextStyle &VexoTypeScale::forVariant(const QString &name) const
{
    static const QMap<QString, VexoTypeRole> table = {
        {QStringLiteral("display"), VexoTypeRole::displayBrand},
        {QStringLiteral("title"), VexoTypeRole::headingHero},
        {QStringLiteral("titleSmall"), VexoTypeRole::headingPage},
        {QStringLiteral("bodyLarge"), VexoTypeRole::bodyLarge},
        {QStringLiteral("body"), VexoTypeRole::bodyDefault},
        {QStringLiteral("nav"), VexoTypeRole::bodyDefault},
        {QStringLiteral("label"), VexoTypeRole::controlLabel},
        {QStringLiteral("caption"), VexoTypeRole::supportingCaption},
        {QStringLiteral("micro"), VexoTypeRole::supportingMicro},
        {QStringLiteral("price"), VexoTypeRole::dataPrice},
    };
    return role(table.value(name, VexoTypeRole::bodyDefault));
}

VexoTypeScale VexoTypeScale::lerp(const VexoTypeScale *other, double t) const
{
    if (!other)
        return *this;
    const bool takeOther = !(t < 0.5); // a NaN t takes the other record
    // The copy settles what cannot be blended (style, brightness, family names); roles and rhythms
    // are then overwritten with values mixed from the two sources.
    VexoTypeScale s = takeOther ? *other : *this;
    for (std::size_t i = 0; i < roles.size(); ++i)
        s.roles[i] = VexoTextStyle::lerp(roles[i], other->roles[i], t);
    const auto mix = [t](double a, double b) { return a + (b - a) * t; };
    s.rhythmTight = mix(rhythmTight, other->rhythmTight);
    s.rhythmHeading = mix(rhythmHeading, other->rhythmHeading);
    s.rhythmBody = mix(rhythmBody, other->rhythmBody);
    s.rhythmReading = mix(rhythmReading, other->rhythmReading);
    return s;
}

QString resolveFamilyRef(const QString &family, const QMap<QString, QString> &table)
{
    static const QString prefix = QStringLiteral("$family.");
    if (!family.startsWith(prefix))
        return family;
    const QString name = family.mid(prefix.size());
    // Tested separately so that an entry mapped to an empty string is returned as such and does
    // not turn into the interface family.
    if (table.contains(name))
        return table.value(name);
    return table.value(QStringLiteral("interface"));
}

// Matching is by exact case and the first hit wins: "Segoe UI", 'Roboto Flex', Inter gives Roboto,
// because Segoe UI is not an app font and Roboto Flex is treated as Roboto.
QString resolveBundledFontFamily(const QString &familyList, bool data)
{
    if (!familyList.trimmed().isEmpty()) {
        for (const QString &raw : familyList.split(u',')) {
            QString piece = raw.trimmed();
            piece.remove(u'"');
            piece.remove(u'\'');
            if (piece.isEmpty())
                continue;
            if (piece == u"Roboto Flex")
                piece = QStringLiteral("Roboto");
            if (vexoAppFonts().contains(piece))
                return piece;
        }
    }
    return data ? QStringLiteral("JetBrains Mono") : QStringLiteral("Inter");
}

// Anything unrecognised becomes 400. "600" gives 600, "650" and "1000" give 400; words are
// case-sensitive, so "bold" gives 700 but "Bold" gives 400.
int parseVexoFontWeight(const QString &text)
{
    if (text.isEmpty())
        return 400;
    bool ok = false;
    const int n = text.toInt(&ok);
    if (ok)
        return (n >= 100 && n <= 900 && n % 100 == 0) ? n : 400;
    static const QMap<QString, int> words = {{QStringLiteral("light"), 300},
                                             {QStringLiteral("regular"), 400},
                                             {QStringLiteral("medium"), 500},
                                             {QStringLiteral("semibold"), 600},
                                             {QStringLiteral("bold"), 700}};
    return words.value(text, 400);
}

std::optional<double> parseVexoLetterSpacing(std::optional<double> value, std::optional<double> fontSize)
{
    if (!value)
        return std::nullopt;
    const double v = *value;
    if (!fontSize)
        return v;
    if (v == 0 || std::isnan(v))
        return v;
    // A magnitude below 1 counts as a fraction of the font size, anything else as pixels: -0.02 at
    // size 14 gives -0.28, while 1.5 stays 1.5.
    if (std::abs(v) < 1)
        return v * *fontSize;
    return v;
}

VexoTextStyle AppTheme::monoLabel()
{
    VexoTextStyle s;
    s.color = VexoColor::fromArgb(0xFF6E6B65);
    // Taken from the built-in scale, so this size, like the fixed colour above, does not follow
    // the active theme.
    s.fontSize = VexoTypeScale::fallback().supportingMicro().fontSize;
    s.fontWeight = 500;
    s.letterSpacing = 0.0;
    s.height = 1.6;
    s.fontFamily = QStringLiteral("JetBrains Mono");
    s.fontFamilyFallback = VexoFontFallbacks::mono();
    return s;
}

double AppTheme::iconXs() { return VexoFoundation::fallback().iconInline; }

void installVexoFontSubstitutions()
{
    const auto &map = substitutions();
    // Qt's substitution table is process-wide, so this also covers names the fallback lists lack,
    // such as Oswald and Lobster.
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        QFont::insertSubstitutions(it.key(), it.value());
}

} // namespace vexo
