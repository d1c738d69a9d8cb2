#include "pages/settings/cloud_storage_panel.h"

#include "app/app_context.h"
#include "pages/settings/settings_panel_frame.h"
#include "providers/cloud_storage_providers.h"
#include "providers/provider_container.h"
#include "services/private_cloud/cloud_storage_files_notifier.h"
#include "services/private_cloud/cloud_storage_overview_notifier.h"
#include "services/private_cloud/cloud_storage_repository.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_chip.h"
#include "widgets/base/vexo_popover.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_see_through_scroll.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_status.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vexo {

namespace {

VexoColor usageColor(const VexoColors &colors, CloudUsageColorKey key)
{
    switch (key) {
    case CloudUsageColorKey::recording:
        return colors.usageRecording;
    case CloudUsageColorKey::document:
        return colors.usageDocument;
    case CloudUsageColorKey::other:
        break;
    }
    return colors.usageOther;
}

// The quota bar: one segment per category in thousandths of the width, the rest left as track.
class UsageCategoryBar : public QWidget
{
public:
    UsageCategoryBar(QList<CloudUsageLegendItem> items, QWidget *parent) : QWidget(parent), m_items(std::move(items))
    {
        setFixedHeight(8);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VexoColors &colors = vexo(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.setClipPath(clip);
        p.fillRect(rect(), colors.usageTrack.toQColor());
        const CloudUsageBarWeights weights = cloudUsageBarWeights(cloudUsageBarSegmentFractions(m_items));
        double x = 0;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        for (qsizetype i = 0; i < weights.segments.size(); ++i) {
            const double w = width() * weights.segments[i] / 1000.0;
            if (w <= 0)
                continue;
            const QRectF segment(rtl ? width() - x - w : x, 0, w, height());
            p.fillRect(segment, usageColor(colors, m_items[i].colorKey).toQColor());
            x += w;
        }
    }

private:
    QList<CloudUsageLegendItem> m_items;
};

// A 7 x 7 rounded square in the category's colour.
class LegendDot : public QWidget
{
public:
    LegendDot(CloudUsageColorKey key, QWidget *parent) : QWidget(parent), m_key(key) { setFixedSize(7, 7); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(usageColor(vexo(this), m_key).toQColor());
        p.drawRoundedRect(QRectF(rect()), 2, 2);
    }

private:
    CloudUsageColorKey m_key;
};

// The tappable part of a file row: icon, title and meta line.
class CloudRowBody : public VexoPressable
{
public:
    using VexoPressable::VexoPressable;

protected:
    void onPressableStateChanged() override
    {
        setDrawOpacity(pressed() ? 0.68 : 1.0);
        update();
    }
};

using CloudCard = SettingsCard;

QString filterLabel(const S &s, CloudTypeFilter filter)
{
    switch (filter) {
    case CloudTypeFilter::all:
        return s.commonAll();
    case CloudTypeFilter::recording:
        return s.settingsCloudFilterRecording();
    case CloudTypeFilter::file:
        return s.settingsCloudFilterFile();
    case CloudTypeFilter::other:
        break;
    }
    return s.commonOther();
}

QString fileIcon(CloudTypeFilter kind)
{
    if (kind == CloudTypeFilter::recording)
        return QStringLiteral("assets/icons/vexo/filetype-recording.svg");
    if (kind == CloudTypeFilter::other)
        return QStringLiteral("assets/icons/vexo/filetype-other.svg");
    return QStringLiteral("assets/icons/vexo/filetype-file.svg");
}

QString cloudSortLabel(const S &s, CloudFileSort sort)
{
    switch (sort) {
    case CloudFileSort::dateDesc: return s.settingsCloudSortDateDesc();
    case CloudFileSort::dateAsc: return s.settingsCloudSortDateAsc();
    case CloudFileSort::sizeDesc: return s.settingsCloudSortSizeDesc();
    case CloudFileSort::sizeAsc: return s.settingsCloudSortSizeAsc();
    }
    return {};
}

constexpr CloudFileSort kCloudSorts[] = {CloudFileSort::dateDesc, CloudFileSort::dateAsc, CloudFileSort::sizeDesc,
                                         CloudFileSort::sizeAsc};

constexpr CloudTypeFilter kFilters[] = {CloudTypeFilter::all, CloudTypeFilter::recording, CloudTypeFilter::file,
                                        CloudTypeFilter::other};

} // namespace

CloudStoragePanel::CloudStoragePanel(AppContext &context, OpenMeeting onOpenMeeting, QWidget *parent)
    : QWidget(parent), m_context(context), m_onOpenMeeting(std::move(onOpenMeeting)),
      m_repository(std::make_shared<CloudStorageRepository>(context.http()))
{
    setObjectName(QStringLiteral("cloudStoragePanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const auto overview = m_context.providers().read(cloudStorageOverviewProvider);
    const auto files = m_context.providers().read(cloudStorageFilesProvider);
    if (files) {
        m_filter = files->filter();
        m_sort = files->sort();
        connect(files.get(), &CachedStateHolder::changed, this, [this] { render(); });
        // The list publishes only while the panel is on screen, which the page marks once the
        // panel stands: the first load goes after that.
        if (!files->state().value) {
            QPointer<CloudStoragePanel> self(this);
            QMetaObject::invokeMethod(
                this,
                [self] {
                    if (self)
                        self->chooseFilter(self->m_filter);
                },
                Qt::QueuedConnection);
        }
    }
    if (overview) {
        connect(overview.get(), &CachedStateHolder::changed, this, [this] { render(); });
        if (!overview->state().value) {
            QCoro::Task<> loading = overview->build();
            Q_UNUSED(loading);
        }
    }
    followWindowTexts(this, [this] { render(); });
    render();
}

VexoChip *CloudStoragePanel::filterChip(CloudTypeFilter filter) const
{
    const qsizetype index = qsizetype(filter);
    return index < m_chips.size() ? m_chips[index] : nullptr;
}

VexoIconButton *CloudStoragePanel::moreButton(const QString &groupId) const
{
    for (const auto &[id, button] : m_more) {
        if (id == groupId)
            return button;
    }
    return nullptr;
}

void CloudStoragePanel::chooseSort(CloudFileSort sort)
{
    m_sort = sort;
    chooseFilter(m_filter);
}

void CloudStoragePanel::chooseFilter(CloudTypeFilter filter)
{
    m_filter = filter;
    render();
    if (auto files = m_context.providers().read(cloudStorageFilesProvider)) {
        QCoro::Task<> reloading = files->reload(m_filter, m_sort);
        Q_UNUSED(reloading);
    }
}

void CloudStoragePanel::replaceBody(QWidget *body)
{
    if (m_body) {
        // A tap inside the old body may be what brought this change.
        m_body->hide();
        m_body->deleteLater();
    }
    m_percent = nullptr;
    m_fullStrip = nullptr;
    m_sortChip = nullptr;
    m_chips.clear();
    m_rows.clear();
    m_more.clear();
    m_body = body;
    layout()->addWidget(body);
    body->show();
}

void CloudStoragePanel::render()
{
    const auto overview = m_context.providers().read(cloudStorageOverviewProvider);
    if (!overview)
        return;
    const auto &state = overview->state();
    if (!state.value) {
        if (state.status == AsyncState<CloudStorageOverview>::Status::error) {
            QPointer<CloudStoragePanel> self(this);
            replaceBody(new SettingsPanelError(
                [self] { return self ? windowTexts(self).settingsCloudLoadFailed() : QString(); },
                [self] {
                    if (!self)
                        return;
                    QCoro::Task<> overviewLoading = self->m_context.providers().read(cloudStorageOverviewProvider)->build();
                    QCoro::Task<> filesLoading = self->m_context.providers().read(cloudStorageFilesProvider)->build();
                    Q_UNUSED(overviewLoading);
                    Q_UNUSED(filesLoading);
                },
                this));
        } else if (!qobject_cast<SettingsPanelLoading *>(m_body.data())) {
            replaceBody(new SettingsPanelLoading(this));
        }
        return;
    }
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *column = new QWidget;
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 24);
    columnLayout->setSpacing(16);
    scroll->setWidget(column);
    makeScrollAreaSeeThrough(scroll);
    replaceBody(scroll);
    if (state.value->isFull) {
        m_fullStrip = new VexoStatusStrip({.message = windowTexts(this).settingsCloudFullTitle()}, column);
        m_fullStrip->setObjectName(QStringLiteral("cloudFullStrip"));
        columnLayout->addWidget(m_fullStrip);
    }
    columnLayout->addWidget(buildUsageCard(column));
    columnLayout->addWidget(new VexoText(windowTexts(this).settingsCloudFilesSection(),
                                         {.variant = VexoTextVariant::body, .weight = VexoTextWeight::semibold},
                                         column));
    columnLayout->addWidget(buildFiles(column));
    columnLayout->addStretch(1);
}

QWidget *CloudStoragePanel::buildUsageCard(QWidget *parent)
{
    const CloudStorageOverview &o = *m_context.providers().read(cloudStorageOverviewProvider)->state().value;
    const VexoColors &colors = vexo(this);
    auto *card = new CloudCard(parent);
    card->setObjectName(QStringLiteral("cloudUsageCard"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(12);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    // The amounts read left to right in every language; only the row's order follows the locale.
    auto *amounts = new QWidget(card);
    amounts->setLayoutDirection(Qt::LeftToRight);
    auto *amountRow = new QHBoxLayout(amounts);
    amountRow->setContentsMargins(0, 0, 0, 0);
    amountRow->setSpacing(6);
    amountRow->addWidget(new VexoText(o.usedHeaderLabel, {.variant = VexoTextVariant::display,
                                                          .weight = VexoTextWeight::semibold},
                                      amounts),
                         0, Qt::AlignBottom);
    auto *capacity = new VexoText(o.capacityLabel, {.variant = VexoTextVariant::body, .tone = VexoTextTone::secondary,
                                                    .maxLines = 2, .ellipsis = true},
                                  amounts);
    amountRow->addWidget(capacity, 1, Qt::AlignBottom);
    header->addWidget(amounts, 1);
    const VexoColor tone = o.countsAsFull() || o.progressTone() == CloudUsageTone::danger ? colors.statusDanger
        : o.progressTone() == CloudUsageTone::warning                                      ? colors.statusWarning
                                                                                           : colors.statusSuccess;
    m_percent = new VexoText(QString::number(o.displayPercentRounded()) + QLatin1Char('%'),
                             {.variant = VexoTextVariant::label, .weight = VexoTextWeight::semibold, .color = tone}, card);
    m_percent->setObjectName(QStringLiteral("cloudUsagePercent"));
    header->addWidget(m_percent, 0, Qt::AlignBottom);
    column->addLayout(header);
    column->addWidget(new UsageCategoryBar(o.usageCategories, card));
    auto *legend = new QHBoxLayout;
    legend->setSpacing(16);
    for (const CloudUsageLegendItem &item : o.usageCategories) {
        auto *entry = new QHBoxLayout;
        entry->setSpacing(6);
        entry->addWidget(new LegendDot(item.colorKey, card), 0, Qt::AlignVCenter);
        entry->addWidget(new VexoText(item.label, {.variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary},
                                      card));
        legend->addLayout(entry);
    }
    legend->addStretch(1);
    column->addLayout(legend);
    return card;
}

QWidget *CloudStoragePanel::buildFiles(QWidget *parent)
{
    const S s = windowTexts(this);
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    QPointer<CloudStoragePanel> self(this);
    // The sort order: a soft chip with the current order, opening the four orders.
    auto *sortTrigger = new VexoChip(cloudSortLabel(s, m_sort), [] {}, {.appearance = VexoChipAppearance::soft});
    sortTrigger->setIcon(new VexoIcon(QStringLiteral("assets/icons/vexo/icon-swap-vert.svg")));
    sortTrigger->setCursor(Qt::PointingHandCursor);
    QList<VexoPopoverAction> sorts;
    for (const CloudFileSort sort : kCloudSorts) {
        sorts.append({.label = cloudSortLabel(s, sort), .selected = sort == m_sort, .onTap = [self, sort] {
                          if (self)
                              self->chooseSort(sort);
                      }});
    }
    auto *sortMenu = new VexoPopover(sortTrigger,
                                     {.actions = sorts, .placement = VexoPopoverPlacement::bottomStart, .minWidth = 156,
                                      .semanticLabel = s.settingsCloudSortA11y()},
                                     box);
    sortMenu->setObjectName(QStringLiteral("cloudSortMenu"));
    m_sortChip = sortMenu;
    chips->addWidget(sortMenu);
    for (const CloudTypeFilter filter : kFilters) {
        auto *chip = new VexoChip(filterLabel(s, filter),
                                  [self, filter] {
                                      if (self)
                                          self->chooseFilter(filter);
                                  },
                                  {.selected = filter == m_filter, .appearance = VexoChipAppearance::soft}, box);
        chip->setObjectName(QStringLiteral("cloudFilterChip_%1").arg(int(filter)));
        chips->addWidget(chip);
        m_chips << chip;
    }
    chips->addStretch(1);
    column->addLayout(chips);

    const auto files = m_context.providers().read(cloudStorageFilesProvider);
    if (!files)
        return box;
    const auto &state = files->state();
    if (!state.value) {
        if (state.status == AsyncState<CloudFileListPage>::Status::error) {
            column->addWidget(new SettingsPanelError(
                [self] { return self ? windowTexts(self).settingsCloudFilesLoadFailed() : QString(); },
                [self] {
                    if (self)
                        self->chooseFilter(self->m_filter);
                },
                box));
        } else {
            column->addWidget(new VexoSpinner(box), 0, Qt::AlignHCenter);
        }
        return box;
    }
    if (state.value->items.isEmpty()) {
        column->addWidget(new VexoText(s.settingsCloudEmptyFiles(), {.variant = VexoTextVariant::body,
                                                                     .tone = VexoTextTone::secondary},
                                       box),
                          0, Qt::AlignHCenter);
        return box;
    }
    auto *list = new CloudCard(box);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(4, 4, 4, 4);
    rows->setSpacing(0);
    const VexoColor iconColor = vexo(this).textSecondary;
    for (const CloudFileGroupItem &item : state.value->items) {
        QWidget *row = buildRow(item, s, iconColor, list);
        rows->addWidget(row);
        m_rows << row;
    }
    column->addWidget(list);
    return box;
}

QWidget *CloudStoragePanel::buildRow(const CloudFileGroupItem &item, const S &s, const VexoColor &iconColor,
                                     QWidget *parent)
{
    QPointer<CloudStoragePanel> self(this);
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("cloudFileRow_") + item.groupId);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 8, 0);
    line->setSpacing(4);
    auto *body = new CloudRowBody(row);
    body->setObjectName(QStringLiteral("cloudFileRowBody"));
    auto *bodyLine = new QHBoxLayout(body);
    bodyLine->setContentsMargins(12, 10, 12, 10);
    bodyLine->setSpacing(12);
    auto *icon = new VexoIcon(fileIcon(item.kind), body);
    icon->setSize(20);
    icon->setColor(iconColor);
    bodyLine->addWidget(icon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new VexoText(item.title, {.variant = VexoTextVariant::body, .maxLines = 1, .ellipsis = true}, body));
    texts->addWidget(new VexoText(item.subtitle, {.variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary,
                                                  .maxLines = 1, .ellipsis = true},
                                  body));
    bodyLine->addLayout(texts, 1);
    for (QWidget *child : body->findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    body->setSemanticLabel(item.title);
    body->setOnTap([self, item] {
        if (self)
            self->openItem(item);
    });
    line->addWidget(body, 1);

    auto *more = new VexoIconButton(QStringLiteral("assets/icons/vexo/ellipsis.svg"), s.commonMore(), [] {},
                                    {.size = VexoControlSize::xs});
    more->setToolTip(s.commonMore());
    const auto act = [self, item](void (CloudStoragePanel::*step)(const CloudFileGroupItem &)) {
        return [self, item, step] {
            if (self)
                (self.data()->*step)(item);
        };
    };
    auto *menu = new VexoPopover(more,
                                 {.actions = {{.label = s.commonPreview(),
                                               .iconAsset = QStringLiteral("assets/icons/vexo/play.svg"),
                                               .onTap = act(&CloudStoragePanel::openItem)},
                                              {.label = s.commonDownloadLocal(),
                                               .iconAsset = QStringLiteral("assets/icons/vexo/folder.svg"),
                                               .onTap = act(&CloudStoragePanel::downloadItem)},
                                              {.label = s.commonDelete(),
                                               .iconAsset = QStringLiteral("assets/icons/vexo/trash.svg"),
                                               .onTap = act(&CloudStoragePanel::confirmDelete),
                                               .destructive = true}},
                                  .placement = VexoPopoverPlacement::bottomEnd,
                                  .minWidth = 156,
                                  .semanticLabel = s.settingsCloudFileActionsA11y()},
                                 row);
    menu->setObjectName(QStringLiteral("cloudFileMenu"));
    line->addWidget(menu, 0, Qt::AlignVCenter);
    m_more.append({item.groupId, more});
    return row;
}

} // namespace vexo
