/*
 * Lists tiles that either run a log operation in place or create a diagnostic page and hand it out
 * through pageRequested(). A static table drives the diagnostic tiles: the constructor creates
 * them from it, applyTexts() fills in their texts, and tile() finds them again by object name. The
 * flags m_exporting and m_clearing hold the state of the log tools, and refreshTiles() turns them
 * into busy marks, subtitles and tap handlers. Both log coroutines set their flag, redraw, await
 * the work and then check that the page still exists before they reset it.
 */
#include "pages/dev/feature_test_page.h"

#include "pages/dev/feature_test_location_page.h"
#include "pages/dev/feature_test_page_frame.h"
#include "pages/dev/feature_test_permissions_page.h"
#include "pages/dev/feature_test_tile.h"
#include "pages/dev/feature_test_user_info_page.h"
#include "pages/dev/feature_test_wns_page.h"
#include "pages/feature_test/desktop_log_overlay_actions.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"

#include <QPointer>
#include <QVBoxLayout>

namespace vexo {

namespace {

// Handed to the log actions as their way to report; a plain toast keeps the default tone of
// VexoToastOptions.
void presentToast(QWidget *context, const DesktopLogToast &toast)
{
    VexoToastOptions options;
    switch (toast.tone) {
    case DesktopLogToast::Tone::plain: break;
    case DesktopLogToast::Tone::success: options.tone = VexoTone::success; break;
    case DesktopLogToast::Tone::warning: options.tone = VexoTone::warning; break;
    case DesktopLogToast::Tone::danger: options.tone = VexoTone::danger; break;
    }
    showVexoToast(context, toast.text, options);
}

VexoText *sectionLabel(QWidget *parent)
{
    return new VexoText(QString(), {VexoTextVariant::micro, VexoTextTone::tertiary, VexoTextWeight::medium}, parent);
}

// The diagnostic tiles: object name, icon, title and subtitle.
struct DiagnosticTile
{
    // Serves as both object name and lookup key. The constructor repeats these names as literals,
    // so a renamed entry must be renamed there too, or tile() returns null.
    const char *name;
    const char *icon;
    // The texts are pointers to member functions of S, so the static table holds no translated
    // string and applyTexts() can call them on the current language.
    QString (S::*title)() const;
    QString (S::*subtitle)() const;
};

const DiagnosticTile kDiagnosticTiles[] = {
    {"userInfo", "assets/icons/vexo/user.svg", &S::devFeatureTestUserInfoTitle, &S::devFeatureTestUserInfoSubtitle},
    {"permissions", "assets/icons/vexo/shield.svg", &S::devFeatureTestPermissionsTitle,
     &S::devFeatureTestPermissionsSubtitle},
    {"location", "assets/icons/vexo/globe.svg", &S::devFeatureTestLocationTitle, &S::devFeatureTestLocationSubtitle},
    {"wns", "assets/icons/vexo/bell.svg", &S::devFeatureTestWnsTitle, &S::devFeatureTestWnsSubtitle},
};

} // namespace

// Inputs holds the log session by reference, so the session has to outlive the page.
FeatureTestPage::FeatureTestPage(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("featureTestPage"));
    if (!m_inputs.saveTarget)
        m_inputs.saveTarget = std::make_shared<FileDialogSaveTarget>(this);
    const FeatureTestPageFrame frame = buildFeatureTestPageFrame(this, [this] { emit backRequested(); }, 8, true);
    m_back = frame.back;
    m_title = frame.title;
    m_subtitle = frame.caption;
    QWidget *body = frame.body;
    QVBoxLayout *list = frame.list;
    m_logSection = sectionLabel(body);
    list->addWidget(m_logSection);
    m_export = new FeatureTestTile(QStringLiteral("assets/icons/vexo/doc.svg"), QString(), body);
    m_export->setObjectName(QStringLiteral("export"));
    m_clear = new FeatureTestTile(QStringLiteral("assets/icons/vexo/trash.svg"), QString(), body);
    m_clear->setObjectName(QStringLiteral("clear"));
    list->addWidget(m_export);
    list->addWidget(m_clear);
    list->addSpacing(16);
    m_coreSection = sectionLabel(body);
    list->addWidget(m_coreSection);

    // The table's order is the order of the tiles on the page.
    for (const DiagnosticTile &entry : kDiagnosticTiles) {
        auto *tile = new FeatureTestTile(QString::fromLatin1(entry.icon), QString(), body);
        tile->setObjectName(QString::fromLatin1(entry.name));
        list->addWidget(tile);
    }
    tile(QStringLiteral("userInfo"))->setOnTap([this] {
        // The pages are created without a parent, since ownership passes to the receiver of the
        // signal.
        auto *page = new FeatureTestUserInfoPage({m_inputs.userInfo, m_inputs.gatherUserInfo});
        emit pageRequested(page);
    });
    // A tile whose provider is empty still appears, but gets no tap handler. The provider itself
    // is called on each tap, not here.
    if (m_inputs.location) {
        tile(QStringLiteral("location"))->setOnTap([this] {
            emit pageRequested(new FeatureTestLocationPage(m_inputs.location()));
        });
    }
    if (m_inputs.permissions) {
        tile(QStringLiteral("permissions"))->setOnTap([this] {
            emit pageRequested(new FeatureTestPermissionsPage(m_inputs.permissions()));
        });
    }
    if (m_inputs.push) {
        tile(QStringLiteral("wns"))->setOnTap([this] {
            emit pageRequested(new FeatureTestWnsPage(m_inputs.push(), m_inputs.userInfo));
        });
    }
    list->addStretch(1);
    // Bound after the tiles exist, because applyTexts() looks each one up and uses it without a
    // null check.
    bindWindowTexts(this, [this](const S &s) { applyTexts(s); });
}

void FeatureTestPage::applyTexts(const S &s)
{
    m_back->setSemanticLabel(s.commonBack());
    m_title->setText(s.devFeatureTestTitle());
    m_subtitle->setText(s.devFeatureTestSubtitle());
    m_logSection->setText(s.devFeatureTestLogTools());
    m_coreSection->setText(s.devFeatureTestCoreAbilities());
    m_export->setTitle(s.devFeatureTestExportTitle());
    m_clear->setTitle(s.devFeatureTestClearTitle());
    for (const DiagnosticTile &entry : kDiagnosticTiles) {
        FeatureTestTile *diagnostic = tile(QString::fromLatin1(entry.name));
        diagnostic->setTitle((s.*entry.title)());
        diagnostic->setSubtitle((s.*entry.subtitle)());
    }
    // The subtitles of the export and clear tiles depend on the running operation as well as the
    // language, so they are set there.
    refreshTiles();
}

FeatureTestTile *FeatureTestPage::tile(const QString &name) const
{
    // findChild() searches the whole subtree, which is needed because the tiles are children of
    // the scrolled body, not of the page. It also finds "export" and "clear", and returns null for
    // an unknown name.
    return findChild<FeatureTestTile *>(name);
}

void FeatureTestPage::refreshTiles()
{
    const S s = windowTexts(this);
    m_export->setBusy(m_exporting);
    m_export->setSubtitle(m_exporting ? s.devFeatureTestExportBusy() : s.devFeatureTestExportIdle());
    m_export->setOnTap(m_exporting ? std::function<void()>{} : [this] { exportLogs(); });
    m_clear->setBusy(m_clearing);
    m_clear->setSubtitle(m_clearing ? s.devFeatureTestClearBusy() : s.devFeatureTestClearIdle());
    // During an export both tiles lose their handlers. During a clear only this one does, and the
    // guard in exportLogs() turns away a tap on the other.
    m_clear->setOnTap(m_clearing || m_exporting ? std::function<void()>{} : [this] { clearLogs(); });
}

QCoro::Task<> FeatureTestPage::exportLogs()
{
    if (m_exporting || m_clearing)
        co_return;
    m_exporting = true;
    refreshTiles();
    QPointer<FeatureTestPage> mounted(this);
    // The shared copy keeps the save target alive until the export ends, even if the page goes
    // first.
    const std::shared_ptr<LogExportSaveTarget> target = m_inputs.saveTarget;
    co_await exportFromOverlay(this, m_inputs.logs, *target, presentToast);
    if (!mounted)
        co_return;
    m_exporting = false;
    refreshTiles();
}

QCoro::Task<> FeatureTestPage::clearLogs()
{
    if (m_exporting || m_clearing)
        co_return;
    // Set before the await, so the tile is busy and an export is refused for the whole call,
    // including the question put through confirmClear.
    m_clearing = true;
    refreshTiles();
    QPointer<FeatureTestPage> mounted(this);
    co_await clearFromOverlay(this, m_inputs.logs, presentToast, m_inputs.confirmClear);
    if (!mounted)
        co_return;
    m_clearing = false;
    refreshTiles();
}

} // namespace vexo
