// The component gallery: every kit component in its main states. To add a component, write a
// builder below and list it in kSections (or, for an overlay, in kScenes) with one line.

#include "kit_gallery.h"
#include "kit_gallery_components.h"

#include "common/clock.h"
#include "mock/manual_clock.h"
#include "services/core/connectivity_monitor.h"
#include "services/core/connectivity_service.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/image_preview.h"
#include "widgets/base/vexo_anchored_popover.h"
#include "widgets/base/vexo_avatar.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_chip.h"
#include "widgets/base/vexo_connectivity_overlay.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_document_dialog.h"
#include "widgets/base/vexo_drawer.h"
#include "widgets/base/vexo_empty_state.h"
#include "widgets/base/vexo_header.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_link_share_dialog.h"
#include "widgets/base/vexo_media_image.h"
#include "widgets/base/vexo_menu.h"
#include "widgets/base/vexo_navigation_popup.h"
#include "widgets/base/vexo_otp_field.h"
#include "widgets/base/vexo_popover.h"
#include "widgets/base/vexo_selection.h"
#include "widgets/base/vexo_share_sheet.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_status.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_text_field.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/vexo_voice_recording_sheet.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace vexo::gallery {

namespace {

QString icon(const char *name) { return VexoIcons::assetPath(QString::fromLatin1(name)); }

QWidget *column(QWidget *parent, int spacing = 12)
{
    auto *w = new QWidget(parent);
    auto *l = new QVBoxLayout(w); // owned by w
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return w;
}

QWidget *row(QWidget *parent, int spacing = 8)
{
    auto *w = new QWidget(parent);
    auto *l = new QHBoxLayout(w); // owned by w
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return w;
}

template<typename T, typename... A> T *add(QWidget *box, A &&...args)
{
    auto *w = new T(std::forward<A>(args)..., box);
    box->layout()->addWidget(w);
    return w;
}

void stretch(QWidget *box) { static_cast<QBoxLayout *>(box->layout())->addStretch(1); }

// A generated picture on local disk, so the media samples need no network.
QString samplePicture()
{
    const QString path = QDir::temp().filePath(QStringLiteral("vexo-gallery-picture.png"));
    QImage image(640, 400, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 400);
    sky.setColorAt(0, QColor(0x4a, 0x7b, 0xd0));
    sky.setColorAt(1, QColor(0xf2, 0xb8, 0x7a));
    p.fillRect(image.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0xff, 0xe0, 0x8a));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(470, 140), 56, 56);
    p.setBrush(QColor(0x2f, 0x4d, 0x3a));
    p.drawPolygon(QPolygonF({QPointF(0, 400), QPointF(210, 200), QPointF(400, 400)}));
    p.setBrush(QColor(0x3f, 0x6b, 0x4c));
    p.drawPolygon(QPolygonF({QPointF(220, 400), QPointF(450, 230), QPointF(640, 400)}));
    p.end();
    image.save(path);
    return path;
}

// Lets a builder's asynchronous work (picture decoding, entrance animations) finish before the grab.
void settleFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

VexoMainNavigationPopupMenuItem *navRow(QWidget *parent, const QString &label, const char *iconName,
                                        bool destructive = false)
{
    VexoMainNavigationPopupMenuItem::Options o;
    o.label = label;
    o.onTap = [] {};
    o.iconAsset = icon(iconName);
    o.destructive = destructive;
    return new VexoMainNavigationPopupMenuItem(o, parent); // reparented by the menu
}

// ---- sections ----

QWidget *buttons(QWidget *parent)
{
    auto *col = column(parent);
    auto *variants = row(col);
    col->layout()->addWidget(variants);
    const std::pair<const char *, VexoButtonVariant> list[] = {
        {"主要", VexoButtonVariant::primary}, {"强调", VexoButtonVariant::accent},
        {"次要", VexoButtonVariant::secondary}, {"幽灵", VexoButtonVariant::ghost},
        {"删除", VexoButtonVariant::danger}, {"确认", VexoButtonVariant::confirm}};
    for (const auto &[label, variant] : list)
        add<VexoButton>(variants, QString::fromUtf8(label), [] {}, VexoButton::Options{.variant = variant});
    stretch(variants);
    auto *states = row(col);
    col->layout()->addWidget(states);
    add<VexoButton>(states, QStringLiteral("不可用"), std::function<void()>(), VexoButton::Options{});
    add<VexoButton>(states, QStringLiteral("加载中"), [] {}, VexoButton::Options{.loading = true});
    add<VexoButton>(states, QStringLiteral("大按钮"), [] {}, VexoButton::Options{.size = VexoControlSize::lg});
    add<VexoIconButton>(states, icon("settings"), QStringLiteral("设置"), [] {}, VexoIconButton::Options{});
    add<VexoIconButton>(states, icon("mic"), QStringLiteral("录音"), [] {}, VexoIconButton::Options{.selected = true});
    add<VexoTextLink>(states, QStringLiteral("文字链接"), [] {}, VexoTextLink::Options{});
    stretch(states);
    return col;
}

QWidget *texts(QWidget *parent)
{
    auto *col = column(parent, 4);
    const std::pair<const char *, VexoTextVariant> list[] = {
        {"标题 Title", VexoTextVariant::title}, {"小标题 Title small", VexoTextVariant::titleSmall},
        {"正文 Body", VexoTextVariant::body}, {"标签 Label", VexoTextVariant::label},
        {"说明 Caption", VexoTextVariant::caption}};
    for (const auto &[label, variant] : list)
        add<VexoText>(col, QString::fromUtf8(label), VexoText::Options{.variant = variant});
    add<VexoMonoLabel>(col, QStringLiteral("GPT-4O · 00:18"), VexoTextTone::secondary, VexoTextWeight::medium,
                       std::optional<VexoColor>());
    return col;
}

QWidget *fields(QWidget *parent)
{
    auto *col = column(parent);
    add<VexoTextField>(col, VexoTextField::Options{.label = QStringLiteral("会议标题"),
                                                   .hintText = QStringLiteral("输入会议标题")});
    add<VexoTextField>(col, VexoTextField::Options{.hintText = QStringLiteral("邮箱"),
                                                   .errorText = QStringLiteral("邮箱格式不正确")});
    add<VexoOtpField>(col, VexoOtpField::Options{QStringLiteral("4821"), 6, std::nullopt, false, false},
                      std::function<void(const QString &)>());
    return col;
}

QWidget *selection(QWidget *parent)
{
    auto *col = column(parent);
    auto *checks = row(col, 20);
    col->layout()->addWidget(checks);
    add<VexoCheckbox>(checks, VexoCheckbox::Options{.value = true, .label = QStringLiteral("记住我")},
                      std::function<void(bool)>([](bool) {}));
    add<VexoCheckbox>(checks, VexoCheckbox::Options{.value = false, .label = QStringLiteral("未选")},
                      std::function<void(bool)>([](bool) {}));
    add<VexoSwitch>(checks, VexoSwitch::Options{.value = true, .label = QStringLiteral("通知")},
                    std::function<void(bool)>([](bool) {}));
    add<VexoSwitch>(checks, VexoSwitch::Options{.value = false, .label = QStringLiteral("关闭")},
                    std::function<void(bool)>([](bool) {}));
    stretch(checks);
    auto *segments = row(col);
    col->layout()->addWidget(segments);
    add<VexoSegmentedControl>(segments,
                              QList<VexoSegmentedControl::Segment>{{0, QStringLiteral("日")},
                                                                   {1, QStringLiteral("周")},
                                                                   {2, QStringLiteral("月")}},
                              QVariant(1), VexoSegmentedSize::compact, std::function<void(const QVariant &)>());
    stretch(segments);
    return col;
}

QWidget *chips(QWidget *parent)
{
    auto *col = column(parent);
    auto *r = row(col);
    col->layout()->addWidget(r);
    add<VexoChip>(r, QStringLiteral("全部"), [] {}, VexoChip::Options{.selected = true});
    add<VexoChip>(r, QStringLiteral("从新到旧"), [] {}, VexoChip::Options{});
    add<VexoChip>(r, QStringLiteral("柔和"), [] {}, VexoChip::Options{.appearance = VexoChipAppearance::soft});
    add<VexoChip>(r, QStringLiteral("不可用"), std::function<void()>(), VexoChip::Options{});
    stretch(r);
    auto *badges = row(col);
    col->layout()->addWidget(badges);
    for (const VexoTone tone :
         {VexoTone::neutral, VexoTone::accent, VexoTone::success, VexoTone::warning, VexoTone::danger})
        add<VexoBadge>(badges, QStringLiteral("当前"), tone);
    add<VexoSpinner>(badges);
    stretch(badges);
    return col;
}

QWidget *statusDots(QWidget *parent)
{
    auto *r = row(parent, 16);
    const std::pair<const char *, VexoStatusDotStatus> list[] = {{"未连接", VexoStatusDotStatus::inactive},
                                                                 {"已同步", VexoStatusDotStatus::success},
                                                                 {"待处理", VexoStatusDotStatus::warning},
                                                                 {"失败", VexoStatusDotStatus::danger}};
    for (const auto &[label, status] : list)
        add<VexoStatusDot>(r, VexoStatusDot::Options{QString::fromUtf8(label), status, true});
    add<VexoStatusDot>(r, VexoStatusDot::Options{QStringLiteral("在线"), VexoStatusDotStatus::success, false});
    stretch(r);
    return r;
}

QWidget *statusStrips(QWidget *parent)
{
    auto *col = column(parent, 8);
    add<VexoStatusStrip>(col, VexoStatusStrip::Options{.message = QStringLiteral("录音权限未开启")});
    add<VexoStatusStrip>(col, VexoStatusStrip::Options{.message = QStringLiteral("存储空间不足"),
                                                       .detail = QStringLiteral("剩余 120 MB"),
                                                       .actionLabel = QStringLiteral("去清理")});
    return col;
}

QWidget *statusGlyphs(QWidget *parent)
{
    auto *r = row(parent, 16);
    add<VexoStatusGlyph>(r, VexoStatusGlyph::Options{icon("check"), VexoTone::success, true, QStringLiteral("成功")});
    add<VexoStatusGlyph>(r, VexoStatusGlyph::Options{icon("warning"), VexoTone::warning, true});
    add<VexoStatusGlyph>(r, VexoStatusGlyph::Options{icon("close"), VexoTone::danger, false});
    add<VexoStatusGlyph>(r, VexoStatusGlyph::Options{icon("info"), VexoTone::accent, false});
    add<VexoStatusGlyph>(r, VexoStatusGlyph::Options{icon("bell"), VexoTone::neutral, false});
    stretch(r);
    return r;
}

QWidget *banners(QWidget *parent)
{
    auto *col = column(parent, 8);
    auto *action = new VexoButton(QStringLiteral("查看"), [] {},
                                  {.variant = VexoButtonVariant::ghost, .size = VexoControlSize::xs});
    col->layout()->addWidget(new VexoBanner({QStringLiteral("纪要已生成"), QStringLiteral("可以在会议详情中查看和编辑。"),
                                             VexoTone::success, icon("check")},
                                            action, col));
    col->layout()->addWidget(new VexoBanner({QStringLiteral("同步延迟"), QStringLiteral("日历数据可能不是最新的。"),
                                             VexoTone::warning, icon("warning")},
                                            nullptr, col));
    add<VexoInlineAlert>(col, VexoBanner::Options{QStringLiteral("订阅将在下个计费周期生效"), std::nullopt,
                                                  VexoTone::neutral},
                         nullptr);
    add<VexoInlineAlert>(col, VexoBanner::Options{QStringLiteral("上传失败"), QStringLiteral("请检查网络后重试。"),
                                                  VexoTone::danger},
                         nullptr);
    return col;
}

QWidget *progress(QWidget *parent)
{
    auto *col = column(parent, 12);
    add<VexoProgress>(col, VexoProgress::Options{0.456, QStringLiteral("上传录音"), VexoProgressTone::accent});
    add<VexoProgress>(col, VexoProgress::Options{1.0, QStringLiteral("转写完成"), VexoProgressTone::success});
    add<VexoProgress>(col, VexoProgress::Options{0.82, QStringLiteral("存储空间"), VexoProgressTone::warning});
    add<VexoProgress>(col, VexoProgress::Options{0.2, std::nullopt, VexoProgressTone::danger});
    return col;
}

QWidget *skeletons(QWidget *parent)
{
    auto *col = column(parent, 8);
    add<VexoSkeleton>(col, VexoSkeleton::Options{});
    add<VexoSkeleton>(col, VexoSkeleton::Options{.width = 220.0});
    auto *r = row(col);
    col->layout()->addWidget(r);
    add<VexoSkeleton>(r, VexoSkeleton::Options{.width = 44.0, .height = 44.0});
    add<VexoSkeleton>(r, VexoSkeleton::Options{.height = 44.0});
    return col;
}

QWidget *surfaces(QWidget *parent)
{
    auto *r = row(parent, 16);
    const std::pair<const char *, VexoSurfaceVariant> list[] = {{"card", VexoSurfaceVariant::card},
                                                                {"subtle", VexoSurfaceVariant::subtle},
                                                                {"elevated", VexoSurfaceVariant::elevated},
                                                                {"outline", VexoSurfaceVariant::outline}};
    for (const auto &[label, variant] : list) {
        auto *s = new VexoSurface({.variant = variant, .shadowMargin = 24}, r);
        s->setChild(new VexoText(QString::fromLatin1(label), {VexoTextVariant::label}));
        s->setMinimumSize(134, 96);
        r->layout()->addWidget(s);
    }
    auto *divider = new VexoDivider(Qt::Vertical, std::nullopt, r);
    divider->setFixedHeight(32);
    r->layout()->addWidget(divider);
    stretch(r);
    return r;
}

QWidget *headers(QWidget *parent)
{
    auto *col = column(parent, 8);
    add<VexoHeader>(col, QStringLiteral("账户与安全"), QStringLiteral("管理登录方式与隐私"));
    add<VexoDivider>(col, Qt::Horizontal, std::nullopt);
    add<VexoPageHeader>(col, VexoPageHeader::Options{QStringLiteral("新对话"), QStringLiteral("GPT"),
                                                     icon("chat-bubble"), icon("chevron-down")});
    return col;
}

QWidget *avatars(QWidget *parent)
{
    auto *r = row(parent, 12);
    for (const VexoAvatarTone tone : {VexoAvatarTone::brand, VexoAvatarTone::neutral, VexoAvatarTone::soft}) {
        for (const VexoAvatarSize size : {VexoAvatarSize::sm, VexoAvatarSize::md, VexoAvatarSize::lg})
            add<VexoAvatar>(r, VexoAvatar::Options{QStringLiteral("林"), size, tone});
    }
    add<VexoAvatar>(r, VexoAvatar::Options{QStringLiteral("图"), VexoAvatarSize::lg, VexoAvatarTone::soft,
                                           QStringLiteral("assets/missing.png")});
    stretch(r);
    return r;
}

QWidget *contactRows(QWidget *parent)
{
    auto *col = column(parent, 0);
    add<VexoCompactContactRow>(col, VexoCompactContactRow::Options{.name = QStringLiteral("林晓"),
                                                                   .detail = QStringLiteral("产品经理"),
                                                                   .trailing = QStringLiteral("发言 12 次"),
                                                                   .showDivider = true},
                               [] {}, nullptr);
    add<VexoCompactContactRow>(col, VexoCompactContactRow::Options{.name = QStringLiteral("Chen Wei"),
                                                                   .avatarTone = VexoAvatarTone::brand,
                                                                   .detail = QStringLiteral("工程师"),
                                                                   .trailing = QStringLiteral("已选"),
                                                                   .selected = true,
                                                                   .showDivider = true},
                               [] {}, nullptr);
    add<VexoCompactContactRow>(col, VexoCompactContactRow::Options{.name = QString(),
                                                                   .avatarTone = VexoAvatarTone::neutral,
                                                                   .detail = QStringLiteral("未识别的发言人"),
                                                                   .disabled = true},
                               [] {}, nullptr);
    return col;
}

QWidget *emptyStates(QWidget *parent)
{
    auto *r = row(parent, 16);
    add<VexoEmptyState>(r,
                        VexoEmptyState::Options{.icon = icon("doc"),
                                                .title = QStringLiteral("还没有会议纪要"),
                                                .description = QStringLiteral("录音结束后会自动生成纪要。")},
                        new VexoButton(QStringLiteral("开始录音"), [] {}, {.size = VexoControlSize::xs}));
    add<VexoEmptyState>(r,
                        VexoEmptyState::Options{.icon = icon("search"),
                                                .title = QStringLiteral("没有找到结果"),
                                                .description = QStringLiteral("换个关键词试试。"),
                                                .compact = true},
                        nullptr);
    stretch(r);
    return r;
}

QWidget *toastCards(QWidget *parent)
{
    auto *col = column(parent, 0);
    add<VexoToast>(col, QStringLiteral("已复制链接"), std::nullopt, QString(), QString(), std::function<void()>());
    add<VexoToast>(col, QStringLiteral("上传失败，请稍后重试"), VexoTone::danger, icon("close"), QStringLiteral("重试"),
                   std::function<void()>([] {}));
    return col;
}

QWidget *dialogPanel(QWidget *parent)
{
    VexoDesktopDialogPanel::Options o;
    o.title = QStringLiteral("删除这场会议？");
    o.message = QStringLiteral("录音、转写与纪要都会被删除，且无法恢复。");
    o.onClose = [] {};
    o.primaryAction = VexoDesktopDialogAction{QStringLiteral("删除"), [] {}, VexoButtonVariant::danger};
    o.secondaryAction = VexoDesktopDialogAction{QStringLiteral("取消"), [] {}, VexoButtonVariant::secondary};
    o.width = VexoDesktopDialogWidth::compact;
    return new VexoDesktopDialogPanel(std::move(o), parent);
}

QWidget *menus(QWidget *parent)
{
    auto *r = row(parent, 24);
    auto *menu = new VexoMenu({navRow(r, QStringLiteral("订阅"), "skills-star"), new VexoMainNavigationPopupDivider(),
                               navRow(r, QStringLiteral("设置"), "settings")},
                              240, r);
    r->layout()->addWidget(menu);
    static_cast<QBoxLayout *>(r->layout())->setAlignment(menu, Qt::AlignTop);

    auto *column = new QWidget();
    auto *cl = new QVBoxLayout(column); // owned by column
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(4);
    VexoMainNavigationPopupMenuItem::Options profile;
    profile.label = QStringLiteral("小维");
    profile.leading = new VexoAvatar({QStringLiteral("维"), VexoAvatarSize::sm, VexoAvatarTone::brand});
    cl->addWidget(new VexoMainNavigationPopupMenuItem(profile, column));
    cl->addWidget(new VexoMainNavigationPopupDivider(column));
    cl->addWidget(navRow(column, QStringLiteral("用量"), "credit-card"));
    cl->addWidget(new VexoMainNavigationPopupStatRow(QStringLiteral("录音时长"), QStringLiteral("12%"), column));
    cl->addWidget(new VexoMainNavigationPopupStatRow(QStringLiteral("模型调用"), QStringLiteral("—"), column));
    cl->addWidget(navRow(column, QStringLiteral("设置"), "settings"));
    cl->addWidget(navRow(column, QStringLiteral("退出登录"), "sign-out", true));
    auto *panel = new VexoMainNavigationPopupPanel(column, 240, r);
    r->layout()->addWidget(panel);
    static_cast<QBoxLayout *>(r->layout())->setAlignment(panel, Qt::AlignTop);
    stretch(r);
    return r;
}

QWidget *drawer(QWidget *parent)
{
    auto *r = row(parent, 0);
    auto *list = column(nullptr, 4);
    for (const char *name : {"周会纪要", "产品评审", "客户访谈"})
        add<VexoText>(list, QString::fromUtf8(name), VexoText::Options{.variant = VexoTextVariant::body});
    stretch(list);
    VexoDrawer::Options o;
    o.open = true;
    o.title = QStringLiteral("最近会议");
    o.child = list;
    o.onClose = [] {};
    auto *d = new VexoDrawer(o, r);
    d->setFixedHeight(200);
    r->layout()->addWidget(d);
    stretch(r);
    return r;
}

QWidget *mediaImages(QWidget *parent)
{
    auto *r = row(parent, 12);
    auto frame = [r](QWidget *w) {
        w->setFixedSize(160, 100);
        r->layout()->addWidget(w);
    };
    frame(createVexoMediaImageLoadingBox(r));
    auto *failed = new VexoMediaImage(r);
    failed->setSource({.localPath = QDir::temp().filePath(QStringLiteral("vexo-gallery-missing.png"))});
    frame(failed);
    auto *picture = new VexoMediaImage(r);
    picture->setFit(VexoBoxFit::cover);
    picture->setSource({.localPath = samplePicture()});
    frame(picture);
    stretch(r);
    return r;
}

// ---- scenes ----

// Background content for the overlays to sit on.
} // namespace

static QWidget *sceneContent(QWidget *window)
{
    auto *page = new QWidget(window);
    auto *l = new QVBoxLayout(page); // owned by page
    l->setContentsMargins(32, 32, 32, 32);
    l->addWidget(new VexoPageHeader({QStringLiteral("新对话"), QStringLiteral("GPT"), icon("chat-bubble"),
                                     icon("chevron-down")},
                                    page));
    l->addWidget(new VexoBanner({QStringLiteral("纪要已生成"), QStringLiteral("可以在会议详情中查看和编辑。"),
                                 VexoTone::success, icon("check")},
                                nullptr, page));
    for (int i = 0; i < 3; ++i)
        l->addWidget(new VexoSkeleton({}, page));
    l->addStretch(1);
    return page;
}

VexoConnectivityOverlay *sceneOverlay(QWidget *window, bool banner)
{
    auto *overlay = new VexoConnectivityOverlay({!banner}, window);
    overlay->setGeometry(window->rect());
    overlay->setChild(sceneContent(window));
    overlay->show();
    return overlay;
}

namespace {

void voiceSheet(QWidget *window, VexoVoiceRecordingSheet::Options o)
{
    auto *overlay = sceneOverlay(window, false);
    o.onDismiss = [] {};
    o.barrierDismissible = true;
    new VexoVoiceRecordingSheet(std::move(o), overlay); // owned by the overlay
}

void voiceReady(QWidget *w)
{
    voiceSheet(w, {.state = VexoVoiceRecordingState::ready,
                   .readyDescription = QStringLiteral("说说你的工作和关注的话题，我们会整理成你的个人资料。")});
}
void voiceRecording(QWidget *w)
{
    voiceSheet(w, {.state = VexoVoiceRecordingState::recording, .elapsedLabel = QStringLiteral("00:18")});
}
void voiceProcessing(QWidget *w) { voiceSheet(w, {.state = VexoVoiceRecordingState::processing}); }
void voiceComplete(QWidget *w) { voiceSheet(w, {.state = VexoVoiceRecordingState::complete}); }
void voiceError(QWidget *w) { voiceSheet(w, {.state = VexoVoiceRecordingState::processingError}); }

void confirmation(QWidget *w)
{
    auto *overlay = sceneOverlay(w, false);
    VexoConfirmationOptions confirm;
    confirm.width = VexoDesktopDialogWidth::compact;
    confirm.confirmVariant = VexoButtonVariant::danger;
    showVexoConfirmationDialog(overlay, QStringLiteral("删除这场会议？"),
                               QStringLiteral("录音、转写与纪要都会被删除，且无法恢复。"), QStringLiteral("删除"), confirm,
                               {});
    showVexoToast(overlay, QStringLiteral("已复制链接"), {.duration = std::chrono::milliseconds(0)});
}

// A platform report that says there is no connection at all.
class NoConnection final : public ConnectivityService
{
public:
    using ConnectivityService::ConnectivityService;
    QCoro::Task<QStringList> checkConnectivity() override { co_return QStringList{QStringLiteral("none")}; }
};

struct ClockHolder : QObject
{
    using QObject::QObject;
    ManualClock clock;
};

void offline(QWidget *w)
{
    auto *overlay = sceneOverlay(w, true);
    auto *service = new NoConnection(overlay); // owned by the overlay
    auto *clock = new ClockHolder(overlay);    // owned by the overlay; never advanced in a still picture
    auto *monitor = new ConnectivityMonitor(*service, []() -> QCoro::Task<bool> { co_return false; }, clock->clock,
                                            overlay); // owned by the overlay
    overlay->setMonitor(monitor);
    w->show();
    monitor->start();
    QApplication::processEvents();
    // A still picture: jump the banner's entrance to its end.
    for (QVariantAnimation *a : overlay->findChildren<QVariantAnimation *>())
        a->setCurrentTime(a->totalDuration());
    showVexoToast(overlay, QStringLiteral("上传失败，请稍后重试"),
                  {.duration = std::chrono::milliseconds(0), .tone = VexoTone::danger, .iconAsset = icon("close"),
                   .actionLabel = QStringLiteral("重试"), .onAction = [] {}});
}

// A trigger in the page's top right corner, where a "more" button sits.
QWidget *cornerTrigger(QWidget *overlay, QWidget *trigger)
{
    QWidget *page = overlay->findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *c : overlay->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (c->layout()) {
            page = c;
            break;
        }
    }
    trigger->setParent(page);
    trigger->adjustSize();
    trigger->move(overlay->width() - 32 - trigger->width(), 36);
    trigger->show();
    trigger->raise();
    return trigger;
}

void popoverOpen(QWidget *w)
{
    auto *overlay = sceneOverlay(w, false);
    auto *controller = new VexoPopoverController(overlay); // owned by the overlay
    VexoPopover::Options o;
    o.controller = controller;
    o.actions = {{QStringLiteral("刷新"), icon("refresh"), std::nullopt, [] {}},
                 {QStringLiteral("分享"), icon("share"), std::nullopt, [] {}},
                 {QStringLiteral("删除"), icon("trash"), std::nullopt, [] {}, true}};
    auto *trigger = new VexoIconButton(icon("ellipsis"), QStringLiteral("更多"), [] {}, VexoIconButton::Options{});
    auto *popover = new VexoPopover(trigger, std::move(o));
    cornerTrigger(overlay, popover);
    w->show();
    QApplication::processEvents();
    controller->open();
    QApplication::processEvents();
}

void anchoredPopover(QWidget *w)
{
    auto *overlay = sceneOverlay(w, false);
    VexoAnchoredPopover::Options o;
    o.panelWidth = 320;
    o.minPanelHeight = 120;
    o.semanticLabel = QStringLiteral("筛选");
    o.contentBuilder = [](double) {
        auto *col = column(nullptr, 8);
        col->layout()->setContentsMargins(16, 16, 16, 16);
        add<VexoText>(col, QStringLiteral("筛选会议"), VexoText::Options{.variant = VexoTextVariant::titleSmall});
        for (const char *name : {"全部会议", "我发起的", "共享给我的"})
            add<VexoCheckbox>(col, VexoCheckbox::Options{.value = false, .label = QString::fromUtf8(name)},
                              std::function<void(bool)>([](bool) {}));
        stretch(col);
        return col;
    };
    auto *chip = new VexoChip(QStringLiteral("筛选"), [] {}, VexoChip::Options{});
    auto *popover = new VexoAnchoredPopover(chip, o);
    cornerTrigger(overlay, popover);
    w->show();
    QApplication::processEvents();
    popover->toggle();
    QApplication::processEvents();
}

void shareSheet(QWidget *w)
{
    auto *overlay = sceneOverlay(w, false);
    w->show();
    VexoShareSheet::Options o;
    o.link = QStringLiteral("https://vexo.example/s/8f3k2m");
    o.onClose = [] {};
    showVexoShareSheet(overlay, std::move(o));
}

void linkShare(QWidget *w)
{
    auto *overlay = sceneOverlay(w, false);
    w->show();
    VexoLinkShareDialogOptions o;
    o.title = QStringLiteral("分享会议");
    o.caption = QStringLiteral("拿到链接的人可以查看纪要与转写。");
    o.link = QStringLiteral("https://vexo.example/m/8f3k2m");
    o.key = QStringLiteral("meeting-share-dialog");
    showVexoLinkShareDialog(overlay, std::move(o), {});
}

void documentDialog(QWidget *w)
{
    auto *overlay = sceneOverlay(w, false);
    w->show();
    VexoProtocolMarkdownDialogOptions o;
    o.markdown = QStringLiteral("# 用户协议\n\n欢迎使用 Vexo。使用本服务即表示你同意以下条款。\n\n"
                                "## 一、账户\n\n你应妥善保管账户信息，对账户下的行为负责。\n\n"
                                "## 二、录音与数据\n\n- 录音仅在你授权后开始；\n- 你可以随时删除会议数据。\n\n"
                                "详见 [隐私政策](https://vexo.example/privacy)。");
    showProtocolMarkdownDialog(overlay, std::move(o));
}

void imagePreview(QWidget *w)
{
    auto *overlay = sceneOverlay(w, false);
    w->show();
    ImagePreviewItem item;
    item.localPath = samplePicture();
    item.fileName = QStringLiteral("会议白板.png");
    ImagePreview::showList(overlay, {item, item}, 0);
    settleFor(ImagePreview::kFadeInMs + 300);
}

constexpr Section kSections[] = {
    {"Buttons", buttons},
    {"Text", texts},
    {"Text fields", fields},
    {"Selection", selection},
    {"Chips, badges, spinner", chips},
    {"Status dots", statusDots},
    {"Status strips", statusStrips},
    {"Status glyphs", statusGlyphs},
    {"Banners and inline alerts", banners},
    {"Progress", progress},
    {"Skeletons", skeletons},
    {"Surfaces and divider", surfaces},
    {"Headers", headers},
    {"Avatars", avatars},
    {"Contact rows", contactRows},
    {"Empty states", emptyStates},
    {"Toast cards", toastCards},
    {"Dialog panel", dialogPanel},
    {"Dialog action group", actionGroups},
    {"Text area, search and inline fields", textInputs},
    {"Single-select list", singleSelectList},
    {"Voiceprint waveform", voiceprintWaveforms},
    {"Translation turn", translationTurns},
    {"Menu and navigation popup", menus},
    {"Drawer", drawer},
    {"Media images: loading, failed, local", mediaImages},
};

constexpr Scene kScenes[] = {
    {"confirmation", confirmation},
    {"workspace-dialog", workspaceDialog},
    {"voiceprint-capture", voiceprintCapture},
    {"offline", offline},
    {"voice-ready", voiceReady},
    {"voice-recording", voiceRecording},
    {"voice-processing", voiceProcessing},
    {"voice-complete", voiceComplete},
    {"voice-error", voiceError},
    {"popover-open", popoverOpen},
    {"anchored-popover", anchoredPopover},
    {"share-sheet", shareSheet},
    {"link-share-dialog", linkShare},
    {"document-dialog", documentDialog},
    {"image-preview", imagePreview},
};

} // namespace

std::span<const Section> sections() { return kSections; }
std::span<const Scene> scenes() { return kScenes; }

QWidget *buildGalleryPage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *columns = new QHBoxLayout(page); // owned by page
    columns->setContentsMargins(32, 24, 32, 24);
    columns->setSpacing(40);
    QVBoxLayout *halves[2] = {new QVBoxLayout(), new QVBoxLayout()}; // owned by columns
    const int perColumn = int((std::size(kSections) + 1) / 2);
    int index = 0;
    for (const Section &section : kSections) {
        QVBoxLayout *half = halves[index++ < perColumn ? 0 : 1];
        half->setSpacing(28);
        auto *block = new QWidget(page);
        auto *l = new QVBoxLayout(block); // owned by block
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(10);
        l->addWidget(new VexoText(QString::fromLatin1(section.title),
                                  {VexoTextVariant::label, VexoTextTone::tertiary, VexoTextWeight::semibold}, block));
        l->addWidget(section.build(block));
        half->addWidget(block);
    }
    for (QVBoxLayout *half : halves) {
        half->addStretch(1);
        columns->addLayout(half, 1);
    }
    return page;
}

} // namespace vexo::gallery
