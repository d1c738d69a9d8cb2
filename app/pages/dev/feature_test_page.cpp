#include "pages/dev/feature_test_page.h"

#include "pages/dev/feature_test_tile.h"
#include "pages/dev/feature_test_user_info_page.h"
#include "pages/feature_test/desktop_log_overlay_actions.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_see_through_scroll.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vexo {

namespace {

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

VexoText *sectionLabel(const QString &text, QWidget *parent)
{
    return new VexoText(text, {VexoTextVariant::micro, VexoTextTone::tertiary, VexoTextWeight::medium}, parent);
}

} // namespace

FeatureTestPage::FeatureTestPage(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("featureTestPage"));
    if (!m_inputs.saveTarget)
        m_inputs.saveTarget = std::make_shared<FileDialogSaveTarget>(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->addWidget(new VexoIconButton(QStringLiteral("assets/icons/vexo/back.svg"), QStringLiteral("返回"),
                                         [this] { emit backRequested(); }, {}, this),
                      0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->addWidget(new VexoText(QStringLiteral("功能测试"),
                                   {VexoTextVariant::titleSmall, VexoTextTone::primary, VexoTextWeight::semibold}, this));
    titles->addWidget(new VexoText(QStringLiteral("对齐移动端功能测试页，汇总桌面端能力：日志、用户信息、权限等"),
                                   {VexoTextVariant::caption, VexoTextTone::secondary, VexoTextWeight::regular}, this));
    header->addLayout(titles, 1);
    layout->addLayout(header);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    auto *list = new QVBoxLayout(body);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(8);
    list->addWidget(sectionLabel(QStringLiteral("日志工具"), body));
    m_export = new FeatureTestTile(QStringLiteral("assets/icons/vexo/doc.svg"), QStringLiteral("导出日志"), body);
    m_export->setObjectName(QStringLiteral("export"));
    m_clear = new FeatureTestTile(QStringLiteral("assets/icons/vexo/trash.svg"), QStringLiteral("清空日志"), body);
    m_clear->setObjectName(QStringLiteral("clear"));
    list->addWidget(m_export);
    list->addWidget(m_clear);
    list->addSpacing(16);
    list->addWidget(sectionLabel(QStringLiteral("核心能力"), body));

    auto addTile = [&](const QString &name, const QString &icon, const QString &title, const QString &subtitle,
                       std::function<void()> onTap) {
        auto *tile = new FeatureTestTile(icon, title, body);
        tile->setObjectName(name);
        tile->setSubtitle(subtitle);
        tile->setOnTap(std::move(onTap));
        list->addWidget(tile);
    };
    addTile(QStringLiteral("userInfo"), QStringLiteral("assets/icons/vexo/user.svg"), QStringLiteral("获取用户信息"),
            QStringLiteral("会话、公共请求头、设备 / 推送 / 版本信息"), [this] {
                auto *page = new FeatureTestUserInfoPage(m_inputs.userInfo);
                emit pageRequested(page);
            });
    // The permission, location and push pages are not here yet: their tiles take no taps.
    addTile(QStringLiteral("permissions"), QStringLiteral("assets/icons/vexo/shield.svg"), QStringLiteral("权限测试"),
            QStringLiteral("麦克风、相机、相册、位置、通知、日历：查询 / 申请 / 打开设置"), {});
    addTile(QStringLiteral("location"), QStringLiteral("assets/icons/vexo/globe.svg"), QStringLiteral("位置服务测试"),
            QStringLiteral("申请定位权限并拉取逆地理结果（聊天 inputs 同路径）"), {});
    addTile(QStringLiteral("wns"), QStringLiteral("assets/icons/vexo/bell.svg"), QStringLiteral("WNS 系统通知"),
            QStringLiteral("查看给微软的 AppId / AUMID / PFN，并申请 Channel URI"), {});
    list->addStretch(1);
    scroll->setWidget(body);
    makeScrollAreaSeeThrough(scroll);
    layout->addWidget(scroll, 1);
    refreshTiles();
}

FeatureTestTile *FeatureTestPage::tile(const QString &name) const
{
    return findChild<FeatureTestTile *>(name);
}

void FeatureTestPage::refreshTiles()
{
    m_export->setBusy(m_exporting);
    m_export->setSubtitle(m_exporting ? QStringLiteral("正在打包最近 3 天日志与崩溃报告…")
                                      : QStringLiteral("导出最近 3 天日志（主窗 / 会议子窗 / 网络 / 崩溃）为 zip"));
    m_export->setOnTap(m_exporting ? std::function<void()>{} : [this] { exportLogs(); });
    m_clear->setBusy(m_clearing);
    m_clear->setSubtitle(m_clearing ? QStringLiteral("正在清空本地日志…")
                                    : QStringLiteral("删除 talker_logs 与会议诊断日志（不含崩溃报告）"));
    m_clear->setOnTap(m_clearing || m_exporting ? std::function<void()>{} : [this] { clearLogs(); });
}

QCoro::Task<> FeatureTestPage::exportLogs()
{
    if (m_exporting || m_clearing)
        co_return;
    m_exporting = true;
    refreshTiles();
    QPointer<FeatureTestPage> mounted(this);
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
