#include "kit_gallery_components.h"

#include "kit_gallery.h"

#include "theme/vexo_theme_scope.h"
#include "utils/voiceprint_levels.h"
#include "widgets/base/vexo_connectivity_overlay.h"
#include "widgets/base/vexo_desktop_action_group.h"
#include "widgets/base/vexo_inline_text_field.h"
#include "widgets/base/vexo_search_field.h"
#include "widgets/base/vexo_single_select_list.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_text_area.h"
#include "widgets/base/vexo_translation_turn.h"
#include "widgets/base/vexo_voiceprint_capture_panel.h"
#include "widgets/base/vexo_voiceprint_waveform.h"
#include "widgets/base/vexo_workspace_dialog.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vexo::gallery {

namespace {

QWidget *box(QWidget *parent, bool vertical, int spacing)
{
    auto *w = new QWidget(parent);
    QBoxLayout *l = vertical ? static_cast<QBoxLayout *>(new QVBoxLayout(w)) : new QHBoxLayout(w); // owned by w
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return w;
}

// Levels that look like a spoken phrase, owned by the widget that shows them.
VoiceprintLevels *phraseLevels(QObject *owner)
{
    auto *levels = new VoiceprintLevels(owner); // owned by owner
    const double volumes[] = {5, 20, 45, 70, 90, 60, 35, 55, 80, 100, 75, 40, 25, 50, 30, 12, 4};
    for (double v : volumes)
        pushVoiceprintVolumeSample(*levels, v, VexoVoiceprintMotionMode::scrollLeft);
    return levels;
}

} // namespace

QWidget *actionGroups(QWidget *parent)
{
    auto *col = box(parent, true, 8);
    col->layout()->addWidget(new VexoDesktopActionGroup({.primaryLabel = QStringLiteral("保存"),
                                                         .onPrimary = [] {},
                                                         .secondaryLabel = QStringLiteral("取消"),
                                                         .onSecondary = [] {}},
                                                        col));
    col->layout()->addWidget(new VexoDesktopActionGroup({.primaryLabel = QStringLiteral("提交中"),
                                                         .onPrimary = [] {},
                                                         .primaryLoading = true},
                                                        col));
    return col;
}

QWidget *textInputs(QWidget *parent)
{
    auto *col = box(parent, true, 12);
    col->layout()->addWidget(new VexoSearchField(QStringLiteral("搜索会议、纪要或联系人"), VexoTextFieldSize::standard,
                                                 VexoTextFieldShape::standard, true, col));
    auto *area = new VexoTextArea({QStringLiteral("会议备注"), QStringLiteral("写下要点、待办和决定…"), 3}, col);
    col->layout()->addWidget(area);
    auto *card = new VexoSurface({VexoSurfaceVariant::outline, QMargins(0, 0, 0, 0)}, col);
    auto *rows = box(nullptr, true, 0);
    rows->layout()->addWidget(new VexoInlineTextField(QStringLiteral("抬头"), QStringLiteral("公司或个人名称"), true));
    rows->layout()->addWidget(new VexoDivider());
    auto *taxId = new VexoInlineTextField(QStringLiteral("纳税人识别号码"), QStringLiteral("选填"), true);
    taxId->setText(QStringLiteral("91310000MA1K"));
    rows->layout()->addWidget(taxId);
    rows->layout()->addWidget(new VexoDivider());
    rows->layout()->addWidget(new VexoInlineTextField(QStringLiteral("邮箱"), QStringLiteral("不可编辑"), false));
    card->setChild(rows);
    col->layout()->addWidget(card);
    return col;
}

QWidget *singleSelectList(QWidget *parent)
{
    auto *card = new VexoSurface({VexoSurfaceVariant::outline, QMargins(0, 0, 0, 0), std::nullopt, true}, parent);
    card->setChild(new VexoSingleSelectList({{QStringLiteral("zh"), QStringLiteral("中文")},
                                             {QStringLiteral("en"), QStringLiteral("英文")},
                                             {QStringLiteral("ja"), QStringLiteral("日文")},
                                             {QStringLiteral("ko"), QStringLiteral("韩文（暂不可用）"), std::nullopt,
                                              true}},
                                            QStringLiteral("en"), [](const QVariant &) {},
                                            QStringLiteral("翻译语言")));
    return card;
}

QWidget *voiceprintWaveforms(QWidget *parent)
{
    auto *r = box(parent, false, 24);
    VoiceprintLevels *levels = phraseLevels(r);
    const std::pair<VexoVoiceprintWaveformState, VexoVoiceprintTone> samples[] = {
        {VexoVoiceprintWaveformState::idle, VexoVoiceprintTone::standard},
        {VexoVoiceprintWaveformState::recording, VexoVoiceprintTone::standard},
        {VexoVoiceprintWaveformState::recording, VexoVoiceprintTone::accent},
        {VexoVoiceprintWaveformState::ambient, VexoVoiceprintTone::standard},
        {VexoVoiceprintWaveformState::previewing, VexoVoiceprintTone::accent},
    };
    for (const auto &[state, tone] : samples) {
        auto *w = new VexoVoiceprintWaveform(state, tone,
                                             state == VexoVoiceprintWaveformState::idle ? nullptr : levels,
                                             VexoVoiceprintMotionMode::scrollLeft, r);
        r->layout()->addWidget(w);
    }
    static_cast<QBoxLayout *>(r->layout())->addStretch(1);
    return r;
}

QWidget *translationTurns(QWidget *parent)
{
    auto *col = box(parent, true, 0);
    const VexoColor accent = vexo(parent).actionAccent;
    col->layout()->addWidget(new VexoTranslationTurn(
        QStringLiteral("王小明"), QStringLiteral("今天我们先过一下第三季度的预算，再讨论招聘计划。"),
        QStringLiteral("Let's go over the third-quarter budget first, then talk about the hiring plan."),
        QStringLiteral("英文"), accent, col));
    col->layout()->addWidget(new VexoTranslationTurn(QString(), QStringLiteral("好的。"), QStringLiteral("Sure."),
                                                     QStringLiteral("英文"), accent, col));
    return col;
}

void workspaceDialog(QWidget *window)
{
    VexoConnectivityOverlay *overlay = sceneOverlay(window, false);
    showVexoWorkspaceDialog(overlay, [](VexoDialogRoute *route) {
        auto *body = box(nullptr, true, 12);
        static_cast<QBoxLayout *>(body->layout())->setContentsMargins(20, 16, 20, 16);
        body->layout()->addWidget(new VexoText(QStringLiteral("把其他助手里的记忆导入到这里，之后的对话会参考这些内容。"),
                                               {VexoTextVariant::body, VexoTextTone::secondary}));
        body->layout()->addWidget(new VexoTextArea({QStringLiteral("粘贴内容"), QStringLiteral("在此粘贴…"), 6}));
        static_cast<QBoxLayout *>(body->layout())->addStretch(1);
        body->layout()->addWidget(new VexoDesktopActionGroup({.primaryLabel = QStringLiteral("导入"),
                                                              .onPrimary = route->closer(),
                                                              .secondaryLabel = QStringLiteral("取消"),
                                                              .onSecondary = route->closer()}));
        return new VexoDesktopWorkspaceDialogPanel(
            {.title = QStringLiteral("导入记忆"), .body = body, .onClose = route->closer()});
    });
}

void voiceprintCapture(QWidget *window)
{
    VexoConnectivityOverlay *overlay = sceneOverlay(window, false);
    auto *veil = new VexoSurface({VexoSurfaceVariant::elevated, QMargins(32, 32, 32, 32)}, overlay);
    veil->setChild(new VexoVoiceprintCapturePanel({.phase = VexoVoiceprintCapturePhase::ready}));
    veil->resize(720, veil->sizeHint().height());
    veil->move((window->width() - veil->width()) / 2, (window->height() - veil->height()) / 2);
    veil->show();
}

} // namespace vexo::gallery
