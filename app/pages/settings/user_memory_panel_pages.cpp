// The sub-pages of the memory panel: what each one shows for the panel's state.
#include "pages/settings/user_memory_panel.h"

#include "app/app_context.h"
#include "models/settings_records.h"
#include "pages/onboarding/memory_know_you_dialog.h"
#include "pages/settings/settings_painted_rows.h"
#include "pages/settings/settings_panel_frame.h"
#include "pages/settings/settings_rows.h"
#include "providers/onboarding_providers.h"
#include "providers/provider_container.h"
#include "providers/settings_providers.h"
#include "services/settings/memory_item_fields.h"
#include "services/settings/settings_notifiers.h"
#include "theme/vexo_theme_scope.h"
#include "utils/text_direction.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_empty_state.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_text_field.h"
#include "widgets/base/window_texts.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace vexo {

namespace {

QString memoryInfoIcon() { return QStringLiteral("assets/icons/vexo/warning.svg"); }
QString memoryEmptyIcon() { return QStringLiteral("assets/icons/vexo/memory-clock.svg"); }
QString memoryDoneIcon() { return QStringLiteral("assets/icons/vexo/check.svg"); }

// The elevated card (or, subtle, the inset box) the sub-pages put their rows on.
class MemoryPageSurface : public QWidget
{
public:
    MemoryPageSurface(bool subtle, QWidget *parent) : QWidget(parent), m_subtle(subtle) {}

protected:
    // The colours are looked up at each paint rather than kept, so a repaint after a theme change
    // uses the new ones.
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VexoColors &colors = vexo(this);
        if (m_subtle) {
            p.setPen(Qt::NoPen);
            p.setBrush(colors.backgroundSubtle.toQColor());
            p.drawRoundedRect(QRectF(rect()), 8, 8);
            return;
        }
        // The card is drawn for the part that needs painting, whereas the subtle box above fills
        // its whole rectangle each time.
        paintSettingsCard(p, *this, event->rect());
    }

private:
    bool m_subtle;
};

// Wraps unless the options limit the text to one line: no limit or a limit of 2 wraps, a limit of
// 1 does not.
VexoText *memoryPageText(const QString &value, VexoText::Options options, QWidget *parent)
{
    auto *label = new VexoText(value, options, parent);
    label->setWordWrap(!options.maxLines || *options.maxLines > 1);
    return label;
}


// Looks the key up in the table of names and member pointers. A key that is not in the table reads
// as switched off.
bool memorySwitchValue(const MemorySettings &settings, const QString &key)
{
    for (const auto &[name, member] : MemorySettings::kSwitches) {
        if (key == QLatin1String(name))
            return settings.*member;
    }
    return false;
}

// The tinted card that invites the user to the know-you onboarding.
class MemoryGuidanceSurface : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor tint = vexo(this).actionAccent.toQColor();
        // At 8 percent opacity the accent colour only tints the background beneath, so the texts
        // on the card stay readable.
        tint.setAlphaF(0.08);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

// The memory rows of the list, painted in one card: each the type in the accent colour over at
// most two lines of content. A tap, Enter or Space opens the memory (a row without an id does
// nothing); a row is named by its type, a full-width comma and its content.
class MemoryRowList : public SettingsPaintedRows
{
public:
    // The type is the label as shown, already translated by buildManage(), so a language change
    // needs a new list. The id may be empty, which makes the row inert.
    struct Row
    {
        QString id;
        QString type;
        QString content;
    };

    // shelf: the texts the last list shaped, taken where they match and given back when this one goes.
    MemoryRowList(QList<Row> rows, std::function<void(const QString &id)> onOpen,
                  std::shared_ptr<SettingsRowTextShelf> shelf, QWidget *parent)
        : SettingsPaintedRows({.padding = QMargins(0, 4, 0, 4), .dividers = true}, parent), m_rows(std::move(rows)),
          m_onOpen(std::move(onOpen)), m_shelf(std::move(shelf))
    {
        setObjectName(QStringLiteral("memoryList"));
        // Needs m_rows and a shelf that is not null, both set in the initialiser list above. The
        // panel makes its shelf in the constructor and shares it with each list.
        makeTexts();
    }

    // After retire() there are no texts left here, so nothing is handed over twice.
    ~MemoryRowList() override { shelveTexts(); }

    // Called while the list is still alive but about to be replaced. The rows are cleared together
    // with the texts, because measuring or painting a row indexes m_texts and would read past its
    // end if rowCount() still gave the old number.
    void retire()
    {
        shelveTexts();
        m_rows.clear();
        invalidateRows();
    }

    [[nodiscard]] int rowCount() const override { return int(m_rows.size()); }

    // Counts only the shaping done since this list took its texts. If they arrive with 5 shapes in
    // all and the list adds 2, the result is 7 - 5 = 2; a list that could reuse everything reports
    // 0.
    [[nodiscard]] int textShapes() const override { return shapesSoFar() - m_shapesTaken; }

protected:
    // Has to add up to what paintRow() draws. In a row 300 wide the texts get 300 - 2 * 16 = 268;
    // with a type 16 high and content 40 high the row takes 12 + 16 + 4 + 40 + 12 = 84.
    int measureRow(int row, int width) override
    {
        // Kept at 1 or more, as a widget that has not been laid out yet can be narrower than the
        // two paddings.
        const int inner = std::max(1, width - 2 * kPadX);
        return kPadY + m_texts[row].type.height(inner, layoutDirection()) + kGap
            + m_texts[row].content.height(inner, layoutDirection()) + kPadY;
    }

    void paintRow(QPainter &p, int row, const QRect &rect, const RowState &) override
    {
        Texts &texts = m_texts[row];
        const int inner = std::max(1, rect.width() - 2 * kPadX);
        // The type starts at the top padding and the content below it: with a type 16 high the
        // content begins 12 + 16 + 4 = 32 below the top of the row.
        const QPointF origin(rect.left() + kPadX, rect.top() + kPadY);
        p.setPen(m_typeColor);
        texts.type.draw(p, origin, inner, layoutDirection());
        p.setPen(m_contentColor);
        texts.content.draw(p, origin + QPointF(0, texts.type.height(inner, layoutDirection()) + kGap), inner,
                           layoutDirection());
    }

    QString rowAccessibleName(int row) const override
    {
        // The painted rows have no child widgets to speak for them, so the name carries both
        // texts: type "Habit" and content "Drinks tea" give "Habit，Drinks tea".
        return m_rows[row].type + QStringLiteral("，") + m_rows[row].content;
    }

    void activateRow(int row, std::optional<QPoint>) override
    {
        // Opening a memory makes the panel render, which retires this list and empties m_rows. So
        // the reference passed here does not outlive that render, and nothing may touch the row
        // after the call.
        if (!m_rows[row].id.isEmpty() && m_onOpen)
            m_onOpen(m_rows[row].id);
    }

    // Drawn 4 pixels short of the row on either side: a row 300 wide gets a highlight 292 wide.
    QRect hoverRect(const QRect &row) const override { return row.adjusted(4, 0, -4, 0); }

    // Fonts, line heights and colours were worked out from the old styles, so all of them are made
    // again. Texts that still match come back from the shelf.
    void stylesChanged() override { makeTexts(); }

private:
    static constexpr int kPadX = 16;
    static constexpr int kPadY = 12;
    static constexpr int kGap = 4;

    struct Texts
    {
        SettingsRowText type;
        SettingsRowText content;
    };

    // Fills m_texts with one entry per row, in the order of m_rows, since both are read with the
    // same index. Runs at construction and on each style change, and takes texts from the shelf
    // where they fit instead of shaping them again.
    void makeTexts()
    {
        const VexoTextStyle type = settingsRowTextStyle(this, VexoTextVariant::caption, VexoTextTone::accent,
                                                        VexoTextWeight::semibold);
        const VexoTextStyle content = settingsRowTextStyle(this, VexoTextVariant::body, VexoTextTone::primary);
        m_typeColor = type.color->toQColor();
        m_contentColor = content.color->toQColor();
        const QFont typeFont = type.toFont();
        const QFont contentFont = content.toFont();
        // A style without a line height of its own falls back to the height of its font.
        const double typeLine = type.lineHeightPx().value_or(QFontMetricsF(typeFont).height());
        const double contentLine = content.lineHeightPx().value_or(QFontMetricsF(contentFont).height());
        // On a style change this list's own texts go to the shelf first, so that the loop below
        // can take them back. At construction there are none yet.
        shelveTexts();
        m_texts.reserve(m_rows.size());
        for (const Row &row : m_rows) {
            // The last argument is the line limit: one line for the type, two for the content.
            m_texts.push_back({m_shelf->take(row.type, typeFont, typeLine, 1),
                               m_shelf->take(row.content, contentFont, contentLine, 2)});
        }
        // What no row has claimed is dropped; otherwise the shelf would grow with each filter the
        // user tries.
        m_shelf->clear();
        // The starting point for textShapes(), taken after the loop because the texts bring their
        // earlier counts with them.
        m_shapesTaken = shapesSoFar();
    }

    // Kept texts come with the shapes an earlier list made of them.
    [[nodiscard]] int shapesSoFar() const
    {
        int shapes = 0;
        for (const Texts &texts : m_texts)
            shapes += texts.type.shapes() + texts.content.shapes();
        return shapes;
    }

    // Moves the texts out and clears the vector, so a second call finds nothing and does no harm.
    // retire(), makeTexts() and the destructor can therefore each call it.
    void shelveTexts()
    {
        for (Texts &texts : m_texts) {
            m_shelf->put(std::move(texts.type));
            m_shelf->put(std::move(texts.content));
        }
        m_texts.clear();
    }

    QList<Row> m_rows;
    std::function<void(const QString &)> m_onOpen;
    std::shared_ptr<SettingsRowTextShelf> m_shelf;
    std::vector<Texts> m_texts;
    int m_shapesTaken = 0;
    QColor m_typeColor;
    QColor m_contentColor;
};

} // namespace

// Sits here because MemoryRowList is known only inside this file; the header sees just its base
// class. The dynamic cast also lets null pass, which render() hands in when the page had no list.
void UserMemoryPanel::retireMemoryList(SettingsPaintedRows *list)
{
    if (auto *rows = dynamic_cast<MemoryRowList *>(list))
        rows->retire();
}

// buildHome() passes the same four keys. A kind added there without a case here would show its raw
// key to the user.
QString memorySceneLabel(const S &s, const QString &key)
{
    if (key == QLatin1String("chatMemory"))
        return s.settingsMemorySceneChat();
    if (key == QLatin1String("knowledgeMemory"))
        return s.settingsMemorySceneKnowledge();
    if (key == QLatin1String("meetingMemory"))
        return s.settingsMemorySceneMeeting();
    if (key == QLatin1String("scheduleMemory"))
        return s.settingsMemorySceneSchedule();
    return key;
}

// Shows the switches, then the ways to manage, export and delete. It reads the settings afresh on
// each build, and the panel renders home again whenever their holder reports a change, so the
// controls need no updating in place.
QWidget *UserMemoryPanel::buildHome()
{
    const auto settings = m_context.providers().read(memorySettingsProvider);
    QPointer<UserMemoryPanel> self(this);
    // Without a value there is either an error page with a retry or the loading page. Once a value
    // exists it is shown even if the status says error.
    if (!settings || !settings->value()) {
        // The text is passed as a function, so it can be asked for again in another language, and
        // the retry invalidates the settings holder.
        if (settings && settings->state().status == AsyncState<MemorySettings>::Status::error) {
            return new SettingsPanelError([self] { return self ? windowTexts(self).settingsMemoryLoadFailed() : QString(); },
                                          [self] {
                                              if (self)
                                                  invalidateSettingsHolder(self->m_context.providers(),
                                                                           memorySettingsProvider);
                                          },
                                          this);
        }
        return new SettingsPanelLoading(this);
    }
    const MemorySettings &values = *settings->value();
    const S s = windowTexts(this);
    QWidget *content = nullptr;
    QWidget *scroll = column(this, &content);
    scroll->setObjectName(QStringLiteral("memoryHome"));
    auto *layout = static_cast<QVBoxLayout *>(content->layout());

    auto *card = new SettingsPanelSection(content);
    auto *master = new SettingsSwitchTile(
        [self](bool on) {
            if (!self)
                return;
            const auto holder = self->m_context.providers().read(memorySettingsProvider);
            if (!holder)
                return;
            // As with the panel's other coroutines, everything is passed as a parameter, because
            // the lambda itself is gone once the statement ends. The notifier is held by a shared
            // pointer until the save has finished.
            [](QPointer<UserMemoryPanel> self, std::shared_ptr<MemorySettingsNotifier> holder, bool on) -> QCoro::Task<> {
                QCoro::Task<bool> saving = holder->setValue(QStringLiteral("useMemory"), on);
                const bool ok = co_await std::move(saving);
                // Only a failure is reported here. The save goes on without the panel, so the
                // panel has to be checked before the tip is shown.
                if (!ok && self)
                    showSettingsTip(self, windowTexts(self).commonSaveFailed());
            }(self, holder, on);
        },
        card);
    master->setObjectName(QStringLiteral("memoryMasterSwitch"));
    master->setTexts(s.settingsMemoryFeature(), s.settingsMemoryFeatureSubtitle());
    master->setValue(values.useMemory);
    auto *info = new VexoIconButton(memoryInfoIcon(), s.settingsMemoryFeatureInfoA11y(),
                                    [self] {
                                        if (self)
                                            self->showMemoryInfo();
                                    },
                                    {.size = VexoControlSize::xs, .iconSize = 14});
    info->setObjectName(QStringLiteral("memoryInfoButton"));
    master->setTitleAccessory(info);
    card->addRow(master, values.useMemory);
    // The single kinds matter only while memory as a whole is on, so they leave the page with the
    // master switch. Their values are not touched by that.
    if (values.useMemory) {
        auto *kinds = new MemoryPageSurface(true, card);
        kinds->setObjectName(QStringLiteral("memoryKinds"));
        auto *kindLayout = new QVBoxLayout(kinds);
        kindLayout->setContentsMargins(0, 4, 0, 4);
        kindLayout->setSpacing(0);
        const QStringList keys{QStringLiteral("chatMemory"), QStringLiteral("knowledgeMemory"),
                               QStringLiteral("meetingMemory"), QStringLiteral("scheduleMemory")};
        for (const QString &key : keys) {
            // Captured in the row's handler, so a tap asks for the opposite of what the row shows.
            // It stays right because a change of the settings builds the rows again.
            const bool on = memorySwitchValue(values, key);
            auto *row = new SettingsCheckableRow(
                [self, key, on] {
                    if (!self)
                        return;
                    if (const auto holder = self->m_context.providers().read(memorySettingsProvider)) {
                        // Nothing waits for this task: a running QCoro coroutine goes on after its
                        // handle is dropped.
                        QCoro::Task<bool> saving = holder->setValue(key, !on);
                        Q_UNUSED(saving);
                    }
                },
                kinds);
            row->setObjectName(QStringLiteral("memoryKind_") + key);
            row->setTexts(memorySceneLabel(s, key), {});
            row->setChecked(on);
            kindLayout->addWidget(row);
        }
        // The card takes whole rows, so the box is wrapped in a widget whose margins hold it 12
        // pixels away from the card's sides: in a card 400 wide the box is 376 wide.
        auto *inset = new QWidget(card);
        auto *insetLayout = new QVBoxLayout(inset);
        insetLayout->setContentsMargins(12, 8, 12, 12);
        insetLayout->addWidget(kinds);
        card->addRow(inset);
    }
    layout->addWidget(card);

    // Puts a tile into a card of its own and adds it to the page at once, so the order of the
    // calls below is the order on screen.
    const auto section = [content, layout](SettingsValueTile *tile) {
        auto *wrap = new SettingsPanelSection(content);
        wrap->addRow(tile);
        layout->addWidget(wrap);
    };
    auto *manage = new SettingsValueTile(
        [self] {
            if (self)
                self->openManage();
        },
        false, content);
    manage->setObjectName(QStringLiteral("memoryManageRow"));
    manage->setTexts(s.settingsMemoryManage(), {});
    section(manage);
    auto *exporting = new SettingsValueTile(
        [self] {
            if (self)
                self->openExport();
        },
        false, content);
    exporting->setObjectName(QStringLiteral("memoryExportRow"));
    exporting->setTexts(s.settingsMemoryExport(), {}, s.settingsMemoryExportSubtitle());
    section(exporting);
    // Three cases: not known yet means no row at all, true gives a row that deletes, and false
    // gives a row that only says there is nothing left.
    if (m_hasMemories) {
        const bool any = *m_hasMemories;
        // With nothing to delete the tile gets an empty function rather than a handler that does
        // nothing, and below it also loses its chevron.
        auto *remove = new SettingsValueTile(any ? std::function<void()>([self] {
                                                 if (self)
                                                     self->confirmDeleteAll();
                                             })
                                                 : std::function<void()>(),
                                             any, content);
        remove->setObjectName(QStringLiteral("memoryDeleteAllRow"));
        remove->setTexts(any ? s.settingsMemoryDelete() : s.settingsMemoryCleared(), {},
                         any ? s.settingsMemoryDeleteSubtitle() : s.settingsMemoryDeleteEmptySubtitle());
        remove->setChevronShown(any);
        // Valid until the next render, which resets it before any page is built.
        m_deleteAllRow = remove;
        section(remove);
    }
    // Takes up the spare height, so the cards stay together at the top.
    layout->addStretch(1);
    return scroll;
}

// Returns null when no card is due, and the caller then adds nothing. The panel renders the manage
// page again when the onboarding state changes, so the card comes and goes without a reload of the
// list.
QWidget *UserMemoryPanel::buildGuidanceCard(QWidget *parent)
{
    // Only once the server said the onboarding is not completed; loading, failure or no context hide it.
    const auto onboarding = m_context.providers().read(profileOnboardingContextProvider);
    // The order of the tests matters: the holder, the status and the context are each checked
    // before completed is read through them.
    if (!onboarding || onboarding->state().status != ProfileOnboardingContextNotifier::Status::data
        || !onboarding->state().context || onboarding->state().context->completed)
        return nullptr;
    const S s = windowTexts(this);
    auto *card = new MemoryGuidanceSurface(parent);
    card->setObjectName(QStringLiteral("memoryGuidanceCard"));
    auto *layout = new QHBoxLayout(card);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *title = new VexoMonoLabel(s.settingsMemoryGuidanceTitle(), VexoTextTone::accent, VexoTextWeight::medium,
                                    std::nullopt, card);
    texts->addWidget(title);
    texts->addWidget(memoryPageText(s.settingsMemoryGuidanceDesc(), {.variant = VexoTextVariant::caption,
                                                                     .tone = VexoTextTone::secondary},
                                    card));
    // The texts take all the spare width, and the button keeps its own.
    layout->addLayout(texts, 1);
    QPointer<UserMemoryPanel> self(this);
    auto *fill = new VexoButton(s.settingsMemoryGuidanceFill(),
                                [self] {
                                    if (self)
                                        self->openKnowYou();
                                },
                                {.variant = VexoButtonVariant::secondary, .size = VexoControlSize::xs}, card);
    fill->setObjectName(QStringLiteral("memoryGuidanceFill"));
    layout->addWidget(fill, 0, Qt::AlignVCenter);
    return card;
}

// The callback may come long after this call, so it checks the panel first. The onboarding state
// and the has-memories answer are refreshed however the dialog ended; only a completed one goes on
// to close the settings.
void UserMemoryPanel::openKnowYou()
{
    QPointer<UserMemoryPanel> self(this);
    showMemoryKnowYouOnboardingDialog(this, m_context, [self](bool completed) {
        if (!self)
            return;
        ProviderContainer &providers = self->m_context.providers();
        // The reload is what removes the guidance card: the new state reaches the panel through
        // the connection made in its constructor.
        if (const auto onboarding = providers.read(profileOnboardingContextProvider))
            onboarding->reload();
        self->refreshHasMemories();
        if (!completed)
            return;
        if (const auto dismissed = providers.read(onboardingSessionDismissedProvider))
            dismissed->dismiss();
        // Comes last because closing the settings can take this panel with it; nothing may use
        // self afterwards.
        if (self->m_hooks.onClose)
            self->m_hooks.onClose();
    });
}

// Shows one of three things: the loading page, the empty state or the list. The guidance card
// stands above the last two but is left out while loading.
QWidget *UserMemoryPanel::buildManage()
{
    if (m_loadingMemories)
        return new SettingsPanelLoading(this);
    const S s = windowTexts(this);
    QWidget *content = nullptr;
    QWidget *scroll = column(this, &content);
    scroll->setObjectName(QStringLiteral("memoryManage"));
    auto *layout = static_cast<QVBoxLayout *>(content->layout());
    // A child of this page, so it goes with the body; m_guidance is a QPointer and becomes null by
    // itself.
    m_guidance = buildGuidanceCard(content);
    if (m_guidance)
        layout->addWidget(m_guidance);
    const QList<QJsonObject> memories = m_memories.value_or(QList<QJsonObject>{});
    // m_list stays null in this case, as render() reset it before the build. Callers of
    // memoryList() have to expect that.
    if (memories.isEmpty()) {
        auto *empty = new VexoEmptyState({.icon = memoryEmptyIcon(),
                                          .title = s.settingsMemoryEmptyTitle(),
                                          .description = s.settingsMemoryEmptyMessage(),
                                          .layout = VexoEmptyStateLayout::page,
                                          .maxTextWidth = 240},
                                         nullptr, content);
        empty->setObjectName(QStringLiteral("memoryEmpty"));
        layout->addWidget(empty);
        layout->addStretch(1);
        return scroll;
    }
    QList<MemoryRowList::Row> rows;
    rows.reserve(memories.size());
    // Rows keep the order of the answer. Each one gets only the texts it shows and its id; the
    // full record is fetched by openDetail().
    for (const QJsonObject &memory : memories) {
        const MemoryItemFields fields = MemoryItemFields::of(memory);
        rows.append({fields.id, memoryShownType(s, fields.typeLabel), fields.content});
    }
    QPointer<UserMemoryPanel> self(this);
    // The shelf still holds the texts of the last list even when the loading page stood in
    // between, so memories that appear under both filters need no new shaping.
    auto *card = new MemoryRowList(std::move(rows),
                                   [self](const QString &id) {
                                       if (self)
                                           self->openDetail(id);
                                   },
                                   m_rowTexts, content);
    m_list = card;
    layout->addWidget(card);
    layout->addStretch(1);
    return scroll;
}

// Loading, not found and found are told apart by m_detailLoading and m_detail: once loading is
// over, an empty m_detail means the request brought no record.
QWidget *UserMemoryPanel::buildDetail()
{
    if (m_detailLoading)
        return new SettingsPanelLoading(this);
    const S s = windowTexts(this);
    QWidget *content = nullptr;
    QWidget *scroll = column(this, &content);
    scroll->setObjectName(QStringLiteral("memoryDetail"));
    auto *layout = static_cast<QVBoxLayout *>(content->layout());
    if (!m_detail) {
        auto *missing = memoryPageText(s.settingsMemoryNotFound(), {.tone = VexoTextTone::secondary,
                                                              .textAlign = Qt::AlignCenter},
                                 content);
        missing->setObjectName(QStringLiteral("memoryNotFound"));
        // Stretches of 1 above and 2 below put the message at about a third of the height: of 300
        // spare pixels, 100 go above it and 200 below.
        layout->addStretch(1);
        layout->addWidget(missing);
        layout->addStretch(2);
        return scroll;
    }
    const MemoryItemFields fields = MemoryItemFields::of(*m_detail);
    auto *card = new MemoryPageSurface(false, content);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(16, 14, 16, 16);
    cardLayout->setSpacing(8);
    auto *tag = memoryPageText(s.settingsMemoryTypeLabel(memoryShownType(s, fields.typeLabel)),
                         {.variant = VexoTextVariant::caption, .tone = VexoTextTone::meta}, card);
    tag->setFont(QFont(QStringLiteral("monospace"), tag->font().pointSize()));
    cardLayout->addWidget(tag);
    auto *body = memoryPageText(fields.content, {.variant = VexoTextVariant::body}, card);
    body->setObjectName(QStringLiteral("memoryDetailContent"));
    // Lets the user select and copy the content with the mouse; a plain label would not allow it.
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cardLayout->addWidget(body);
    // A record without this time gets no line, rather than a label with nothing after it.
    if (!fields.time.isEmpty()) {
        // The server's time keeps its own order inside a right-to-left line.
        auto *time = memoryPageText(s.settingsMemoryRecordedAt(isolatedText(fields.time)),
                                    {.variant = VexoTextVariant::caption, .tone = VexoTextTone::tertiary}, card);
        time->setObjectName(QStringLiteral("memoryDetailTime"));
        cardLayout->addWidget(time);
    }
    layout->addWidget(card);

    // The box and its title are shown for each memory; the source and the record time inside it
    // appear only when the record has them.
    auto *basis = new MemoryPageSurface(true, content);
    auto *basisLayout = new QVBoxLayout(basis);
    basisLayout->setContentsMargins(14, 12, 14, 12);
    basisLayout->setSpacing(6);
    basisLayout->addWidget(memoryPageText(s.settingsMemoryBasisTitle(), {.weight = VexoTextWeight::semibold}, basis));
    // A source of blanks counts as none, but a real one is passed on untrimmed.
    if (!fields.source.trimmed().isEmpty()) {
        auto *source = memoryPageText(formatMemorySource(s, fields.source),
                                {.variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary}, basis);
        source->setObjectName(QStringLiteral("memoryDetailSource"));
        basisLayout->addWidget(source);
    }
    if (!fields.recordTime.isEmpty())
        basisLayout->addWidget(memoryPageText(s.settingsMemoryRecordTime(isolatedText(fields.recordTime)),
                                        {.variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary}, basis));
    layout->addWidget(basis);

    QPointer<UserMemoryPanel> self(this);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    // Both actions rely on the state this page was built from: the dialog reads m_detail and the
    // deletion m_detailId. The two are set whenever these buttons are on show.
    auto *edit = new VexoButton(s.settingsMemoryEdit(),
                                [self] {
                                    if (self)
                                        self->showEditDialog();
                                },
                                {.variant = VexoButtonVariant::primary, .size = VexoControlSize::sm}, content);
    edit->setObjectName(QStringLiteral("memoryEditButton"));
    auto *remove = new VexoButton(s.settingsMemoryDeleteItem(),
                                  [self] {
                                      if (self)
                                          self->confirmDeleteItem();
                                  },
                                  {.variant = VexoButtonVariant::danger, .size = VexoControlSize::sm}, content);
    remove->setObjectName(QStringLiteral("memoryDeleteButton"));
    actions->addWidget(edit);
    actions->addWidget(remove);
    layout->addLayout(actions);
    layout->addStretch(1);
    return scroll;
}

// Built anew on each render, also when an export starts or fails, so whatever the user must not
// lose has to be kept in the panel and not in the widgets.
QWidget *UserMemoryPanel::buildExport()
{
    const S s = windowTexts(this);
    QWidget *content = nullptr;
    QWidget *scroll = column(this, &content);
    scroll->setObjectName(QStringLiteral("memoryExport"));
    auto *layout = static_cast<QVBoxLayout *>(content->layout());
    layout->addWidget(memoryPageText(s.settingsMemoryExportBody(), {.tone = VexoTextTone::secondary}, content));
    m_exportField = new VexoTextField({.label = s.commonEmail(), .hintText = QStringLiteral("name@example.com")}, content);
    m_exportField->setObjectName(QStringLiteral("memoryExportEmail"));
    // render() has just saved the old field's text here. Without this line the address would
    // vanish as soon as the export starts or the language changes.
    m_exportField->setText(m_exportText);
    layout->addWidget(m_exportField);
    QPointer<UserMemoryPanel> self(this);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *submit = new VexoButton(s.commonExport(),
                                  [self] {
                                      // The flags are read again at the tap, since the button's
                                      // loading state below is fixed when the page is built, and
                                      // an edit or a deletion may begin or end after that.
                                      if (self && !self->m_exporting && !self->m_deleting && !self->m_saving)
                                          self->submitExport();
                                  },
                                  {.variant = VexoButtonVariant::primary, .size = VexoControlSize::sm,
                                   .loading = m_exporting || m_deleting || m_saving},
                                  content);
    submit->setObjectName(QStringLiteral("memoryExportSubmit"));
    row->addWidget(submit);
    layout->addLayout(row);
    layout->addStretch(1);
    return scroll;
}

// A short fixed page, so it has its own layout with margins instead of a scrolling column.
QWidget *UserMemoryPanel::buildExportDone()
{
    const S s = windowTexts(this);
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("memoryExportDone"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    // One part of the spare height goes above and two below, which puts the message a little over
    // the middle, as on the page for a missing memory.
    layout->addStretch(1);
    auto *glyph = new VexoIcon(memoryDoneIcon(), page);
    glyph->setFixedSize(32, 32);
    // A success glyph, in the success colour of whichever brightness the window takes.
    glyph->setColor(vexo(this).statusSuccess);
    // The icon keeps the colour it was given, so it has to be set again when the theme changes.
    // The handler is registered on the glyph itself and reads the theme from it.
    VexoThemeScope::follow(glyph, [glyph] { glyph->setColor(vexo(glyph).statusSuccess); });
    // The icon has no text of its own; this name is what a screen reader can say for it.
    glyph->setAccessibleName(s.settingsMemoryExportSuccessA11y());
    layout->addWidget(glyph, 0, Qt::AlignHCenter);
    layout->addWidget(memoryPageText(s.settingsMemoryExportSubmitted(), {.variant = VexoTextVariant::bodyLarge,
                                                                   .weight = VexoTextWeight::semibold,
                                                                   .textAlign = Qt::AlignCenter},
                               page));
    layout->addWidget(memoryPageText(s.settingsMemoryExportSubmittedBody(), {.tone = VexoTextTone::secondary,
                                                                       .textAlign = Qt::AlignCenter},
                               page));
    QPointer<UserMemoryPanel> self(this);
    // Leads to the same place as the header's back action. The form is not shown again, but its
    // address stays in m_exportText for the next export.
    auto *done = new VexoButton(s.commonDone(),
                                [self] {
                                    if (self)
                                        self->goHome();
                                },
                                {.variant = VexoButtonVariant::primary, .size = VexoControlSize::sm}, page);
    done->setObjectName(QStringLiteral("memoryExportDoneButton"));
    layout->addWidget(done, 0, Qt::AlignHCenter);
    layout->addStretch(2);
    return page;
}

} // namespace vexo
