// The overlay scenes: dialogs, sheets, banners and popovers over a sample page, which the gallery
// page cannot show in place. The components themselves are drawn by the product's own gallery
// page. To add a scene, write a builder below and list it in kScenes with one line.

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

// Passes the box as the last constructor argument, so T must take its parent last: for a checkbox
// given options and a callback, the constructor receives options, callback, box.
template<typename T, typename... A> T *add(QWidget *box, A &&...args)
{
    auto *w = new T(std::forward<A>(args)..., box);
    box->layout()->addWidget(w);
    return w;
}

// The cast is unchecked and holds only for boxes made by column() or row(), whose layouts derive
// from QBoxLayout.
void stretch(QWidget *box) { static_cast<QBoxLayout *>(box->layout())->addStretch(1); }

// A generated picture on local disk, so the media samples need no network.
QString samplePicture()
{
    // One fixed name in the temporary folder: each call draws the same picture again and
    // overwrites the file, so scenes share it and no copies pile up.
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
    // Without a wait flag processEvents() returns once the queue is empty, so the loop keeps
    // polling until the time is up. The 20 ms limit bounds one pass; a single long handler can
    // still overrun it.
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void mediaImages(QWidget *w)
{
    auto *r = row(w, 12);
    r->move(32, 32);
    // Fixes the size before the layout sees the widget, so the loading, failed and decoded states
    // take equal room. Three frames and two 12-pixel gaps make the row 504 by 100 after
    // adjustSize().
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
    r->adjustSize();
    w->show();
    // The sources load asynchronously, and the window is grabbed soon after the builder returns.
    settleFor(300);
}

// ---- scenes ----

// Background content for the overlays to sit on.
} // namespace

// The page carries its own layout, and cornerTrigger() relies on that to tell it from the
// overlay's other children.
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

// Kept out of the unnamed namespace because the builders in kit_gallery_components.cpp call it
// too. The flag is passed on inverted: without a banner the overlay's first option is true.
VexoConnectivityOverlay *sceneOverlay(QWidget *window, bool banner)
{
    auto *overlay = new VexoConnectivityOverlay({!banner}, window);
    // Takes the window's size as it is now, so the window must be sized before a builder runs;
    // nothing here follows a later resize.
    overlay->setGeometry(window->rect());
    overlay->setChild(sceneContent(window));
    overlay->show();
    return overlay;
}

namespace {

// Takes the options by value, completes them and moves them into the sheet. The dismissal settings
// made here replace whatever the caller put there.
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
    // Finishes without suspending, so the report is ready as soon as it is awaited and the scene
    // needs no timer.
    QCoro::Task<QStringList> checkConnectivity() override { co_return QStringList{QStringLiteral("none")}; }
};

// Gives the clock a QObject parent: it has to outlive offline(), since it is handed to a monitor
// that lives on with the overlay.
struct ClockHolder : QObject
{
    using QObject::QObject;
    ManualClock clock;
};

// Brings the banner up through a real monitor: the service reports no connection and the probe
// answers false, so both inputs agree. The monitor is attached before it starts, so the overlay is
// in place for its first report.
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
    // Lets the monitor's report arrive and the overlay react to it, so that the animations are
    // there for the loop below to find.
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
    // The first direct child is only a fallback; the loop prefers the first one with a layout,
    // which is how the page from sceneContent() is recognised.
    QWidget *page = overlay->findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *c : overlay->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (c->layout()) {
            page = c;
            break;
        }
    }
    trigger->setParent(page);
    trigger->adjustSize();
    // Needs the width set by adjustSize() just before. The right edge stays 32 pixels from the
    // overlay's edge, in line with the page's margin: in a 960-pixel window a trigger 36 wide
    // lands at x = 892. The x comes from the overlay but is applied in the page, so both must
    // start at the same left edge.
    trigger->move(overlay->width() - 32 - trigger->width(), 36);
    // setParent() hides a widget, so it has to be shown again; raise() then puts it above its
    // siblings in the page.
    trigger->show();
    trigger->raise();
    return trigger;
}

// Opens the popover through its controller, since no one clicks in a still picture. The first
// round of events lets the window and trigger settle before the panel is placed against them; the
// second lets the opened panel appear for the grab.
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
    // The column is made without a parent and handed to whoever runs the builder; the number
    // passed in is not used.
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
    // Nothing has opened the popover yet, so this toggle opens it.
    popover->toggle();
    QApplication::processEvents();
}

// The window is shown before the sheet is requested, so the sheet is added to an overlay that is
// already visible.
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
    // The same item twice gives the preview a list of two, opened at index 0, from a single file.
    ImagePreview::showList(overlay, {item, item}, 0);
    // Waits out the whole fade-in plus 300 ms, so the grab does not catch a half-transparent
    // picture.
    settleFor(ImagePreview::kFadeInMs + 300);
}

// The scenes are rendered in this order and each name goes into a file name, so names must be
// unique and fit for a path; of two equal names only the later picture would remain.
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
    {"media-images", mediaImages},
};

} // namespace

// The span views a constant array with static storage, so it stays valid for the whole run.
std::span<const Scene> scenes() { return kScenes; }

} // namespace vexo::gallery
