/*
 * Shows the cloud storage page: a usage card with bar and legend, then the stored file groups with
 * a sort menu, type filters and a menu for each row. One holder supplies the overview and another
 * the file list, and a change in either calls render(), which builds the body anew; until the
 * overview has a value, only a loading or error panel stands. Choosing a filter or sort stores it
 * in the panel, redraws and asks the files holder to reload, whose change redraws again. The rows
 * are painted by a single widget, and one real menu button is moved to the row in use.
 */
#include "pages/settings/cloud_storage_panel.h"

#include "app/app_context.h"
#include "pages/settings/settings_painted_rows.h"
#include "pages/settings/settings_panel_frame.h"
#include "providers/cloud_storage_providers.h"
#include "providers/provider_container.h"
#include "services/private_cloud/cloud_storage_files_notifier.h"
#include "services/private_cloud/cloud_storage_overview_notifier.h"
#include "services/private_cloud/cloud_storage_repository.h"
#include "theme/vexo_icon_cache.h"
#include "theme/vexo_theme_scope.h"
#include "utils/text_direction.h"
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
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vexo {

namespace {

// Shared by the bar and the legend dots, which keeps their colours in step. The return after the
// switch serves `other` and would also catch a value outside the enum.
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
        // The clip rounds track and segments together, so no segment needs corners of its own. At
        // the fixed height of 8 the radius is 4, which makes the ends half circles.
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.setClipPath(clip);
        p.fillRect(rect(), colors.usageTrack.toQColor());
        // Weights and items are paired by index below, so the weights have to keep the order of
        // m_items and may not outnumber them.
        const CloudUsageBarWeights weights = cloudUsageBarWeights(cloudUsageBarSegmentFractions(m_items));
        double x = 0;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        for (qsizetype i = 0; i < weights.segments.size(); ++i) {
            // On a bar 400 wide a weight of 250 gives a segment of 100. The next one starts at 100
            // or, in a right-to-left layout, ends 100 short of the right edge. Widths stay
            // fractional, so rounding does not add up along the bar.
            const double w = width() * weights.segments[i] / 1000.0;
            // An empty category draws nothing and does not move the next one.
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

} // namespace

// Splits at the last space but one. In "Recordings 5.2 GB" the spaces are at 10 and 14, so
// "Recordings " stays as it is and "5.2 GB" is isolated. A label with fewer than two spaces comes
// back unchanged.
QString cloudUsageLegendShownText(const QString &label)
{
    // "Recordings 5.2 GB": the amount and its unit keep their own order in a right-to-left line,
    // which would read them as "GB 5.2".
    const qsizetype unit = label.lastIndexOf(u' ');
    // The test for unit > 0 matters: to lastIndexOf() a start of -1 means the end of the string,
    // so a lone space at index 0 would be found a second time.
    const qsizetype amount = unit > 0 ? label.lastIndexOf(u' ', unit - 1) : -1;
    if (amount < 0)
        return label;
    return label.left(amount + 1) + isolatedText(label.mid(amount + 1));
}

namespace {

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

// Whatever is neither recording nor other gets the plain file icon, `all` included.
QString fileIcon(CloudTypeFilter kind)
{
    if (kind == CloudTypeFilter::recording)
        return QStringLiteral("assets/icons/vexo/filetype-recording.svg");
    if (kind == CloudTypeFilter::other)
        return QStringLiteral("assets/icons/vexo/filetype-other.svg");
    return QStringLiteral("assets/icons/vexo/filetype-file.svg");
}

const QString kCloudMoreIcon = QStringLiteral("assets/icons/vexo/ellipsis.svg");

} // namespace

// The stored file groups, painted in one raised card: each row an icon of its kind, its title and
// meta line, then its "more" slot. A tap on the row opens it; the one real "more" button (and its
// menu of preview, download and delete) stands over the hovered or ringed row's slot, so the
// painted slot of every other row looks the same. Menu or Shift+F10 opens the ringed row's menu.
class CloudFileRowList : public SettingsPaintedRows
{
public:
    using MenuFor = std::function<QList<VexoPopoverAction>(const CloudFileGroupItem &)>;

    // The button is made first, since the popover is built around it and makeTexts() takes its
    // colour for the painted slots. The menu starts hidden until placeMore() gives it a row.
    CloudFileRowList(QList<CloudFileGroupItem> items, std::function<void(const CloudFileGroupItem &)> onOpen,
                     MenuFor menuFor, const S &s, QWidget *parent)
        : SettingsPaintedRows({.elevated = true, .padding = QMargins(4, 4, 4, 4)}, parent), m_items(std::move(items)),
          m_onOpen(std::move(onOpen)), m_menuFor(std::move(menuFor))
    {
        setObjectName(QStringLiteral("cloudFileList"));
        // The button's own callback is empty, because pressing it is a matter for the popover that
        // has it as trigger.
        m_more = new VexoIconButton(kCloudMoreIcon, s.commonMore(), [] {}, {.size = VexoControlSize::xs});
        m_more->setObjectName(QStringLiteral("cloudFileMore"));
        m_more->setToolTip(s.commonMore());
        m_menuControl = new VexoPopoverController(this);
        m_menu = new VexoPopover(m_more,
                                 {.controller = m_menuControl,
                                  .placement = VexoPopoverPlacement::bottomEnd,
                                  .minWidth = 156,
                                  .semanticLabel = s.settingsCloudFileActionsA11y()},
                                 this);
        m_menu->setObjectName(QStringLiteral("cloudFileMenu"));
        m_menu->hide();
        // rowsChanged() does nothing while the menu is open, so it has to run again when the
        // menu's state changes; on closing, the button then catches up with the row now hovered.
        connect(m_menuControl, &VexoPopoverController::changed, this, [this] { rowsChanged(); });
        makeTexts();
    }

    [[nodiscard]] int rowCount() const override { return int(m_items.size()); }
    [[nodiscard]] const CloudFileGroupItem &item(int row) const { return m_items[row]; }

    // The "more" button brought over the row's slot, its menu that row's; none for an unknown group.
    VexoIconButton *moreFor(const QString &groupId)
    {
        for (int row = 0; row < rowCount(); ++row) {
            if (m_items[row].groupId == groupId) {
                placeMore(row);
                return m_more;
            }
        }
        return nullptr;
    }
    // -1 while the button stands on no row.
    [[nodiscard]] int moreRow() const { return m_moreRow; }

protected:
    // The tallest of icon, texts and button sets the height, plus padding above and below: with
    // texts of 38 and a button of 24 a row is 38 + 20 = 58 high. Titles and meta lines are one
    // line each, so the first row's texts stand for every row.
    int measureRow(int, int) override
    {
        // The sum is rounded up so that a fractional line height is not cut. Without items the
        // texts count as 0 and front() is not called.
        const int texts = int(std::ceil(m_texts.empty() ? 0 : m_texts.front().title.lineHeight()
                                                                   + kTextGap + m_texts.front().meta.lineHeight()));
        return std::max({kIconSize, texts, m_more->sizeHint().height()}) + 2 * kPadY;
    }

    void paintRow(QPainter &p, int row, const QRect &rect, const RowState &) override
    {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QRect slot = moreSlot(rect);
        // With a slot 24 wide, a row of 400 keeps 12 + 20 + 12 = 44 at its start and 8 + 24 + 4 +
        // 12 = 48 at its end, leaving 308 for the text. The floor of 1 keeps the width positive in
        // a very narrow row.
        const int textStart = kPadX + kIconSize + kIconGap;
        const int textEnd = kMoreEnd + slot.width() + kMoreGap + kPadX;
        const int textWidth = std::max(1, rect.width() - textStart - textEnd);
        // Turns an offset from the row's start into a left edge. In a row 400 wide starting at 0,
        // the icon of 20 at offset 12 is drawn at 12, or at 400 - 12 - 20 = 368 right to left. The
        // + 1 is needed because QRect::right() is one less than left plus width.
        const auto at = [&](int fromStart, int w) { return rtl ? rect.right() + 1 - fromStart - w : rect.left() + fromStart; };

        const QPixmap icon = iconPixmap(fileIcon(m_items[row].kind), kIconSize, m_iconColor);
        p.drawPixmap(QPointF(at(kPadX, kIconSize), rect.top() + (rect.height() - kIconSize) / 2.0), icon);

        Texts &texts = m_texts[row];
        // Title and meta line are centred in the row as one block, not each for itself.
        const double block = texts.title.lineHeight() + kTextGap + texts.meta.lineHeight();
        const QPointF origin(at(textStart, textWidth), rect.top() + (rect.height() - block) / 2.0);
        p.setPen(m_titleColor);
        texts.title.draw(p, origin, textWidth, layoutDirection());
        p.setPen(m_metaColor);
        texts.meta.draw(p, origin + QPointF(0, texts.title.lineHeight() + kTextGap), textWidth, layoutDirection());

        // The slot as the button draws itself when not hovered; the real one covers it when here.
        if (row != m_moreRow || !m_menu->isVisible()) {
            const int glyph = int(vexoIconSize(this).control());
            const QPixmap more = iconPixmap(kCloudMoreIcon, glyph, m_moreColor);
            p.drawPixmap(QPointF(slot.left() + (slot.width() - glyph) / 2.0, slot.top() + (slot.height() - glyph) / 2.0),
                         more);
        }
    }

    QString rowAccessibleName(int row) const override { return m_items[row].title; }

    // Serves both opening and the menu: a point in the painted slot opens the menu, while a point
    // elsewhere, or no point at all, opens the item.
    void activateRow(int row, std::optional<QPoint> at) override
    {
        const QRect box = rowRect(row);
        // The point is relative to the row but moreSlot() gives list coordinates, so the row's
        // corner is added before the test.
        if (at && moreSlot(box).contains(*at + box.topLeft())) {
            // The real button has to be on this row first, as placeMore() is what gives the menu
            // this row's actions.
            placeMore(row);
            m_menu->accessiblePress();
            return;
        }
        if (m_onOpen)
            m_onOpen(m_items[row]);
    }

    // Brings the button to the hovered row. With none hovered it goes to the focused row, provided
    // the list, the menu or the button has focus; failing that, it is put away.
    void rowsChanged() override
    {
        // m_menu is null until the constructor has made it. While the menu is open nothing may
        // move, or it would end up at another row and with that row's actions.
        if (!m_menu || m_menuControl->isOpen() || m_menu->isOpen())
            return;
        const int row = hoveredRow() >= 0 ? hoveredRow() : (hasFocus() || m_menu->hasFocus() || m_more->hasFocus() ? focusedRow() : -1);
        placeMore(row);
    }

    // Styles and colours are cached by makeTexts(), so a change of style has to build them again.
    void stylesChanged() override { makeTexts(); }

    void keyPressEvent(QKeyEvent *event) override
    {
        const bool menuKey = event->key() == Qt::Key_Menu
            || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
        // With no focused row the key goes on to the base class like other keys.
        if (menuKey && focusedRow() >= 0) {
            placeMore(focusedRow());
            m_menu->accessiblePress();
            return;
        }
        SettingsPaintedRows::keyPressEvent(event);
    }

private:
    static constexpr int kPadX = 12;
    static constexpr int kPadY = 10;
    static constexpr int kIconSize = 20;
    static constexpr int kIconGap = 12;
    static constexpr int kTextGap = 2;
    static constexpr int kMoreGap = 4;
    static constexpr int kMoreEnd = 8;

    struct Texts
    {
        SettingsRowText title;
        SettingsRowText meta;
    };

    // Painting, the hit test and the placing of the real button all use this rectangle, so the
    // painted glyph and the button fall on the same spot in either direction.
    [[nodiscard]] QRect moreSlot(const QRect &row) const
    {
        const QSize size = m_more->sizeHint();
        const int top = row.top() + (row.height() - size.height()) / 2;
        const int left = layoutDirection() == Qt::RightToLeft ? row.left() + kMoreEnd
                                                              : row.right() + 1 - kMoreEnd - size.width();
        return {QPoint(left, top), size};
    }

    // Takes the icon from the theme scope's cache when there is one, and from the list's own cache
    // outside a scope. The device pixel ratio goes along so the pixmap suits the screen's scale.
    QPixmap iconPixmap(const QString &asset, int size, const QColor &tint)
    {
        if (VexoThemeScope *scope = VexoThemeScope::of(this))
            return scope->iconCache().pixmap(asset, size, tint, devicePixelRatioF(), false);
        return m_localIcons.pixmap(asset, size, tint, devicePixelRatioF(), false);
    }

    // Moves the one real button to a row, or hides it for a row outside the list. The row it
    // leaves is repainted, because paintRow() leaves out the painted glyph where the button
    // stands.
    void placeMore(int row)
    {
        if (row < 0 || row >= rowCount()) {
            if (m_moreRow >= 0)
                update(rowRect(m_moreRow));
            m_moreRow = -1;
            m_menu->hide();
            return;
        }
        // Actions are set only when the row changes. For the same row just the placement and
        // geometry below are refreshed, which is enough after a resize or a change of direction.
        if (row != m_moreRow) {
            if (m_moreRow >= 0)
                update(rowRect(m_moreRow));
            m_moreRow = row;
            if (m_menuFor)
                m_menu->setActions(m_menuFor(m_items[row]));
        }
        m_menu->setPlacement(vexoBelowAtEnd(layoutDirection()));
        m_menu->setGeometry(moreSlot(rowRect(row)));
        m_menu->show();
        m_menu->raise();
    }

    // Prepares each row's texts and the colours ahead, so that painting only has to draw. It reads
    // m_more, which must exist by then.
    void makeTexts()
    {
        const VexoTextStyle title = settingsRowTextStyle(this, VexoTextVariant::body, VexoTextTone::primary);
        const VexoTextStyle meta = settingsRowTextStyle(this, VexoTextVariant::caption, VexoTextTone::secondary);
        m_titleColor = title.color->toQColor();
        m_metaColor = meta.color->toQColor();
        m_iconColor = vexo(this).textSecondary.toQColor();
        m_moreColor = m_more->foregroundColor().toQColor();
        // Built again from the start in the order of m_items, since paintRow() uses the row number
        // as the index into both.
        m_texts.clear();
        m_texts.reserve(m_items.size());
        for (const CloudFileGroupItem &item : m_items)
            m_texts.push_back({SettingsRowText(item.title, title, 1), SettingsRowText(item.subtitle, meta, 1)});
    }

    // Fixed for the life of the list; new items arrive with a new list, made by the panel's
    // render().
    QList<CloudFileGroupItem> m_items;
    std::function<void(const CloudFileGroupItem &)> m_onOpen;
    MenuFor m_menuFor;
    std::vector<Texts> m_texts;
    VexoIconButton *m_more = nullptr;
    VexoPopover *m_menu = nullptr;
    VexoPopoverController *m_menuControl = nullptr;
    // The row the real button stands on, or -1 when it is put away.
    int m_moreRow = -1;
    VexoIconCache m_localIcons;
    QColor m_titleColor;
    QColor m_metaColor;
    QColor m_iconColor;
    QColor m_moreColor;
};

namespace {

QString cloudSortLabel(const S &s, CloudFileSort sort)
{
    switch (sort) {
    case CloudFileSort::dateDesc: return s.settingsCloudSortDateDesc();
    case CloudFileSort::dateAsc: return s.settingsCloudSortDateAsc();
    case CloudFileSort::sizeDesc: return s.settingsCloudSortSizeDesc();
    case CloudFileSort::sizeAsc: return s.settingsCloudSortSizeAsc();
    }
    // Reached only by a value outside the four orders.
    return {};
}

// The order of the entries in the sort menu.
constexpr CloudFileSort kCloudSorts[] = {CloudFileSort::dateDesc, CloudFileSort::dateAsc, CloudFileSort::sizeDesc,
                                         CloudFileSort::sizeAsc};

// The order of the chips. filterChip() finds a chip by its filter's numeric value, so this has to
// follow the order of the enum.
constexpr CloudTypeFilter kFilters[] = {CloudTypeFilter::all, CloudTypeFilter::recording, CloudTypeFilter::file,
                                        CloudTypeFilter::other};

} // namespace

CloudStoragePanel::CloudStoragePanel(AppContext &context, OpenMeeting onOpenMeeting, QWidget *parent)
    : QWidget(parent), m_context(context), m_onOpenMeeting(std::move(onOpenMeeting)),
      m_repository(context.providers().read(cloudStorageRepositoryProvider))
{
    // With no repository provided, the panel makes its own on the app's HTTP client.
    if (!m_repository)
        m_repository = std::make_shared<CloudStorageRepository>(context.http());
    setObjectName(QStringLiteral("cloudStoragePanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const auto overview = m_context.providers().read(cloudStorageOverviewProvider);
    const auto files = m_context.providers().read(cloudStorageFilesProvider);
    if (files) {
        // Filter and sort are taken over from the holder, so the chips and the sort menu agree
        // with the list it already carries.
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
        // A value the holder already has is shown as it is, without another load.
        if (!overview->state().value) {
            // Not awaited: the coroutine runs on after this local is gone, and its result comes
            // back through the changed signal connected above.
            QCoro::Task<> loading = overview->build();
            Q_UNUSED(loading);
        }
    }
    followWindowTexts(this, [this] { render(); });
    render();
}

void CloudStoragePanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The sort menu hangs from its chip's start in the text's direction.
    if (event->type() == QEvent::LayoutDirectionChange && m_sortMenu)
        m_sortMenu->setPlacement(vexoBelowAtStart(layoutDirection()));
}

// Null while no chips stand, as when the loading or error panel fills the page.
VexoChip *CloudStoragePanel::filterChip(CloudTypeFilter filter) const
{
    const qsizetype index = qsizetype(filter);
    return index < m_chips.size() ? m_chips[index] : nullptr;
}

// Asking has an effect: the real button moves to that group's row. The result is null without a
// list or for an unknown group.
VexoIconButton *CloudStoragePanel::moreButton(const QString &groupId) const
{
    return m_list ? m_list->moreFor(groupId) : nullptr;
}

SettingsPaintedRows *CloudStoragePanel::fileList() const { return m_list; }

int CloudStoragePanel::fileRowCount() const { return m_list ? m_list->rowCount() : 0; }

// Goes through chooseFilter() with the filter unchanged, so both choices share one way of
// redrawing and reloading.
void CloudStoragePanel::chooseSort(CloudFileSort sort)
{
    m_sort = sort;
    chooseFilter(m_filter);
}

// Redraws before the reload, so the chip changes at the tap and not when the list arrives. The
// same filter may be given again, which is how the retry and the first load use it.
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
    // These pointed into the old body. Left set, accessors such as fileRowCount() would read from
    // widgets about to be deleted.
    m_percent = nullptr;
    m_fullStrip = nullptr;
    m_sortChip = nullptr;
    m_chips.clear();
    m_list = nullptr;
    m_body = body;
    layout()->addWidget(body);
    body->show();
}

// Draws one of three bodies from the overview's state: the page once there is a value, else an
// error panel with a retry, else a loading panel. The status is looked at only without a value, so
// a value on hand is shown even if the status is error.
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
                    // The retry loads both holders, because the file list is hidden too while the
                    // overview has no value.
                    QCoro::Task<> overviewLoading = self->m_context.providers().read(cloudStorageOverviewProvider)->build();
                    QCoro::Task<> filesLoading = self->m_context.providers().read(cloudStorageFilesProvider)->build();
                    Q_UNUSED(overviewLoading);
                    Q_UNUSED(filesLoading);
                },
                this));
        } else if (!qobject_cast<SettingsPanelLoading *>(m_body.data())) {
            // A loading panel already up is kept, so changes during the load do not swap one for
            // another.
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
    // The scroll area takes ownership of the column, which was made without a parent.
    scroll->setWidget(column);
    makeScrollAreaSeeThrough(scroll);
    // The scroll area goes in before it is filled, because replaceBody() clears the child pointers
    // that the lines and builders below set again. Called after them, it would wipe the new ones.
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

// Requires an overview with a value: it is dereferenced here untested, and render() makes sure of
// it before calling.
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
    // "/ 10 GB" read in a right-to-left line comes out as "GB 10 /": the amount keeps its own order.
    auto *capacity = new VexoText(isolatedText(o.capacityLabel), {.variant = VexoTextVariant::body,
                                                                  .tone = VexoTextTone::secondary,
                                                                  .maxLines = 2, .ellipsis = true},
                                  amounts);
    capacity->setObjectName(QStringLiteral("cloudUsageCapacity"));
    amountRow->addWidget(capacity, 0, Qt::AlignBottom);
    // The amounts stand at the row's start and the percent at its end, in either direction.
    header->addWidget(amounts, 0);
    header->addStretch(1);
    // An overview that counts as full is shown in the danger colour whatever its progress tone.
    // Otherwise the colour follows the tone, with success for anything but danger and warning.
    const VexoColor tone = o.countsAsFull() || o.progressTone() == CloudUsageTone::danger ? colors.statusDanger
        : o.progressTone() == CloudUsageTone::warning                                      ? colors.statusWarning
                                                                                           : colors.statusSuccess;
    m_percent = new VexoText(QString::number(o.displayPercentRounded()) + QLatin1Char('%'),
                             {.variant = VexoTextVariant::label, .weight = VexoTextWeight::semibold, .color = tone}, card);
    m_percent->setObjectName(QStringLiteral("cloudUsagePercent"));
    header->addWidget(m_percent, 0, Qt::AlignBottom);
    column->addLayout(header);
    // The bar and the legend below are made from the same list, so their order and colours match.
    column->addWidget(new UsageCategoryBar(o.usageCategories, card));
    auto *legend = new QHBoxLayout;
    legend->setSpacing(16);
    for (const CloudUsageLegendItem &item : o.usageCategories) {
        auto *entry = new QHBoxLayout;
        entry->setSpacing(6);
        entry->addWidget(new LegendDot(item.colorKey, card), 0, Qt::AlignVCenter);
        auto *label = new VexoText(cloudUsageLegendShownText(item.label),
                                   {.variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary}, card);
        label->setObjectName(QStringLiteral("cloudUsageLegend"));
        entry->addWidget(label);
        legend->addLayout(entry);
    }
    legend->addStretch(1);
    column->addLayout(legend);
    return card;
}

// The sort menu and filter chips come first and stand in every state of the list, so another
// filter can be picked while it loads or after it failed. Below them goes an error, a spinner, an
// empty text or the list itself.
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
    sortTrigger->setTrailingIcon(new VexoIcon(QStringLiteral("assets/icons/vexo/icon-swap-vert.svg")));
    sortTrigger->setCursor(Qt::PointingHandCursor);
    QList<VexoPopoverAction> sorts;
    // Choosing an order rebuilds the body and with it this menu, so each entry reaches the panel
    // through a guarded pointer and carries its own copy of the order.
    for (const CloudFileSort sort : kCloudSorts) {
        sorts.append({.label = cloudSortLabel(s, sort), .selected = sort == m_sort, .onTap = [self, sort] {
                          if (self)
                              self->chooseSort(sort);
                      }});
    }
    auto *sortMenu = new VexoPopover(sortTrigger,
                                     {.actions = sorts, .placement = vexoBelowAtStart(layoutDirection()), .minWidth = 156,
                                      .semanticLabel = s.settingsCloudSortA11y()},
                                     box);
    sortMenu->setObjectName(QStringLiteral("cloudSortMenu"));
    m_sortChip = sortMenu;
    m_sortMenu = sortMenu;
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
    // Without a files holder the sort menu and chips stand alone.
    if (!files)
        return box;
    const auto &state = files->state();
    // The status counts only when there is no value, so a failed reload that leaves the earlier
    // value in place still shows the list.
    if (!state.value) {
        if (state.status == AsyncState<CloudFileListPage>::Status::error) {
            column->addWidget(new SettingsPanelError(
                [self] { return self ? windowTexts(self).settingsCloudFilesLoadFailed() : QString(); },
                [self] {
                    // Reloads with the filter and sort set at the time of the tap, not those from
                    // when the error was drawn.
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
    // Binds a panel method and an item into a menu callback, so that preview, download and delete
    // share one check of the panel. The item is copied, because the list it came from can be
    // replaced before the entry is tapped.
    const auto act = [self](void (CloudStoragePanel::*step)(const CloudFileGroupItem &), const CloudFileGroupItem &item) {
        return [self, item, step] {
            if (self)
                (self.data()->*step)(item);
        };
    };
    auto *list = new CloudFileRowList(
        state.value->items,
        [self](const CloudFileGroupItem &item) {
            if (self)
                self->openItem(item);
        },
        [self, act](const CloudFileGroupItem &item) -> QList<VexoPopoverAction> {
            // The list asks for these actions each time its button moves to another row, so the
            // panel is checked at that moment and not only when the list is built.
            if (!self)
                return {};
            const S s = windowTexts(self);
            // Preview calls the same openItem() as a tap on the row.
            return {{.label = s.commonPreview(),
                     .iconAsset = QStringLiteral("assets/icons/vexo/play.svg"),
                     .onTap = act(&CloudStoragePanel::openItem, item)},
                    {.label = s.commonDownloadLocal(),
                     .iconAsset = QStringLiteral("assets/icons/vexo/folder.svg"),
                     .onTap = act(&CloudStoragePanel::downloadItem, item)},
                    {.label = s.commonDelete(),
                     .iconAsset = QStringLiteral("assets/icons/vexo/trash.svg"),
                     .onTap = act(&CloudStoragePanel::confirmDelete, item),
                     .destructive = true}};
        },
        s, box);
    // Set only here, so the accessors find a list only while one with items stands.
    m_list = list;
    column->addWidget(list);
    return box;
}

} // namespace vexo
