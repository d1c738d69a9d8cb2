// Renders, per theme style and brightness, a sample surface, every section of the product's
// design-system gallery and one picture per overlay scene into PNG files:
//   vexo-theme-screenshots [output folder] [locale, e.g. en_US]
//   (defaults: /tmp/vexo-theme-screenshots, zh_CN)

#include "kit_gallery.h"
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"
#include "pages/dev/design_system_page.h"
#include "pages/dev/design_system_taxonomy.h"
#include "theme/design_style/vexo_design_style_loader.h"
#include "theme/vexo_shadow_painter.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_ambient_background.h"
#include "widgets/base/vexo_canvas_background.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QTextStream>
#include <QVBoxLayout>

#include <cmath>

using namespace vexo;

namespace {

// A rounded surface with the theme's shadow list under it.
class Card : public QWidget
{
public:
    Card(bool floating, QWidget *parent) : QWidget(parent), m_floating(floating)
    {
        // Wider than the inset paintEvent() takes from the left, right and top, which is 20 at
        // most, so the layout's content stays inside the drawn box there.
        const int m = 28;
        setContentsMargins(m, m, m, m);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VexoColors &c = vexo::vexo(this);
        const double radius = m_floating ? vexoShape(this).overlayDialog() : vexoShape(this).containerCard();
        const VexoShadowList &shadows = m_floating ? vexoEffects(this).floating : vexoEffects(this).card;
        // Leave room for the shadow's blur and offset inside the widget.
        double inset = 12;
        // Takes the largest need of any shadow, starting from 12 so an empty list still leaves a
        // margin. A blur of 24 with a vertical offset of 8 asks for 32; the box then gives up 16
        // on the left, top and right and the full 32 below.
        for (const VexoShadow &s : shadows)
            inset = std::max(inset, s.blurRadius + std::abs(s.offset.y()));
        // The cap keeps a very large shadow from eating up the card.
        inset = std::min(inset, 40.0);
        const QRectF box = QRectF(rect()).adjusted(inset / 2, inset / 2, -inset / 2, -inset);
        m_shadows.paint(p, box, radius, shadows);
        p.setPen(QPen(c.borderDefault.toQColor(), 1));
        p.setBrush((m_floating ? c.backgroundElevated : c.backgroundSurface).toQColor());
        // Half a pixel inwards puts the 1-pixel border on whole pixels and keeps it crisp.
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }

private:
    bool m_floating;
    VexoShadowPainter m_shadows;
};

// A filled capsule with a label; stands in for buttons and chips on the sample.
class Pill : public QWidget
{
public:
    Pill(QString text, VexoColor fill, VexoColor ink, VexoColor border, QWidget *parent)
        : QWidget(parent), m_text(std::move(text)), m_fill(fill), m_ink(ink), m_border(border)
    {
        setFixedHeight(36);
        setMinimumWidth(QFontMetrics(font()).horizontalAdvance(m_text) + 48);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Caps the radius at half the height, 18 for the fixed 36, so a theme with larger control
        // radii gives a full capsule.
        const double r = std::min(vexoShape(this).controlDefault(), height() / 2.0);
        p.setPen(QPen(m_border.toQColor(), 1));
        p.setBrush(m_fill.toQColor());
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
        p.setPen(m_ink.toQColor());
        p.setFont(vexoType(this).controlLabel().toFont());
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    VexoColor m_fill, m_ink, m_border;
};

// An empty tint is handed on as it is, which the brand icons use to go without a theme colour. The
// closing stretch keeps the icons together at the row's start.
QWidget *iconRow(const QStringList &names, double size, std::optional<VexoColor> tint, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row); // owned by row
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    for (const QString &name : names) {
        auto *icon = new VexoIcon(VexoIcons::assetPath(name), row);
        icon->setSize(size);
        icon->setColor(tint);
        layout->addWidget(icon);
    }
    layout->addStretch();
    return row;
}

// Builds the sample: a header over two cards. Pills and icons get their colours from the theme
// argument, while Card looks its own up through the widget, so the argument must be the theme of
// the scope above the parent, or the parts would not match.
QWidget *buildPage(QWidget *parent, const VexoThemeData &theme)
{
    const VexoColors &c = theme.colors;
    auto *page = new QWidget(parent);
    auto *outer = new QVBoxLayout(page); // owned by page
    outer->setContentsMargins(32, 24, 32, 24);

    auto *header = new QHBoxLayout;
    outer->addLayout(header);
    auto *logo = new VexoIcon(VexoIcons::assetPath("vexo-logo-icon"), page);
    logo->setSize(32);
    header->addWidget(logo);
    VexoText::Options heading{VexoTextVariant::titleSmall};
    heading.maxLines = 1;
    header->addWidget(new VexoText(styleLabel(theme.style) + QStringLiteral("  ·  ") + styleName(theme.style), heading,
                                   page));
    header->addStretch();
    header->addWidget(new VexoMonoLabel(styleCode(theme.style) + (theme.brightness == VexoBrightness::dark
                                                                       ? QStringLiteral(" · DARK")
                                                                       : QStringLiteral(" · LIGHT")),
                                        VexoTextTone::meta, VexoTextWeight::medium, std::nullopt, page));

    auto *body = new QHBoxLayout;
    outer->addLayout(body, 1);

    auto *card = new Card(false, page);
    auto *cl = new QVBoxLayout(card); // owned by card
    cl->setSpacing(10);
    cl->addWidget(new VexoMonoLabel(QStringLiteral("NEXT ACTION"), VexoTextTone::accent, VexoTextWeight::medium,
                                    std::nullopt, card));
    cl->addWidget(new VexoText(QStringLiteral("每周产品同步会"), {VexoTextVariant::title}, card));
    VexoText::Options secondary{VexoTextVariant::body, VexoTextTone::secondary};
    cl->addWidget(new VexoText(QStringLiteral("Recording, transcript and minutes in one place. 会议纪要已生成。"),
                               secondary, card));
    cl->addWidget(iconRow({"mic", "calendar", "doc", "search", "share", "sparkles", "settings", "bell"}, 20,
                          c.textSecondary, card));
    cl->addWidget(iconRow({"brand-slack", "brand-notion", "brand-zoom", "brand-google-drive", "brand-feishu",
                           "brand-wechat", "brand-github"},
                          22, std::nullopt, card));
    auto *field = new QLineEdit(card);
    field->setPlaceholderText(QStringLiteral("Search meetings"));
    cl->addWidget(field);
    auto *actions = new QHBoxLayout;
    cl->addLayout(actions);
    actions->addWidget(new Pill(QStringLiteral("Start recording"), c.actionPrimary, c.textInverse, c.actionPrimary, card));
    actions->addWidget(new Pill(QStringLiteral("Accent"), c.actionAccentSoft, c.actionAccent, c.actionAccentSoft, card));
    // A tone added to this list needs a label of its own below, or the last branch would name it
    // Offline.
    for (const VexoTone tone : {VexoTone::success, VexoTone::warning, VexoTone::danger}) {
        const auto t = VexoToneColors::resolve(c, tone);
        const char *label = tone == VexoTone::success ? "Synced" : tone == VexoTone::warning ? "Quota" : "Offline";
        actions->addWidget(new Pill(QString::fromLatin1(label), t.background, t.foreground, t.border, card));
    }
    actions->addStretch();
    cl->addStretch();
    body->addWidget(card, 3);

    auto *panel = new Card(true, page);
    auto *pl = new QVBoxLayout(panel); // owned by panel
    pl->addWidget(new VexoText(QStringLiteral("Navigation"), {VexoTextVariant::label, VexoTextTone::tertiary,
                                                                VexoTextWeight::semibold},
                               panel));
    const std::pair<const char *, const char *> nav[] = {
        {"nav-home", "Home"}, {"nav-calendar", "Schedule"}, {"nav-waveform", "Recordings"}, {"nav-focus", "Focus"},
        {"source-knowledge", "Knowledge"}};
    for (const auto &[icon, label] : nav) {
        auto *row = new QHBoxLayout;
        auto *i = new VexoIcon(VexoIcons::assetPath(QString::fromLatin1(icon)), panel);
        i->setColor(c.actionAccent);
        row->addWidget(i);
        row->addWidget(new VexoText(QString::fromLatin1(label), {VexoTextVariant::body}, panel), 1);
        pl->addLayout(row);
    }
    pl->addStretch();
    body->addWidget(panel, 2);
    return page;
}

// Gives scenes a plain themed backdrop, since they get no background widget as the sample surface
// does. The scope serves widgets that look the theme up; the palette only fills the window itself.
void paintCanvas(QWidget &root, const VexoThemeData &theme)
{
    new VexoThemeScope(&root, theme); // owned by root
    root.setAutoFillBackground(true);
    QPalette pal = root.palette();
    pal.setColor(QPalette::Window, theme.colors.backgroundCanvas.toQColor());
    root.setPalette(pal);
}

// Shows the window and runs pending events first, so layout is done when the window is grabbed. A
// failed write is logged and returned as false, which ends the whole run in main().
bool save(QWidget &root, const QString &file, QTextStream &log)
{
    root.show();
    QApplication::processEvents();
    if (!root.grab().save(file)) {
        log << "cannot write " << file << Qt::endl;
        return false;
    }
    log << file << Qt::endl;
    return true;
}

// Every section of the gallery page in one style and brightness, one picture per category.
bool renderDesignSystem(VexoThemeStyle style, VexoBrightness brightness, const VexoDesignStyleCatalog &catalog,
                        const MessageFacility &facility, const QString &out, QTextStream &log)
{
    QWidget root;
    root.resize(1440, 900);
    new WindowTextsScope(&root, facility); // owned by root
    auto *page = new DesignSystemPage(&catalog, &root);
    page->resize(root.size());
    // Style and brightness are picked on the page itself, as no theme scope is set up here, and
    // both are settled before the window is shown.
    page->selectStyle(style);
    page->selectBrightness(brightness);
    root.show();
    for (const DsCategory &category : dsTaxonomy()) {
        page->selectCategory(QLatin1String(category.key));
        // This program starts no event loop, and processEvents() alone leaves deleteLater()
        // requests posted outside a loop pending. Delivering them by hand clears widgets dropped
        // by the category switch before the grab.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        // Each style and brightness writes into the same folder, so contentKey() has to tell them
        // and the category apart, or later pictures would replace earlier ones.
        const QString file = QStringLiteral("%1/gallery-%2.png").arg(out, page->contentKey());
        if (!root.grab().save(file)) {
            log << "cannot write " << file << Qt::endl;
            return false;
        }
        log << file << Qt::endl;
    }
    return true;
}

// One overlay over sample content, the size of a small window.
bool renderScene(const VexoThemeData &theme, const gallery::Scene &scene, const QString &file, QTextStream &log)
{
    // Each scene gets a fresh window on the stack, so its overlay and dialogs go with it and
    // cannot show up in the next picture.
    QWidget root;
    root.resize(960, 640);
    // The size is set first because sceneOverlay() copies it, and the theme scope exists before
    // the builder creates widgets that look it up.
    paintCanvas(root, theme);
    scene.build(&root);
    return save(root, file, log);
}

} // namespace

int main(int argc, char **argv)
{
    // Read when QApplication is constructed, so it has to be set before. It replaces any value
    // from the environment, and the tool needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installVexoFontSubstitutions();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/vexo-theme-screenshots");
    // en_US splits into en and US. With a bare ar the list has one entry, and value(1) yields an
    // empty string instead of reading past the end.
    const QStringList locale = (argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("zh_CN")).split(u'_');
    MessageFacility facility;
    S::load(facility, InterfaceLocale::fromSubtags(locale.value(0), locale.value(1)));
    if (locale.value(0) == QLatin1String("ar"))
        QApplication::setLayoutDirection(Qt::RightToLeft);
    // Creates missing parent folders too and accepts an existing one. If it fails, the first
    // picture cannot be written and main() ends with 1.
    QDir().mkpath(out);

    // Declared ahead of the loops because themes and gallery pages are handed its address; it has
    // to outlive them.
    VexoDesignStyleCatalog catalog;
    catalog.ensureLoaded();
    QTextStream log(stdout);
    // For each style, light then dark: the sample surface, the gallery sections, then the scenes.
    // The first failure ends the run with 1 and leaves the pictures written so far.
    for (const VexoThemeStyle style : allVexoThemeStyles()) {
        for (const VexoBrightness b : {VexoBrightness::light, VexoBrightness::dark}) {
            const VexoThemeData theme = VexoTheme::build(b, style, &catalog);
            QWidget root;
            root.resize(960, 540);
            new VexoThemeScope(&root, theme); // owned by root
            QWidget *surface = nullptr;
            // Styles with a desktop background get a canvas behind the page, others the ambient
            // one. Both branches parent the page to the background and store it in surface, so the
            // steps after them are shared.
            if (theme.media.hasDesktopBackground()) {
                auto *canvas = new VexoCanvasBackground(&root);
                canvas->setChild(buildPage(canvas, theme));
                surface = canvas;
            } else {
                auto *ambient = new VexoAmbientBackground(&root);
                ambient->setChild(buildPage(ambient, theme));
                surface = ambient;
            }
            surface->setGeometry(root.rect());
            root.show();
            QApplication::processEvents();
            const QString file = QStringLiteral("%1/%2-%3.png")
                                     .arg(out, stylePackId(style),
                                          b == VexoBrightness::dark ? QStringLiteral("dark") : QStringLiteral("light"));
            if (!root.grab().save(file)) {
                log << "cannot write " << file << Qt::endl;
                return 1;
            }
            log << file << Qt::endl;

            const QString suffix = b == VexoBrightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
            if (!renderDesignSystem(style, b, catalog, facility, out, log))
                return 1;
            for (const gallery::Scene &scene : gallery::scenes()) {
                // Style and brightness belong in the name since a scene is drawn once per pair:
                // offline in dark mode becomes scene-offline-, the style's pack id, then
                // -dark.png.
                const QString sceneFile = QStringLiteral("%1/scene-%2-%3-%4.png")
                                              .arg(out, QString::fromLatin1(scene.name), stylePackId(style), suffix);
                if (!renderScene(theme, scene, sceneFile, log))
                    return 1;
            }
        }
    }
    return 0;
}
