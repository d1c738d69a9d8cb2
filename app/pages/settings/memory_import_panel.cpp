/*
 * Draws the body of the page for adding memories and wires it to the session that runs the import
 * jobs. The constructor gets the upload service and the repository, gives the session a coroutine
 * that uploads a file and returns its address, then renders. Each render throws the old body away
 * and builds a new one from the members: the source tiles while there is no result, the preview
 * once there is one. Taps come back to the panel through a QPointer, so a callback that outlives
 * the panel does nothing. Pointers to rows, chips and the confirm button belong to the current
 * body and are reset before the next one is built.
 */
#include "pages/settings/memory_import_panel.h"

#include "app/app_context.h"
#include "pages/settings/settings_panel_frame.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "services/auth/auth_service.h"
#include "services/media/audio_recorder_service.h"
#include "services/settings/memory_item_fields.h"
#include "services/settings/memory_voice_take.h"
#include "services/settings/settings_extras_repository.h"
#include "services/upload/upload_names.h"
#include "services/upload/upload_service.h"
#include "services/upload/window_upload_services.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_chip.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_see_through_scroll.h"
#include "widgets/base/vexo_selection.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_text_area.h"
#include "widgets/base/window_texts.h"
#include "widgets/desktop_file_picker.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vexo {

namespace {

VexoText *importText(const QString &value, VexoText::Options options, QWidget *parent)
{
    auto *label = new VexoText(value, options, parent);
    // Wraps unless the options limit the text to one line: no limit or a limit of 2 wraps, a limit
    // of 1 does not.
    label->setWordWrap(!options.maxLines || *options.maxLines > 1);
    return label;
}

// A card that paints the elevated surface behind its content.
class ImportCard : public VexoPressable
{
public:
    using VexoPressable::VexoPressable;

protected:
    void onPressableStateChanged() override
    {
        // Opacity is the whole press feedback here; the surface itself is painted the same in both
        // states.
        setDrawOpacity(pressed() ? 0.68 : 1.0);
        update();
    }
    void paintEvent(QPaintEvent *event) override
    {
        // The base paints first and the card surface goes over it. Qt draws the child widgets
        // after this handler returns, so icon and texts still end up on top.
        VexoPressable::paintEvent(event);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintSettingsCard(p, *this, event->rect());
    }
};

// A source of memories: icon, title, description and a chevron; no action while a job runs.
ImportCard *sourceTile(const QString &icon, const QString &title, const QString &description,
                       std::function<void()> onTap, QWidget *parent)
{
    auto *tile = new ImportCard(parent);
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    auto *glyph = new VexoIcon(icon, tile);
    glyph->setFixedSize(20, 20);
    row->addWidget(glyph, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(importText(title, {.weight = VexoTextWeight::medium}, tile));
    texts->addWidget(importText(description, {.variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary}, tile));
    row->addLayout(texts, 1);
    auto *chevron = new VexoIcon(QStringLiteral("assets/icons/vexo/chevron-right.svg"), tile);
    chevron->setFixedSize(16, 16);
    row->addWidget(chevron, 0, Qt::AlignVCenter);
    // The children let mouse events through, so a tap on the icon or a text lands on the tile.
    // findChildren sees only what exists now: a child added after this loop would take the mouse
    // itself.
    for (QWidget *child : tile->findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    tile->setSemanticLabel(title);
    tile->setOnTap(std::move(onTap));
    return tile;
}

// One recognised item: a selection mark, the title and the description under it.
class ImportPreviewRow : public VexoPressable
{
public:
    ImportPreviewRow(const MemoryImportPreviewItem &item, bool selected, const S &s, std::function<void()> onTap,
                     QWidget *parent)
        : VexoPressable(parent), m_duplicate(item.filter == MemoryImportFilter::duplicate)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(12);
        row->addWidget(new VexoSelectionMark(VexoSelectionMarkKind::multi, selected, m_duplicate,
                                             VexoSelectionMarkSize::compact, this),
                       0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        // The title falls back in steps: the item's own title, then a field name that is present
        // and not empty, then the generic type text. An item with neither name still gets a
        // readable row.
        const QString title = !item.title.isEmpty() ? item.title
            : item.memoryFieldName && !item.memoryFieldName->isEmpty() ? *item.memoryFieldName
                                                                     : s.settingsMemoryFallbackType();
        texts->addWidget(importText(title, {.weight = VexoTextWeight::medium}, this));
        if (!item.description.isEmpty())
            texts->addWidget(importText(item.description,
                                        {.variant = VexoTextVariant::caption,
                                         .tone = item.sensitive ? VexoTextTone::warning : VexoTextTone::tertiary},
                                        this));
        row->addLayout(texts, 1);
        for (QWidget *child : findChildren<QWidget *>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        setSemanticLabel(title + QStringLiteral("，") + item.description);
        // A duplicate is shown but cannot be chosen: the row is disabled, dimmed, and onTap is
        // dropped without being connected.
        if (m_duplicate) {
            setEnabledFlag(false);
            setDrawOpacity(0.42);
        } else {
            setOnTap(std::move(onTap));
        }
    }

protected:
    void onPressableStateChanged() override
    {
        // A duplicate keeps its 0.42 from the constructor. Without this check a state change would
        // set it to 1.0 and the row would look selectable.
        if (!m_duplicate)
            setDrawOpacity(pressed() ? 0.68 : 1.0);
        update();
    }

private:
    // Kept beyond the constructor because the state handler needs it to leave the dimming alone.
    bool m_duplicate;
};

QString chipLabel(const S &s, MemoryImportFilter filter, qint64 count)
{
    switch (filter) {
    case MemoryImportFilter::added: return s.settingsMemoryImportFilterNew(int(count));
    case MemoryImportFilter::duplicate: return s.settingsMemoryImportFilterDuplicate(int(count));
    case MemoryImportFilter::sensitive: return s.settingsMemoryImportFilterSensitive(int(count));
    }
    // Reached only by a value outside the three enumerators; the chip would then have an empty
    // label.
    return {};
}

} // namespace

MemoryImportPanel::MemoryImportPanel(AppContext &context, std::function<void()> onImported,
                                     OverlayHandler onMemoryImportOverlay, QWidget *parent,
                                     MemoryImportSession::Options options)
    : QWidget(parent), m_context(context), m_onImported(std::move(onImported)),
      m_onOverlay(std::move(onMemoryImportOverlay))
{
    setObjectName(QStringLiteral("memoryImportPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Without an auth service m_uploads stays null; the page still opens, and the upload below
    // answers with an empty string.
    if (const std::shared_ptr<AuthService> auth = context.providers().read(authServiceProvider))
        m_uploads = WindowUploadServices::ensure(context).createUploadService(*auth);
    m_repository = context.providers().read(settingsExtrasRepositoryProvider);
    // The coroutine captures this raw pointer and not the panel, so m_uploads must not be replaced
    // while the session may still start an upload.
    UploadService *uploads = m_uploads.get();
    MemoryImportSession::Upload upload = [uploads](QString contentType, QString fileName, QString path) -> QCoro::Task<QString> {
        if (!uploads)
            co_return QString();
        UploadOptions where;
        where.ossPrefix = upload_names::kMemoryPrefix;
        QCoro::Task<std::optional<PresignResult>> sending =
            uploads->uploadFile(std::move(contentType), std::move(fileName), std::move(path), std::move(where));
        const std::optional<PresignResult> sent = co_await std::move(sending);
        // Turns the optional result into a plain string: a failed upload gives an empty address,
        // the same answer as having no upload service.
        co_return sent ? sent->storageUrl() : QString();
    };
    // Without the window's client (never in the app) every job fails at once.
    if (!m_repository)
        m_repository = std::make_shared<SettingsExtrasRepository>(context.http());
    // The repository is dereferenced here, so the fallback above has to run first; it guarantees
    // the pointer is not null.
    m_session = std::make_unique<MemoryImportSession>(*m_repository, std::move(upload), options);
    // One tick is one second. 75 ticks give 75 / 60 = 1 and 75 % 60 = 15, shown as "01:15". There
    // is no hour part: 3600 ticks read "60:00". The count goes on without a sheet; only the label
    // is skipped.
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        ++m_elapsedSeconds;
        if (m_sheet)
            m_sheet->setElapsedLabel(QStringLiteral("%1:%2")
                                         .arg(m_elapsedSeconds / 60, 2, 10, QLatin1Char('0'))
                                         .arg(m_elapsedSeconds % 60, 2, 10, QLatin1Char('0')));
    });
    // When the window's texts change, the body, the voice sheet and the standing dialog are all
    // refreshed, since their strings were read when they were built.
    followWindowTexts(this, [this] {
        render();
        syncSheet();
        publishOverlay(true);
    });
    render();
}

MemoryImportPanel::~MemoryImportPanel()
{
    // The job is abandoned first, while the session, the repository and the upload service are all
    // still alive.
    m_session->abandon();
    m_tick.stop();
    // The take stops the microphone as it goes.
    m_take.reset();
    m_sheet = nullptr;
    // Nothing of this page stays over the settings.
    if (m_overlay)
        handOverlay(nullptr);
}

// Leaves out filters that count nothing: 3 new, 0 duplicate and 1 sensitive give new and
// sensitive. An empty list makes buildPreview show its "nothing found" page.
QList<MemoryImportFilter> MemoryImportPanel::visibleFilters(const MemoryImportProcessResult &result)
{
    QList<MemoryImportFilter> shown;
    for (MemoryImportFilter filter : {MemoryImportFilter::added, MemoryImportFilter::duplicate, MemoryImportFilter::sensitive}) {
        if (result.countOf(filter) > 0)
            shown.append(filter);
    }
    return shown;
}

QStringList MemoryImportPanel::initialSelection(const MemoryImportProcessResult &result)
{
    QStringList ids;
    for (const MemoryImportPreviewItem &item : result.items) {
        // An id that occurs twice is taken once, so a single removal is enough to deselect it.
        // Sensitive items are not held back here: they start selected when the server marked them
        // so.
        if (item.selected && item.filter != MemoryImportFilter::duplicate && !ids.contains(item.id))
            ids.append(item.id);
    }
    return ids;
}

// Searches the chips of the current body only. The result is null on the source page and for a
// filter without items, so callers must check it.
VexoChip *MemoryImportPanel::filterChip(MemoryImportFilter filter) const
{
    for (const auto &[shown, chip] : m_chips) {
        if (shown == filter)
            return chip;
    }
    return nullptr;
}

// Hiding the old body takes it out of the layout at once, so the two never share the space.
// Deleting it later keeps its widgets valid for a caller that is still running inside one of them.
void MemoryImportPanel::replaceBody(QWidget *body)
{
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = body;
    layout()->addWidget(body);
    // Needed when the panel is already on screen, where a new child does not become visible at
    // once by itself.
    body->show();
}

// Nothing is patched in place, so state such as m_result, m_filter and m_selected must be set
// before this call to show up.
void MemoryImportPanel::render()
{
    // The old body's rows go with it; the builder fills these afresh.
    m_rows.clear();
    m_chips.clear();
    // Stays null on the source page and on an empty preview; only a preview with items sets it
    // again.
    m_confirm = nullptr;
    replaceBody(m_result ? buildPreview() : buildSources());
}

// Builds the start page: the source tiles and a footnote in a scroll area.
QWidget *MemoryImportPanel::buildSources()
{
    const S s = windowTexts(this);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("memoryImportSources"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *outer = new QWidget;
    auto *row = new QHBoxLayout(outer);
    followSettingsMemoryContentInsets(outer, width());
    auto *column = new QWidget(outer);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    row->addWidget(column);
    QPointer<MemoryImportPanel> self(this);
    auto *file = sourceTile(QStringLiteral("assets/icons/vexo/filetype-file.svg"), s.settingsMemoryImportFile(),
                            s.settingsMemoryImportFileDesc(),
                            [self] {
                                if (self)
                                    self->openFileReady();
                            },
                            column);
    file->setObjectName(QStringLiteral("memoryImportFileTile"));
    auto *paste = sourceTile(QStringLiteral("assets/icons/vexo/chat-bubble.svg"), s.settingsMemoryImportPaste(),
                             s.settingsMemoryImportPasteDesc(),
                             [self] {
                                 if (self)
                                     self->openPaste();
                             },
                             column);
    paste->setObjectName(QStringLiteral("memoryImportPasteTile"));
    auto *voice = sourceTile(QStringLiteral("assets/icons/vexo/mic.svg"), s.settingsMemoryImportVoice(),
                             s.settingsMemoryImportVoiceDesc(),
                             [self] {
                                 if (self)
                                     self->openVoice();
                             },
                             column);
    voice->setObjectName(QStringLiteral("memoryImportVoiceTile"));
    // This list sets the order on screen, not the order of creation above: file, voice, paste.
    for (ImportCard *tile : {file, voice, paste}) {
        // Read once while building. When busy() changes, the tiles follow only after another
        // render().
        tile->setEnabledFlag(!busy());
        layout->addWidget(tile);
    }
    layout->addWidget(importText(s.settingsMemoryImportFootnote(),
                                 {.variant = VexoTextVariant::caption, .tone = VexoTextTone::tertiary}, column));
    layout->addStretch(1);
    // The scroll area takes ownership of outer, which was created without a parent.
    scroll->setWidget(outer);
    makeScrollAreaSeeThrough(scroll);
    return scroll;
}

// Dereferences m_result without a check, so it may be called only while a result is present, as
// render() does.
QWidget *MemoryImportPanel::buildPreview()
{
    const S s = windowTexts(this);
    const MemoryImportProcessResult &result = *m_result;
    QPointer<MemoryImportPanel> self(this);
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("memoryImportPreview"));
    auto *outer = new QHBoxLayout(page);
    followSettingsMemoryContentInsets(page, width());
    auto *column = new QWidget(page);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    outer->addWidget(column);
    const QList<MemoryImportFilter> filters = visibleFilters(result);
    if (filters.isEmpty()) {
        // Stretches of 1 above and 2 below place the message in the upper part: of 300 spare
        // pixels, 100 go above and 200 below.
        layout->addStretch(1);
        layout->addWidget(importText(s.settingsMemoryImportEmptyPreview(), {.tone = VexoTextTone::secondary,
                                                                            .textAlign = Qt::AlignCenter},
                                     column));
        auto *more = new VexoButton(s.settingsMemoryImportContinueAdd(),
                                    [self] {
                                        if (self)
                                            self->backToSources();
                                    },
                                    {.variant = VexoButtonVariant::primary, .size = VexoControlSize::sm}, column);
        more->setObjectName(QStringLiteral("memoryImportContinue"));
        layout->addWidget(more, 0, Qt::AlignHCenter);
        layout->addStretch(2);
        return page;
    }
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    for (MemoryImportFilter filter : filters) {
        auto *chip = new VexoChip(chipLabel(s, filter, result.countOf(filter)),
                                  [self, filter] {
                                      if (self)
                                          self->chooseFilter(filter);
                                  },
                                  {.selected = filter == m_filter}, column);
        // Recorded so that filterChip() can find it; the chip itself is owned by the column.
        m_chips.append({filter, chip});
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    layout->addLayout(chips);

    auto *scroll = new QScrollArea(column);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *card = new SettingsPanelSection;
    QList<MemoryImportPreviewItem> shown;
    for (const MemoryImportPreviewItem &item : result.items) {
        if (item.filter == m_filter)
            shown.append(item);
    }
    // Happens when the chosen filter has no items but another has, for example "new" is chosen and
    // everything recognised is a duplicate. The chips stay, so the user can switch.
    if (shown.isEmpty()) {
        card->addRow(importText(s.settingsMemoryImportEmptyFilter(), {.tone = VexoTextTone::secondary,
                                                                      .textAlign = Qt::AlignCenter},
                                card));
    }
    for (qsizetype i = 0; i < shown.size(); ++i) {
        // The id is copied for the callback, because shown is gone once this method returns.
        const QString id = shown.at(i).id;
        auto *row = new ImportPreviewRow(shown.at(i), m_selected.contains(id), s,
                                         [self, id] {
                                             if (self)
                                                 self->toggle(id);
                                         },
                                         card);
        row->setObjectName(QStringLiteral("memoryImportRow"));
        m_rows.append(row);
        // The flag is true for every row but the last: three rows pass true, true, false.
        card->addRow(row, i + 1 < shown.size());
    }
    // The scroll area stretches its widget to the full height. The holder takes that stretch, so a
    // short card keeps its own height at the top.
    auto *holder = new QWidget;
    auto *holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->addWidget(card);
    holderLayout->addStretch(1);
    scroll->setWidget(holder);
    makeScrollAreaSeeThrough(scroll);
    // The list takes all spare height, which keeps the confirm button below it in view however
    // long the list is.
    layout->addWidget(scroll, 1);

    // Counts over all items, not just those under the current filter, because selections under
    // other chips stay in m_selected. With one new and one sensitive item selected, the button
    // says 2 under either chip.
    qsizetype selectedCount = 0;
    for (const MemoryImportPreviewItem &item : result.items)
        selectedCount += m_selected.contains(item.id);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *confirmButton = new VexoButton(s.settingsMemoryImportConfirmCta(int(selectedCount)),
                                         [self] {
                                             if (self)
                                                 self->confirm();
                                         },
                                         {.variant = VexoButtonVariant::primary, .size = VexoControlSize::sm,
                                          .loading = busy()},
                                         column);
    confirmButton->setObjectName(QStringLiteral("memoryImportConfirm"));
    // A plain pointer into the current body; render() clears it before that body is replaced.
    m_confirm = confirmButton;
    actions->addWidget(confirmButton);
    layout->addLayout(actions);
    return page;
}

} // namespace vexo
