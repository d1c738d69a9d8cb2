#include "pages/settings/memory_import_panel.h"

#include "app/app_context.h"
#include "pages/settings/settings_panel_frame.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "services/auth/auth_service.h"
#include "services/settings/memory_item_fields.h"
#include "services/media/audio_recorder_service.h"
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
#include "widgets/base/vexo_toast.h"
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
        setDrawOpacity(pressed() ? 0.68 : 1.0);
        update();
    }
    void paintEvent(QPaintEvent *event) override
    {
        VexoPressable::paintEvent(event);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VexoColors &colors = vexo(this);
        p.setPen(QPen(colors.borderSubtle.toQColor(), 1));
        p.setBrush(colors.backgroundElevated.toQColor());
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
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
        if (!m_duplicate)
            setDrawOpacity(pressed() ? 0.68 : 1.0);
        update();
    }

private:
    bool m_duplicate;
};

QString chipLabel(const S &s, MemoryImportFilter filter, qint64 count)
{
    switch (filter) {
    case MemoryImportFilter::added: return s.settingsMemoryImportFilterNew(int(count));
    case MemoryImportFilter::duplicate: return s.settingsMemoryImportFilterDuplicate(int(count));
    case MemoryImportFilter::sensitive: return s.settingsMemoryImportFilterSensitive(int(count));
    }
    return {};
}

} // namespace

MemoryImportPanel::MemoryImportPanel(AppContext &context, std::function<void()> onImported, QWidget *parent,
                                     MemoryImportSession::Options options)
    : QWidget(parent), m_context(context), m_onImported(std::move(onImported))
{
    setObjectName(QStringLiteral("memoryImportPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (const std::shared_ptr<AuthService> auth = context.providers().read(authServiceProvider))
        m_uploads = WindowUploadServices::ensure(context).createUploadService(*auth);
    m_repository = context.providers().read(settingsExtrasRepositoryProvider);
    UploadService *uploads = m_uploads.get();
    MemoryImportSession::Upload upload = [uploads](QString contentType, QString fileName, QString path) -> QCoro::Task<QString> {
        if (!uploads)
            co_return QString();
        UploadOptions where;
        where.ossPrefix = upload_names::kMemoryPrefix;
        QCoro::Task<std::optional<PresignResult>> sending =
            uploads->uploadFile(std::move(contentType), std::move(fileName), std::move(path), std::move(where));
        const std::optional<PresignResult> sent = co_await std::move(sending);
        co_return sent ? sent->storageUrl() : QString();
    };
    // Without the window's client (never in the app) every job fails at once.
    if (!m_repository)
        m_repository = std::make_shared<SettingsExtrasRepository>(context.http());
    m_session = std::make_unique<MemoryImportSession>(*m_repository, std::move(upload), options);
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        ++m_elapsedSeconds;
        if (m_sheet)
            m_sheet->setElapsedLabel(QStringLiteral("%1:%2")
                                         .arg(m_elapsedSeconds / 60, 2, 10, QLatin1Char('0'))
                                         .arg(m_elapsedSeconds % 60, 2, 10, QLatin1Char('0')));
    });
    followWindowTexts(this, [this] {
        render();
        syncSheet();
    });
    render();
}

MemoryImportPanel::~MemoryImportPanel()
{
    m_session->abandon();
    m_tick.stop();
    // The take stops the microphone as it goes.
    m_take.reset();
    if (m_sheet)
        delete m_sheet.data();
    closeDialog();
}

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
        if (item.selected && item.filter != MemoryImportFilter::duplicate && !ids.contains(item.id))
            ids.append(item.id);
    }
    return ids;
}

VexoChip *MemoryImportPanel::filterChip(MemoryImportFilter filter) const
{
    for (const auto &[shown, chip] : m_chips) {
        if (shown == filter)
            return chip;
    }
    return nullptr;
}

void MemoryImportPanel::tip(const QString &value)
{
    showVexoToast(window(), value, {.duration = std::chrono::milliseconds(2400)});
}

void MemoryImportPanel::replaceBody(QWidget *body)
{
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = body;
    layout()->addWidget(body);
    body->show();
}

void MemoryImportPanel::render()
{
    // The old body's rows go with it; the builder fills these afresh.
    m_rows.clear();
    m_chips.clear();
    m_confirm = nullptr;
    replaceBody(m_result ? buildPreview() : buildSources());
}

QWidget *MemoryImportPanel::buildSources()
{
    const S s = windowTexts(this);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("memoryImportSources"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *outer = new QWidget;
    auto *row = new QHBoxLayout(outer);
    row->setContentsMargins(24, 20, 24, 24);
    auto *column = new QWidget(outer);
    column->setMaximumWidth(760);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    row->addStretch(1);
    row->addWidget(column, 100);
    row->addStretch(1);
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
    for (ImportCard *tile : {file, voice, paste}) {
        tile->setEnabledFlag(!busy());
        layout->addWidget(tile);
    }
    layout->addWidget(importText(s.settingsMemoryImportFootnote(),
                                 {.variant = VexoTextVariant::caption, .tone = VexoTextTone::tertiary}, column));
    layout->addStretch(1);
    scroll->setWidget(outer);
    makeScrollAreaSeeThrough(scroll);
    return scroll;
}

QWidget *MemoryImportPanel::buildPreview()
{
    const S s = windowTexts(this);
    const MemoryImportProcessResult &result = *m_result;
    QPointer<MemoryImportPanel> self(this);
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("memoryImportPreview"));
    auto *outer = new QHBoxLayout(page);
    outer->setContentsMargins(24, 20, 24, 24);
    auto *column = new QWidget(page);
    column->setMaximumWidth(760);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    outer->addStretch(1);
    outer->addWidget(column, 100);
    outer->addStretch(1);
    const QList<MemoryImportFilter> filters = visibleFilters(result);
    if (filters.isEmpty()) {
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
        m_chips.append({filter, chip});
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    layout->addLayout(chips);

    auto *scroll = new QScrollArea(column);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *card = new SettingsSection;
    QList<MemoryImportPreviewItem> shown;
    for (const MemoryImportPreviewItem &item : result.items) {
        if (item.filter == m_filter)
            shown.append(item);
    }
    if (shown.isEmpty()) {
        card->addRow(importText(s.settingsMemoryImportEmptyFilter(), {.tone = VexoTextTone::secondary,
                                                                      .textAlign = Qt::AlignCenter},
                                card));
    }
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QString id = shown.at(i).id;
        auto *row = new ImportPreviewRow(shown.at(i), m_selected.contains(id), s,
                                         [self, id] {
                                             if (self)
                                                 self->toggle(id);
                                         },
                                         card);
        row->setObjectName(QStringLiteral("memoryImportRow"));
        m_rows.append(row);
        card->addRow(row, i + 1 < shown.size());
    }
    auto *holder = new QWidget;
    auto *holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->addWidget(card);
    holderLayout->addStretch(1);
    scroll->setWidget(holder);
    makeScrollAreaSeeThrough(scroll);
    layout->addWidget(scroll, 1);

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
    m_confirm = confirmButton;
    actions->addWidget(confirmButton);
    layout->addLayout(actions);
    return page;
}

void MemoryImportPanel::closeDialog()
{
    if (m_dialog && !m_dialog->isClosed())
        m_dialog->close();
    m_dialog = nullptr;
}

void MemoryImportPanel::openPaste()
{
    if (busy())
        return;
    QWidget *window = VexoOverlayRoot::of(this);
    if (!window)
        return;
    closeDialog();
    const S s = windowTexts(this);
    QPointer<MemoryImportPanel> self(this);
    auto *area = new VexoTextArea({.label = s.settingsMemoryImportPasteLabel(),
                                   .hintText = s.settingsMemoryImportPasteHint(), .rows = 8, .expands = true});
    area->setObjectName(QStringLiteral("memoryImportPasteField"));
    area->setText(m_pasteText);
    QPointer<VexoTextArea> typed(area);
    auto *route = new VexoDialogRoute(window, true, [self, typed](std::optional<QVariant>) {
        // The text stays for the next opening, however the dialog closed.
        if (self && typed)
            self->m_pasteText = typed->text();
    }); // owned by window
    m_dialog = route;
    auto *panel = new VexoDesktopDialogPanel(
        {.title = s.settingsMemoryImportPasteTitle(),
         .onClose = route->closer(),
         .closeLabel = s.settingsMemoryImportPasteClose(),
         .body = area,
         .primaryAction = VexoDesktopDialogAction{.label = s.settingsMemoryImportRecognize(),
                                                  .onPressed =
                                                      [self, typed] {
                                                          if (self && typed)
                                                              self->recognizePaste(typed->text());
                                                      },
                                                  .buttonKey = QStringLiteral("memoryImportRecognize")},
         .width = VexoDesktopDialogWidth::standard},
        route);
    panel->setObjectName(QStringLiteral("memoryImportPasteDialog"));
    panel->setMinimumHeight(std::min(480, int(window->height() * 0.9)));
    route->setPanel(panel); // owned by route
}

void MemoryImportPanel::recognizePaste(QString value)
{
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty() || m_confirming)
        return;
    m_pasteText = value;
    closeDialog();
    const S s = windowTexts(this);
    m_busy = true;
    QCoro::Task<MemoryImportSession::Answer> job = m_session->processText(trimmed);
    showProgress(s.settingsMemoryImportPasteProcessingTitle(), s.settingsMemoryImportPasteProcessingMessage());
    [](QPointer<MemoryImportPanel> self, QCoro::Task<MemoryImportSession::Answer> job) -> QCoro::Task<> {
        MemoryImportSession::Answer answer = co_await std::move(job);
        if (self)
            self->finish(std::move(answer));
    }(QPointer<MemoryImportPanel>(this), std::move(job));
}

void MemoryImportPanel::openFileReady()
{
    if (busy())
        return;
    QWidget *window = VexoOverlayRoot::of(this);
    if (!window)
        return;
    closeDialog();
    const S s = windowTexts(this);
    QPointer<MemoryImportPanel> self(this);
    auto *route = new VexoDialogRoute(window, true, {}); // owned by window
    m_dialog = route;
    auto *icon = new VexoIcon(QStringLiteral("assets/icons/vexo/filetype-file.svg"));
    icon->setFixedSize(20, 20);
    auto *panel = new VexoDesktopDialogPanel(
        {.title = s.settingsMemoryImportFileReadyTitle(),
         .message = s.settingsMemoryImportFileDesc(),
         .onClose = route->closer(),
         .closeLabel = s.settingsMemoryImportProcessClose(),
         .icon = icon,
         .primaryAction =
             VexoDesktopDialogAction{.label = s.settingsMemoryImportFileSelect(),
                                     .onPressed =
                                         [self] {
                                             if (!self)
                                                 return;
                                             DesktopFilePicker::pickFiles(
                                                 self->window(), self->m_context.sharedPrefs(),
                                                 {.allowedExtensions = QStringList{"md", "markdown", "pdf", "txt"},
                                                  .type = DesktopFileType::custom},
                                                 [self](std::optional<QList<DesktopPickedFile>> files) {
                                                     // A cancelled pick keeps the dialog open.
                                                     if (!self || !files || files->isEmpty() || files->front().path.isEmpty())
                                                         return;
                                                     self->importFile(files->front().path, files->front().name);
                                                 });
                                         },
                                     .buttonKey = QStringLiteral("memoryImportFileSelect")},
         .secondaryAction = VexoDesktopDialogAction{.label = s.settingsMemoryImportFileLater(),
                                                    .onPressed = route->closer(),
                                                    .variant = VexoButtonVariant::secondary},
         .width = VexoDesktopDialogWidth::compact},
        route);
    panel->setObjectName(QStringLiteral("memoryImportFileDialog"));
    route->setPanel(panel); // owned by route
}

void MemoryImportPanel::importFile(QString path, QString name)
{
    if (m_confirming)
        return;
    closeDialog();
    const S s = windowTexts(this);
    m_busy = true;
    QCoro::Task<MemoryImportSession::Answer> job = m_session->processFile(std::move(path), std::move(name));
    showProgress(s.settingsMemoryImportFileUploadingTitle(), s.settingsMemoryImportFileUploadingMessage());
    [](QPointer<MemoryImportPanel> self, QCoro::Task<MemoryImportSession::Answer> job) -> QCoro::Task<> {
        MemoryImportSession::Answer answer = co_await std::move(job);
        if (self)
            self->finish(std::move(answer));
    }(QPointer<MemoryImportPanel>(this), std::move(job));
}

void MemoryImportPanel::showProgress(const QString &title, const QString &message)
{
    QWidget *window = VexoOverlayRoot::of(this);
    if (!window)
        return;
    const S s = windowTexts(this);
    QPointer<MemoryImportPanel> self(this);
    const int generation = m_session->generation();
    auto *route = new VexoDialogRoute(window, false, [self, generation](std::optional<QVariant>) {
        // Closed by the user while its job still runs: the job is left.
        if (self && self->m_session->generation() == generation && self->m_busy)
            self->dismissProgress();
    }); // owned by window
    m_dialog = route;
    auto *panel = new VexoDesktopDialogPanel({.title = title,
                                              .message = message,
                                              .onClose = route->closer(),
                                              .closeLabel = s.settingsMemoryImportProcessClose(),
                                              .icon = new VexoSpinner,
                                              .width = VexoDesktopDialogWidth::compact},
                                             route);
    panel->setObjectName(QStringLiteral("memoryImportProgress"));
    route->setPanel(panel); // owned by route
}

void MemoryImportPanel::dismissProgress()
{
    m_session->abandon();
    m_busy = false;
    closeDialog();
    render();
}

void MemoryImportPanel::finish(MemoryImportSession::Answer answer)
{
    if (answer.outcome == MemoryImportSession::Outcome::abandoned)
        return;
    m_busy = false;
    closeDialog();
    const S s = windowTexts(this);
    switch (answer.outcome) {
    case MemoryImportSession::Outcome::done:
        applyPreview(std::move(*answer.result));
        if (m_result && m_result->items.isEmpty())
            tip(s.settingsMemoryImportEmptyPreview());
        return;
    case MemoryImportSession::Outcome::fileTooLarge:
        tip(s.settingsMemoryImportFileTooLarge(int(m_session->options().maxFileBytes / (1024 * 1024))));
        break;
    case MemoryImportSession::Outcome::timedOut:
        tip(s.settingsMemoryImportTimedOut());
        break;
    default:
        tip(s.settingsMemoryImportFailedToast());
        break;
    }
    render();
}

void MemoryImportPanel::applyPreview(MemoryImportProcessResult result)
{
    const QList<MemoryImportFilter> filters = visibleFilters(result);
    m_filter = filters.isEmpty() ? MemoryImportFilter::added : filters.front();
    m_selected = initialSelection(result);
    m_result = std::move(result);
    render();
}

void MemoryImportPanel::chooseFilter(MemoryImportFilter filter)
{
    m_filter = filter;
    render();
}

void MemoryImportPanel::toggle(const QString &id)
{
    if (!m_result || busy())
        return;
    const auto item = std::find_if(m_result->items.cbegin(), m_result->items.cend(),
                                   [&id](const MemoryImportPreviewItem &i) { return i.id == id; });
    if (item == m_result->items.cend() || item->filter == MemoryImportFilter::duplicate)
        return;
    if (!m_selected.removeOne(id))
        m_selected.append(id);
    render();
}

void MemoryImportPanel::backToSources()
{
    if (busy())
        return;
    m_result.reset();
    m_selected.clear();
    m_filter = MemoryImportFilter::added;
    render();
}

void MemoryImportPanel::confirm()
{
    if (!m_result || busy() || m_selected.isEmpty())
        return;
    m_confirming = true;
    render();
    QCoro::Task<std::optional<MemoryImportConfirmResult>> confirming = m_session->confirm(m_selected, m_result->sessionId);
    [](QPointer<MemoryImportPanel> self, QCoro::Task<std::optional<MemoryImportConfirmResult>> confirming) -> QCoro::Task<> {
        const std::optional<MemoryImportConfirmResult> done = co_await std::move(confirming);
        if (!self)
            co_return;
        self->m_confirming = false;
        const S s = windowTexts(self);
        if (!done) {
            self->render();
            self->tip(s.settingsMemoryImportFailedToast());
            co_return;
        }
        self->tip(s.settingsMemoryImportImportedToast());
        // The memory page replaces this panel here.
        if (self->m_onImported)
            self->m_onImported();
    }(QPointer<MemoryImportPanel>(this), std::move(confirming));
}

void MemoryImportPanel::setVoiceState(VexoVoiceRecordingState state, std::optional<VexoVoiceRecordingErrorReason> error)
{
    m_voiceState = state;
    m_voiceError = error;
    syncSheet();
}

void MemoryImportPanel::syncSheet()
{
    if (!m_sheet)
        return;
    const S s = windowTexts(this);
    QPointer<MemoryImportPanel> self(this);
    const auto call = [self](void (MemoryImportPanel::*step)()) {
        return [self, step] {
            if (self)
                (self.data()->*step)();
        };
    };
    VexoVoiceRecordingSheet::Options options;
    options.state = m_voiceState;
    options.errorReason = m_voiceError;
    options.onDismiss = call(&MemoryImportPanel::closeVoice);
    options.onStart = call(&MemoryImportPanel::startVoice);
    options.onStop = call(&MemoryImportPanel::stopVoiceAndProcess);
    options.onRerecord = call(&MemoryImportPanel::startVoice);
    options.onReorganize = call(&MemoryImportPanel::uploadVoiceAndProcess);
    options.readyDescription = s.settingsMemoryImportVoicePrompt();
    options.elapsedLabel = QStringLiteral("%1:%2")
                               .arg(m_elapsedSeconds / 60, 2, 10, QLatin1Char('0'))
                               .arg(m_elapsedSeconds % 60, 2, 10, QLatin1Char('0'));
    m_sheet->setOptions(std::move(options));
}

void MemoryImportPanel::openVoice()
{
    if (busy() || m_sheet)
        return;
    QWidget *window = VexoOverlayRoot::of(this);
    if (!window)
        return;
    closeDialog();
    m_elapsedSeconds = 0;
    m_voiceState = VexoVoiceRecordingState::ready;
    m_voiceError.reset();
    if (!m_take) {
        AudioRecorderService &recorder = AudioRecorderService::of(m_context);
        m_take = std::make_unique<MemoryVoiceTake>(recorder.shared_from_this());
    }
    m_sheet = new VexoVoiceRecordingSheet({}, window);
    m_sheet->setObjectName(QStringLiteral("memoryImportVoiceSheet"));
    syncSheet();
    m_sheet->show();
    m_sheet->raise();
}

void MemoryImportPanel::startVoice()
{
    if (!m_take || !m_sheet || m_take->isCapturing())
        return;
    m_tick.stop();
    m_elapsedSeconds = 0;
    QPointer<MemoryImportPanel> self(this);
    QCoro::Task<bool> starting = m_take->start([self] {
        // Five minutes is all a take holds: it is sent as it stands.
        if (self && self->m_voiceState == VexoVoiceRecordingState::recording)
            self->stopVoiceAndProcess();
    });
    [](QPointer<MemoryImportPanel> self, QCoro::Task<bool> starting) -> QCoro::Task<> {
        const bool started = co_await std::move(starting);
        if (!self || !self->m_sheet)
            co_return;
        if (!started) {
            self->setVoiceState(VexoVoiceRecordingState::captureError, VexoVoiceRecordingErrorReason::interrupted);
            co_return;
        }
        self->setVoiceState(VexoVoiceRecordingState::recording);
        self->m_tick.start();
    }(self, std::move(starting));
}

void MemoryImportPanel::stopVoiceAndProcess()
{
    m_tick.stop();
    if (!m_take)
        return;
    QCoro::Task<> stopping = m_take->stop();
    [](QPointer<MemoryImportPanel> self, QCoro::Task<> stopping) -> QCoro::Task<> {
        co_await std::move(stopping);
        if (!self || !self->m_sheet)
            co_return;
        if (self->m_elapsedSeconds < 3) {
            self->setVoiceState(VexoVoiceRecordingState::captureError, VexoVoiceRecordingErrorReason::noSpeech);
            co_return;
        }
        self->setVoiceState(VexoVoiceRecordingState::processing);
        self->uploadVoiceAndProcess();
    }(QPointer<MemoryImportPanel>(this), std::move(stopping));
}

void MemoryImportPanel::uploadVoiceAndProcess()
{
    if (!m_take || !m_sheet)
        return;
    if (m_voiceState != VexoVoiceRecordingState::processing)
        setVoiceState(VexoVoiceRecordingState::processing);
    QCoro::Task<MemoryImportSession::Answer> job = m_session->processVoice(m_take->pcm());
    [](QPointer<MemoryImportPanel> self, QCoro::Task<MemoryImportSession::Answer> job) -> QCoro::Task<> {
        MemoryImportSession::Answer answer = co_await std::move(job);
        if (!self || answer.outcome == MemoryImportSession::Outcome::abandoned || !self->m_sheet)
            co_return;
        if (answer.outcome != MemoryImportSession::Outcome::done) {
            // The take stays for "organise again".
            self->setVoiceState(VexoVoiceRecordingState::processingError, VexoVoiceRecordingErrorReason::network);
            co_return;
        }
        self->closeVoice();
        self->applyPreview(std::move(*answer.result));
        if (self->m_result && self->m_result->items.isEmpty())
            self->tip(windowTexts(self).settingsMemoryImportEmptyPreview());
    }(QPointer<MemoryImportPanel>(this), std::move(job));
}

void MemoryImportPanel::closeVoice()
{
    m_session->abandon();
    m_tick.stop();
    if (m_take && m_take->isCapturing()) {
        QCoro::Task<> stopping = m_take->stop();
        Q_UNUSED(stopping);
    }
    m_voiceState = VexoVoiceRecordingState::ready;
    m_voiceError.reset();
    if (m_sheet) {
        m_sheet->hide();
        m_sheet->deleteLater();
    }
    m_sheet = nullptr;
}

} // namespace vexo
