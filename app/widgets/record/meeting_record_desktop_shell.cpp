/*
 * Switches a page between two views held in a QStackedLayout: a content column, whose grid takes
 * the height left by the rows above it, and a blocking panel. The owner pushes state in through
 * the setters, and clicks go back out through stored callbacks; a click on a tab does not change
 * the shell's own m_tab. Theme-dependent spacing and colours are applied in restyle, at
 * construction and on each theme change, while the tab control is built anew through the window
 * text binding. Replaced widgets go through deleteLater, so they outlive the call that replaces
 * them.
 */
#include "widgets/record/meeting_record_desktop_shell.h"

#include "generated/l10n.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_selection.h"
#include "widgets/base/vexo_status.h"
#include "widgets/base/window_texts.h"
#include "widgets/record/meeting_record_banner_action.h"
#include "widgets/record/meeting_record_desktop_grid.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace vexo {

// Members are initialised in the order the class declares them: m_content has to come before the
// widgets parented to it, and m_bannerStack before the layout installed on it.
MeetingRecordDesktopShell::MeetingRecordDesktopShell(QWidget *parent)
    : QWidget(parent), m_stack(new QStackedLayout(this)), m_content(new QWidget(this)),
      m_topBarSlot(new QVBoxLayout), m_border(new QWidget(m_content)), m_bannerStack(new QWidget(m_content)),
      m_bannerLayout(new QVBoxLayout(m_bannerStack)), m_tabRow(new QWidget(m_content)), m_grid(new MeetingRecordDesktopGrid(m_content))
{
    setObjectName(QStringLiteral("meetingRecordShell"));
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_content);
    auto *column = new QVBoxLayout(m_content); // owned by the content
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_topBarSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_topBarSlot); // owned by column
    m_border->setFixedHeight(1);
    m_border->setObjectName(QStringLiteral("meetingRecordTopBarBorder"));
    column->addWidget(m_border);
    m_bannerStack->setObjectName(QStringLiteral("meetingRecordBanners"));
    column->addWidget(m_bannerStack);
    m_bannerStack->hide();
    column->addWidget(m_tabRow);
    column->addWidget(m_grid, 1);
    // Has to exist before restyle and rebuildTabs, which both fetch it through m_tabRow->layout()
    // without a null check.
    new QHBoxLayout(m_tabRow); // owned by the tab row
    // The follower calls back only when the theme changes: the first styling is ours.
    restyle();
    VexoThemeScope::follow(this, [this] { restyle(); });
    bindWindowTexts(this, [this](const S &) { rebuildTabs(); });
}

void MeetingRecordDesktopShell::restyle()
{
    const VexoSpaceMetrics space = vexoSpace(this);
    m_bannerLayout->setContentsMargins(int(space.sectionDefault()), int(space.stackRelated()), int(space.sectionDefault()), 0);
    m_bannerLayout->setSpacing(int(space.stackRelated()));
    m_tabRow->layout()->setContentsMargins(int(space.sectionDefault()), int(space.insetControl()), int(space.sectionDefault()), 0);
    // HexArgb keeps the alpha of a see-through border colour; plain name() would drop it.
    m_border->setStyleSheet(QStringLiteral("background: %1;").arg(vexo(this).borderDefault.toQColor().name(QColor::HexArgb)));
    // Filled whole with an opaque canvas, the shell is where the repaints of the see-through
    // widgets on it stop (the level meter several times a second, the scrollbars at every step of
    // a glide): the page and the window beneath are not painted again for them.
    setAttribute(Qt::WA_OpaquePaintEvent, vexoScaffoldCanvasColor(this).toQColor().alpha() == 255);
    update();
}

void MeetingRecordDesktopShell::setTopBar(QWidget *topBar)
{
    if (m_topBar == topBar)
        return;
    if (m_topBar)
        m_topBar->deleteLater();
    m_topBar = topBar;
    if (topBar)
        m_topBarSlot->addWidget(topBar);
}

void MeetingRecordDesktopShell::setBlockingPanel(QWidget *panel)
{
    if (m_blockingPanel == panel)
        return;
    if (m_blockingPanel)
        m_blockingPanel->deleteLater();
    m_blockingPanel = panel;
    if (panel)
        m_stack->addWidget(panel);
    // Comes after addWidget, since the stack can only switch to a widget it holds. With a null
    // panel this returns to the content.
    applyBlocked();
}

void MeetingRecordDesktopShell::setBlocked(bool blocked)
{
    // Remembered even without a panel: the content then stays visible while blocked() is true, and
    // a panel set later appears at once.
    m_blocked = blocked;
    applyBlocked();
}

void MeetingRecordDesktopShell::applyBlocked()
{
    m_stack->setCurrentWidget(m_blocked && m_blockingPanel ? m_blockingPanel.data() : m_content);
}

void MeetingRecordDesktopShell::setBanners(const QList<MeetingRecordBannerSpec> &banners,
                                           std::function<void(MeetingRecordBannerActionKind)> onAction)
{
    // Stored before the early return: an equal list may come with a new callback, and the buttons
    // already shown look up m_onBannerAction at the moment of the click.
    m_onBannerAction = std::move(onAction);
    if (banners == m_banners && m_bannerLayout->count() == banners.size())
        return;
    m_banners = banners;
    while (QLayoutItem *item = m_bannerLayout->takeAt(0)) {
        // takeAt hands over the layout item but not its widget, so the two are disposed of
        // separately.
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const S s = windowTexts(this);
    for (const MeetingRecordBannerSpec &spec : banners) {
        QWidget *action = nullptr;
        if (spec.action != MeetingRecordBannerActionKind::none) {
            // Every kind other than none and retry gets the settings label, so a kind added to the
            // enum needs its own case here.
            const QString label = spec.action == MeetingRecordBannerActionKind::retry ? s.meetingRetry() : s.meetingPermissionOpenSettings();
            const MeetingRecordBannerActionKind kind = spec.action;
            action = new MeetingRecordBannerAction(label, [this, kind] {
                if (m_onBannerAction)
                    m_onBannerAction(kind);
            });
        }
        auto *banner = new VexoBanner({spec.text, std::nullopt, spec.tone, VexoIcons::assetPath(spec.icon)}, action, m_bannerStack); // owned by the stack
        m_bannerLayout->addWidget(banner);
    }
    m_bannerStack->setVisible(!banners.isEmpty());
}

void MeetingRecordDesktopShell::setTab(MeetingArtifactTab tab)
{
    m_tab = tab;
    if (m_tabs)
        m_tabs->setValue(int(tab));
    // Same rule as in setLanguageButton, so the order of the two calls does not matter: a label
    // set on the transcript tab stays hidden until the translation tab is chosen.
    if (m_languageButton)
        m_languageButton->setVisible(tab == MeetingArtifactTab::translation && !m_languageButton->label().isEmpty());
}

void MeetingRecordDesktopShell::setLanguageButton(const QString &label, std::function<void()> onPressed)
{
    if (!m_languageButton) {
        VexoButton::Options options;
        options.variant = VexoButtonVariant::ghost;
        options.size = VexoControlSize::xs;
        m_languageButton = new VexoButton(label, std::move(onPressed), options, m_tabRow); // owned by the tab row
        m_languageButton->setObjectName(QStringLiteral("meeting-record-translation-language"));
        m_languageButton->setLeading(new VexoIcon(VexoIcons::assetPath(QStringLiteral("globe"))));
        m_tabRow->layout()->addWidget(m_languageButton);
    } else {
        if (m_languageButton->label() != label)
            m_languageButton->setLabel(label);
        m_languageButton->setOnPressed(std::move(onPressed));
    }
    m_languageButton->setVisible(m_tab == MeetingArtifactTab::translation && !label.isEmpty());
}

void MeetingRecordDesktopShell::rebuildTabs()
{
    const S s = windowTexts(this);
    auto *row = static_cast<QHBoxLayout *>(m_tabRow->layout());
    if (m_tabs) {
        // Taken out at once because deleteLater would leave the old control in the row, where the
        // count below would include it. Pointers obtained from tabs() go stale with each rebuild.
        row->removeWidget(m_tabs);
        m_tabs->deleteLater();
    }
    m_tabs = new VexoSegmentedControl({{int(MeetingArtifactTab::transcript), s.meetingArtifactTranscript()},
                                       {int(MeetingArtifactTab::translation), s.meetingArtifactTranslation()}},
                                      int(m_tab), VexoSegmentedSize::compact,
                                      [this](const QVariant &value) {
                                          // Only reports the choice: the owner has to answer with
                                          // setTab, or m_tab and the language button's visibility
                                          // stay as they were.
                                          if (m_onTabSelected)
                                              m_onTabSelected(MeetingArtifactTab(value.toInt()));
                                      },
                                      m_tabRow); // owned by the tab row
    m_tabs->setObjectName(QStringLiteral("meeting-record-tabs"));
    row->insertWidget(0, m_tabs);
    // On the first build the row holds just the tabs, count 1, and gets a stretch that pushes the
    // language button to the end. With tabs, stretch and button in place the count is 3 and none
    // is added.
    if (row->count() < 3)
        row->insertStretch(1);
}

void MeetingRecordDesktopShell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Must cover the whole rect: with WA_OpaquePaintEvent set Qt clears nothing beforehand, and an
    // area left out would show stale pixels.
    p.fillRect(rect(), vexoScaffoldCanvasColor(this).toQColor());
}

} // namespace vexo
