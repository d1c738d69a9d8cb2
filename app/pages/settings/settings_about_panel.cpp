/*
 * Builds the about page of the settings: a home view with logo, version, update check and credit,
 * and a licences view in its place once opened. The update row holds no state of its own: render()
 * reads the update controller's state again on each change it signals, and a tap either opens the
 * dialog of a waiting release or starts a new check. The licences view shares m_licencesShown with
 * render(), which then keeps the host's sub-page header in the current language. Taps on the
 * version line feed a timed counter that unlocks the developer tools.
 */
#include "pages/settings/settings_about_panel.h"

#include "app/app_context.h"
#include "app/app_info.h"
#include "app/vexo_dev_tools_unlock.h"
#include "pages/settings/settings_rows.h"
#include "providers/provider_container.h"
#include "services/core/app_update.h"
#include "widgets/base/vexo_dialog.h"
#include "theme/vexo_icon_cache.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_see_through_scroll.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/business/optional_app_update_dialog.h"
#include "widgets/desktop_url_launcher.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace vexo {

namespace {

// A plain tap target: no press feedback.
class TapArea : public QWidget
{
public:
    TapArea(std::function<void()> onTap, QWidget *parent) : QWidget(parent), m_onTap(std::move(onTap)) {}

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Qt sends the release to the widget that took the press, even when the pointer has moved
        // off it, so the position test drops a press that was dragged away.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// A row with a label, a value text and an optional chevron; tappable when it has an action.
class ValueTile : public VexoPressable
{
public:
    ValueTile(std::function<void()> onTap, QWidget *parent) : VexoPressable(parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 12, 16, 12);
        label = new VexoText(QString(), {.variant = VexoTextVariant::body}, this);
        second = new VexoText(QString(), {.variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary}, this);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(label);
        texts->addWidget(second);
        row->addLayout(texts, 1);
        value = new VexoText(QString(), {.variant = VexoTextVariant::caption, .tone = VexoTextTone::meta,
                                         .textAlign = Qt::AlignTrailing | Qt::AlignVCenter},
                             this);
        value->setMinimumWidth(140);
        row->addWidget(value);
        // An icon, not a "›" glyph: the icon turns to face the start of a right-to-left line.
        chevron = new VexoIcon(QStringLiteral("assets/icons/vexo/chevron-right.svg"), this);
        chevron->setObjectName(QStringLiteral("settingsAboutChevron"));
        chevron->setSize(16);
        chevron->setMatchTextDirection(true);
        chevron->hide();
        row->addWidget(chevron, 0, Qt::AlignVCenter);
        // The labels and the icon cover most of the tile. Without this they would be the target of
        // the mouse, and the tile has to see the press and release itself.
        for (QWidget *w : {static_cast<QWidget *>(label), static_cast<QWidget *>(second), static_cast<QWidget *>(value),
                           static_cast<QWidget *>(chevron)})
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
        setOnTap(std::move(onTap));
        // The chevron's colour is set by value, so it has to be set again when the theme changes.
        VexoThemeScope::applyAndFollow(this, [this] { chevron->setColor(vexo(this).textTertiary); });
    }

    VexoText *label;
    VexoText *second;
    VexoText *value;
    VexoIcon *chevron;
};

// The product's mark in its own colours (a tint would fill it solid), centred in the logo's box.
class LogoMark : public QWidget
{
public:
    static constexpr int kBoxWidth = 96;
    static constexpr int kBoxHeight = 38;

    explicit LogoMark(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(kBoxWidth, kBoxHeight);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QString asset = VexoIcons::assetPath(QStringLiteral("vexo-logo-default"));
        VexoThemeScope *scope = VexoThemeScope::of(this);
        // Used when no theme scope is found above the widget. This cache lives for one paint, so
        // the mark is then loaded anew each time, while the scope's cache keeps it between paints.
        VexoIconCache local;
        VexoIconCache &cache = scope ? scope->iconCache() : local;
        const QPixmap mark = cache.pixmap(asset, kBoxHeight, std::nullopt, devicePixelRatioF(), false);
        if (mark.isNull())
            return;
        // The size in logical pixels, not the pixmap's raw ones: on a screen with ratio 2 the raw
        // size would be twice as large and the centring wrong. A mark of 90 by 38 lands at x = (96
        // - 90) / 2 = 3 and y = 0.
        const QSizeF size = mark.deviceIndependentSize();
        QPainter(this).drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), mark);
    }
};

} // namespace

// Counts the taps of one run and keeps the time of the last one. Seven taps one second apart
// return false six times and true on the seventh. If the fourth came 2001 ms after the third, the
// count would drop to 0 first and that tap would be number 1 of a new run; a pause of exactly 2000
// ms still continues the run.
bool DevToolsTapCounter::tap(const QDateTime &now)
{
    if (!m_last || m_last->msecsTo(now) > kGapMs)
        m_count = 0;
    m_last = now;
    if (++m_count < kUnlockTaps)
        return false;
    // Completing a run empties the count, so the next true needs seven more taps.
    m_count = 0;
    return true;
}

QString aboutVersionLine(const S &s, const QString &productVersion)
{
    // The whole text must match: three numbers, then an optional "+" and build number. "1.3.0+9"
    // gives "1.3.0" and "9", "1.3.0" gives build "0", and "1.3" or "1.3.0-beta" fall through to
    // the unknown text. Static, so the pattern is built once.
    static const QRegularExpression shape(QStringLiteral("^(\\d+\\.\\d+\\.\\d+)(?:\\+(\\d+))?$"));
    const QRegularExpressionMatch match = shape.match(productVersion.trimmed());
    if (!match.hasMatch())
        return s.settingsAboutVersionUnknown();
    const QString build = match.captured(2).isEmpty() ? QStringLiteral("0") : match.captured(2);
    return s.settingsAboutVersion(match.captured(1), build);
}

// The rows appear in this order on the licences view. Names and licences are shown as written here
// and are not translated, so a new entry needs no text elsewhere.
QList<LinkedComponent> linkedComponents()
{
    return {
        {QStringLiteral("Qt 6"), QStringLiteral("LGPL-3.0")},
        {QStringLiteral("Chromium (Qt WebEngine)"), QStringLiteral("BSD-3-Clause")},
        {QStringLiteral("QCoro"), QStringLiteral("MIT License")},
        {QStringLiteral("ICU"), QStringLiteral("Unicode License v3")},
        {QStringLiteral("simdjson"), QStringLiteral("Apache License 2.0")},
        {QStringLiteral("nlohmann/json"), QStringLiteral("MIT License")},
        {QStringLiteral("cmark-gfm"), QStringLiteral("BSD-2-Clause")},
        {QStringLiteral("QtKeychain"), QStringLiteral("BSD-3-Clause")},
        {QStringLiteral("QuaZip"), QStringLiteral("LGPL-2.1")},
        {QStringLiteral("libheif"), QStringLiteral("LGPL-3.0")},
        {QStringLiteral("PulseAudio (libpulse)"), QStringLiteral("LGPL-2.1")},
        {QStringLiteral("curl"), QStringLiteral("curl License")},
        {QStringLiteral("MathJax"), QStringLiteral("Apache License 2.0")},
        {QStringLiteral("Mermaid"), QStringLiteral("MIT License")},
    };
}

SettingsAboutPanel::SettingsAboutPanel(AppContext &context, SettingsPanelHooks hooks,
                                       std::function<QDateTime()> clock, QWidget *parent)
    : QWidget(parent), m_context(context), m_hooks(std::move(hooks)),
      m_clock(clock ? std::move(clock) : [] { return QDateTime::currentDateTime(); })
{
    setObjectName(QStringLiteral("settingsAboutPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_home = new QWidget(this);
    auto *home = new QVBoxLayout(m_home);
    home->setContentsMargins(0, 12, 0, 24);
    home->setSpacing(0);
    auto *logo = new LogoMark(m_home);
    logo->setObjectName(QStringLiteral("settingsAboutLogo"));
    m_logo = logo;
    home->addWidget(logo, 0, Qt::AlignHCenter);
    home->addSpacing(8);
    // The gesture gives no visible hint: TapArea has no press feedback, and registerUnlockTap()
    // shows nothing while it counts.
    m_version = new TapArea([this] { registerUnlockTap(); }, m_home);
    m_version->setObjectName(QStringLiteral("settingsAboutVersion"));
    auto *versionLayout = new QVBoxLayout(m_version);
    versionLayout->setContentsMargins(12, 8, 12, 8);
    auto *version = new VexoText(QString(),
                                 {.variant = VexoTextVariant::caption, .tone = VexoTextTone::meta,
                                  .textAlign = Qt::AlignHCenter},
                                 m_version);
    // Lets the tap fall through the text to the TapArea around it, which does the counting.
    version->setAttribute(Qt::WA_TransparentForMouseEvents);
    versionLayout->addWidget(version);
    home->addWidget(m_version, 0, Qt::AlignHCenter);
    home->addSpacing(24);
    auto *section = new SettingsPanelSection(m_home);
    auto *check = new ValueTile([this] { checkForUpdate(); }, section);
    check->setObjectName(QStringLiteral("settingsAboutCheck"));
    // These rows use the tile's single-line form; the second line is for the licence names further
    // down.
    check->second->hide();
    m_checkRow = check;
    m_checkValue = check->value;
    m_checkChevron = check->chevron;
    section->addRow(check, true);
    auto *licences = new ValueTile([this] { openLicences(); }, section);
    licences->setObjectName(QStringLiteral("settingsAboutLicences"));
    licences->second->hide();
    licences->value->hide();
    licences->chevron->show();
    m_licencesRow = licences;
    section->addRow(licences);
    home->addWidget(section);
    home->addSpacing(16);
    auto *credit = new VexoText(QString(), {.variant = VexoTextVariant::caption, .tone = VexoTextTone::disabled,
                                            .textAlign = Qt::AlignHCenter, .maxLines = 1, .ellipsis = true},
                                m_home);
    credit->setObjectName(QStringLiteral("settingsAboutCredit"));
    m_credit = credit;
    home->addWidget(credit);
    home->addStretch(1);
    layout->addWidget(m_home);

    // The list is longer than a short window: it scrolls, and no row is squeezed below its two lines.
    auto *licencesScroll = new QScrollArea(this);
    licencesScroll->setObjectName(QStringLiteral("settingsAboutLicencesScroll"));
    licencesScroll->setFrameShape(QFrame::NoFrame);
    licencesScroll->setWidgetResizable(true);
    licencesScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *licencesColumn = new QWidget(licencesScroll);
    auto *list = new QVBoxLayout(licencesColumn);
    list->setContentsMargins(0, 0, 0, 24);
    auto *intro = new VexoText(QString(), {.variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary}, licencesColumn);
    intro->setWordWrap(true);
    list->addWidget(intro);
    list->addSpacing(12);
    auto *components = new SettingsPanelSection(licencesColumn);
    const QList<LinkedComponent> linked = linkedComponents();
    for (int i = 0; i < linked.size(); ++i) {
        auto *row = new ValueTile({}, components);
        row->setObjectName(QStringLiteral("settingsAboutLicence"));
        row->label->setText(linked.at(i).name);
        row->second->setText(linked.at(i).licence);
        row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // The flag is true for each row that has another below it: with 14 components, rows 0 to
        // 12 pass true and row 13 passes false.
        components->addRow(row, i + 1 < linked.size());
    }
    list->addWidget(components);
    list->addSpacing(12);
    auto *footer = new VexoText(QString(), {.variant = VexoTextVariant::caption, .tone = VexoTextTone::tertiary}, licencesColumn);
    footer->setWordWrap(true);
    list->addWidget(footer);
    list->addStretch(1);
    licencesScroll->setWidget(licencesColumn);
    makeScrollAreaSeeThrough(licencesScroll);
    m_licences = licencesScroll;
    layout->addWidget(m_licences);
    m_licences->hide();

    // Sets the texts that depend on the window's language. The labels without a member are
    // captured by pointer; they are children of this panel. render() comes last so the update
    // value and the licences header change language together with the rest.
    bindWindowTexts(this, [this, version, check, licences, intro, footer, credit](const S &s) {
        version->setText(aboutVersionLine(s, AppInfo::version()));
        credit->setText(s.settingsAboutCredit());
        check->label->setText(s.settingsAboutCheckUpdate());
        check->setSemanticLabel(s.settingsAboutCheckUpdate());
        licences->label->setText(s.settingsAboutLicenses());
        licences->setSemanticLabel(s.settingsAboutLicenses());
        intro->setText(s.settingsAboutLicensesIntro());
        footer->setText(s.settingsAboutLicensesFooter());
        render();
    });
    if (auto updates = m_context.providers().read(appUpdateControllerProvider)) {
        connect(updates.get(), &AppUpdateController::stateChanged, this, [this] { render(); });
        // One check after the first frame: the row reads "checking" right after opening. Never the
        // dialog of a release found earlier: that waits for a tap on the row.
        QPointer<SettingsAboutPanel> self(this);
        // The captured copy of the pointer keeps the controller alive until the timer fires. The
        // result is dropped on purpose, as the outcome reaches the row through stateChanged.
        QTimer::singleShot(0, this, [self, updates] {
            if (self)
                (void)updates->checkForUpdate();
        });
    }
}

// A dialog that is closed but not yet destroyed counts as none, so the row can open a new one
// straight away.
VexoDialogRoute *SettingsAboutPanel::updateDialog() const
{
    return m_updateDialog && !m_updateDialog->isClosed() ? m_updateDialog.data() : nullptr;
}

QString SettingsAboutPanel::checkValue() const
{
    return m_checkValue->text();
}

// Derives the update row from the controller's state, so it can be called at any time and as often
// as needed. Without a controller a default state is used.
void SettingsAboutPanel::render()
{
    const S s = windowTexts(this);
    const auto updates = m_context.providers().read(appUpdateControllerProvider);
    const AppUpdateState state = updates ? updates->state() : AppUpdateState{};
    // Only an optional release counts as waiting. It is tested before the checking flag, so a
    // found release stays on the row, with its chevron, while another check runs.
    const bool pending = state.release && state.release->hasUpdate && state.release->updateType == AppUpdateType::optional;
    m_checkChevron->setVisible(pending);
    if (pending)
        m_checkValue->setText(QStringLiteral("● ") + s.appUpdateAvailable());
    else
        m_checkValue->setText(state.checking ? s.appUpdateChecking() : s.settingsAboutUpToDate());
    // Sends the header again so that its title follows a change of language. On the home view this
    // is skipped, since it would bring the sub-page header back.
    if (m_licencesShown && m_hooks.onHeaderChanged)
        m_hooks.onHeaderChanged(SettingsSubpageHeader{s.settingsAboutLicenses(), [this] { goHome(); }, {}});
}

void SettingsAboutPanel::checkForUpdate()
{
    const auto updates = m_context.providers().read(appUpdateControllerProvider);
    if (!updates)
        return;
    const AppUpdateState &state = updates->state();
    if (state.release && state.release->hasUpdate && state.release->updateType == AppUpdateType::optional) {
        // One dialog at a time; no new check while an optional release waits.
        if (!updateDialog() && isVisible())
            m_updateDialog = showOptionalAppUpdateDialog(this, *state.release, desktopUrlLauncher());
        // Returns even when no dialog was opened, because one is already open or the panel is
        // hidden: a tap on a waiting release does not start a check.
        return;
    }
    updates->checkForUpdate();
}

void SettingsAboutPanel::openLicences()
{
    // Set before render(), which sends the licences header only while this flag is true.
    m_licencesShown = true;
    m_home->hide();
    m_licences->show();
    render();
}

void SettingsAboutPanel::goHome()
{
    // Cleared first, so that a render() from here on leaves the header alone. The empty header
    // sent at the end tells the host that the sub-page is gone.
    m_licencesShown = false;
    m_licences->hide();
    m_home->show();
    if (m_hooks.onHeaderChanged)
        m_hooks.onHeaderChanged(std::nullopt);
}

void SettingsAboutPanel::registerUnlockTap()
{
    VexoDevToolsUnlock &tools = m_context.devTools();
    // Once unlocked, taps are not counted, so further runs have no effect.
    if (tools.isUnlocked())
        return;
    // The time comes from m_clock, not straight from the system, so a caller that passes its own
    // clock controls the gaps between taps.
    if (m_taps.tap(m_clock())) {
        tools.unlock();
    }
}

} // namespace vexo
