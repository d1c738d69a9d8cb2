/*
 * Runs the memory part of the settings page as one widget whose body is swapped for each sub-page.
 * A navigation method sets m_subpage and the state behind it, render() builds the body from that
 * state, and syncHeader() tells the host which title, back action and controls to show. Loads and
 * changes go to the settings extras repository as coroutines that outlast the call. When an answer
 * comes they check that the panel still lives, and the list and detail loads also that their page
 * still wants it, before storing it and rendering again.
 */
#include "pages/settings/user_memory_panel.h"

#include "app/app_context.h"
#include "pages/settings/memory_import_panel.h"
#include "pages/settings/settings_painted_rows.h"
#include "pages/settings/settings_panel_frame.h"
#include "pages/settings/settings_privacy_panel.h"
#include "pages/settings/settings_rows.h"
#include "providers/onboarding_providers.h"
#include "providers/provider_container.h"
#include "providers/settings_providers.h"
#include "services/settings/memory_item_fields.h"
#include "services/settings/settings_extras_repository.h"
#include "services/settings/settings_notifiers.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_empty_state.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_popover.h"
#include "widgets/base/vexo_see_through_scroll.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_text_area.h"
#include "widgets/base/vexo_text_field.h"
#include "widgets/base/window_texts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

namespace vexo {

namespace {

const QString kMemoryFilterIcon = QStringLiteral("assets/icons/vexo/filter.svg");
const QString kMemoryPlusIcon = QStringLiteral("assets/icons/vexo/plus.svg");
// About one frame at 60 Hz.
constexpr int kManageRevealMs = 16;

// Wraps whatever the options say, unlike memoryPageText in the pages file, which looks at maxLines
// first.
VexoText *memoryText(const QString &value, VexoText::Options options, QWidget *parent)
{
    auto *label = new VexoText(value, options, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Connections use the panel as their context object, so Qt cuts them when it is destroyed and
// their lambdas may use this without a guard. Work that outlives a call, such as a coroutine or a
// dialog answer, has no such tie and holds a QPointer instead.
UserMemoryPanel::UserMemoryPanel(AppContext &context, SettingsPanelHooks hooks, QWidget *parent)
    : QWidget(parent), m_context(context), m_hooks(std::move(hooks)),
      m_rowTexts(std::make_shared<SettingsRowTextShelf>())
{
    setObjectName(QStringLiteral("userMemoryPanel"));
    // Fires once for each openManage(); a render that comes earlier stops it.
    m_reveal.setSingleShot(true);
    m_reveal.setInterval(kManageRevealMs);
    connect(&m_reveal, &QTimer::timeout, this, [this] { render(); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (auto settings = m_context.providers().read(memorySettingsProvider))
        connect(settings.get(), &CachedStateHolder::changed, this, [this] {
            // On other pages the change needs no rebuild: buildHome() reads the settings afresh
            // when the user returns.
            if (m_subpage == Subpage::home)
                render();
        });
    // The guidance card of the manage page follows what the server says of the onboarding.
    if (auto onboarding = m_context.providers().read(profileOnboardingContextProvider))
        connect(onboarding.get(), &StateHolderBase::changed, this, [this] {
            if (m_subpage == Subpage::manage)
                render();
        });
    followWindowTexts(this, [this] {
        // The manage controls carry their labels from when they were made: made again in the new language.
        dropManageTrailing();
        render();
        syncHeader();
    });
    // Without a call to syncHeader(): the panel starts on home, which has no header of its own.
    render();
    QPointer<UserMemoryPanel> self(this);
    // Asked from the event loop, once the constructor has returned. Until the answer comes
    // m_hasMemories is empty and the home page has no delete-all row.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->refreshHasMemories();
        },
        Qt::QueuedConnection);
}

UserMemoryPanel::~UserMemoryPanel()
{
    // Whatever is still on its way lands nowhere.
    ++m_listGeneration;
    // The header row holds the manage controls while they are on show; they go with the panel.
    dropManageTrailing();
}

bool UserMemoryPanel::isExportEmail(const QString &text)
{
    // Spaces around the address do not count against it. submitExport() trims as well, because it
    // also sends the trimmed form.
    return isSettingsEmail(text.trimmed());
}

// The new body has to be fully built before this call, and the old one may still be running the
// handler that led here. That is why the old one is hidden now but destroyed only from the event
// loop.
void UserMemoryPanel::replaceBody(QWidget *body)
{
    if (m_body) {
        // A tap inside the old body may be what brought this change.
        m_body->hide();
        // A hidden widget takes no room in a Qt layout, so the old body does not share the height
        // with the new one while it waits to be destroyed.
        m_body->deleteLater();
    }
    m_body = body;
    layout()->addWidget(body);
    body->show();
}

// Returns the scroll area to use as the body and sets *content to the widget that takes the page's
// rows. The page builders cast content->layout() to QVBoxLayout without a check, so the inner
// layout must stay of that type.
QWidget *UserMemoryPanel::column(QWidget *parent, QWidget **content)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content follow the width of the viewport, so wrapped texts break at the panel's
    // edge rather than at their own preferred width.
    scroll->setWidgetResizable(true);
    auto *outer = new QWidget;
    auto *row = new QHBoxLayout(outer);
    followSettingsMemoryContentInsets(outer, width());
    auto *inner = new QWidget(outer);
    auto *innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(0, 0, 0, 0);
    innerLayout->setSpacing(16);
    row->addWidget(inner);
    // The scroll area takes ownership of outer, which was made without a parent, and inner goes
    // with it.
    scroll->setWidget(outer);
    makeScrollAreaSeeThrough(scroll);
    m_columns.append(inner);
    *content = inner;
    return scroll;
}

void UserMemoryPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
}

void UserMemoryPanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The filter menu is kept across visits, so a change between left-to-right and right-to-left
    // has to move it here. It is null until the manage header was first made and after
    // dropManageTrailing().
    if (event->type() == QEvent::LayoutDirectionChange && m_filterMenu)
        m_filterMenu->setPlacement(vexoBelowAtEnd(layoutDirection()));
}

// Builds the page for m_subpage from the stored state and swaps it in. The steps before the switch
// matter: what is still needed of the old body is saved first, then every bare pointer into it is
// cleared, since that body is about to be destroyed.
void UserMemoryPanel::render()
{
    // A page put off until its answer comes on show now, its header with it.
    const bool revealing = std::exchange(m_revealPending, false);
    // Whatever brought this render, the delayed one is no longer needed; left running, the timer
    // would build the same page a second time.
    m_reveal.stop();
    // The import page keeps its own progress, so a render while it is on show, for instance after
    // a language change, must not replace it. It is built only when the body is something else.
    if (m_subpage == Subpage::importMemory && qobject_cast<MemoryImportPanel *>(m_body.data()))
        return;
    // What the old body pointed at goes with it; the builders below fill these afresh.
    if (m_exportField)
        m_exportText = m_exportField->text();
    // Has to come before the builders: the old list puts its shaped texts on the shelf now, and a
    // new list takes them in its constructor. Waiting for the old list's destructor would be too
    // late, as that runs from the event loop.
    retireMemoryList(std::exchange(m_list, nullptr));
    m_columns.clear();
    m_deleteAllRow = nullptr;
    m_exportField = nullptr;
    m_import = nullptr;
    switch (m_subpage) {
    case Subpage::home: replaceBody(buildHome()); break;
    case Subpage::manage: replaceBody(buildManage()); break;
    case Subpage::detail: replaceBody(buildDetail()); break;
    case Subpage::exportForm: replaceBody(buildExport()); break;
    case Subpage::exportDone: replaceBody(buildExportDone()); break;
    case Subpage::importMemory: {
        QPointer<UserMemoryPanel> self(this);
        // When the import page calls back, the manage list is loaded anew and the home page's
        // knowledge of whether there are memories is asked again, since an import can change both.
        auto *panel = new MemoryImportPanel(m_context, [self] {
            if (!self)
                return;
            self->openManage();
            self->refreshHasMemories();
        }, m_hooks.onMemoryImportOverlay, this);
        replaceBody(panel);
        m_import = panel;
        break;
    }
    }
    // openManage() leaves the header alone, so that the old title stays with the old page; here
    // both change together.
    if (revealing)
        syncHeader();
}

// Every navigation ends here, either directly or, for openManage(), through render(). Home passes
// nullopt, which leaves the host without a sub-page header; the others pass a title and the way
// back.
void UserMemoryPanel::syncHeader()
{
    if (!m_hooks.onHeaderChanged)
        return;
    const S s = windowTexts(this);
    QPointer<UserMemoryPanel> self(this);
    // Turns a navigation method into a back action that does nothing once the panel is gone. The
    // host keeps these actions, so they cannot rely on this. QPointer has no ->* operator, hence
    // data().
    const auto to = [self](void (UserMemoryPanel::*go)()) {
        return [self, go] {
            if (self)
                (self.data()->*go)();
        };
    };
    switch (m_subpage) {
    case Subpage::home: m_hooks.onHeaderChanged(std::nullopt); return;
    case Subpage::manage:
        // One filter menu and add button for every visit; only what they show follows the filter.
        if (!m_trailing)
            m_trailing = manageTrailing();
        syncManageTrailing();
        m_hooks.onHeaderChanged(SettingsSubpageHeader{s.settingsMemoryTitle(), to(&UserMemoryPanel::goHome), m_trailing});
        return;
    case Subpage::detail:
        // Back goes through openManage(), which loads the list again but leaves m_dimension alone,
        // so the user returns to the same filter.
        m_hooks.onHeaderChanged(SettingsSubpageHeader{s.settingsMemoryDetailTitle(), to(&UserMemoryPanel::openManage), {}});
        return;
    case Subpage::exportForm:
    case Subpage::exportDone:
        m_hooks.onHeaderChanged(SettingsSubpageHeader{s.settingsMemoryExport(), to(&UserMemoryPanel::goHome), {}});
        return;
    case Subpage::importMemory:
        m_hooks.onHeaderChanged(SettingsSubpageHeader{s.settingsMemoryImportTitle(), to(&UserMemoryPanel::openManage), {}});
        return;
    }
}

// Builds the filter menu and the add button and sets m_filterButton and m_filterMenu on the way.
// It gives the menu no actions; syncManageTrailing() must follow to fill them in.
QWidget *UserMemoryPanel::manageTrailing()
{
    const S s = windowTexts(this);
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("memoryManageTrailing"));
    // Kept out of sight while it is a child of the panel, outside any layout; it is meant for the
    // header row.
    row->hide();
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // The tap handler is empty because the button only serves as the trigger of the popover it is
    // handed to below.
    m_filterButton = new VexoIconButton(kMemoryFilterIcon, s.settingsMemoryFilterOpenA11y(), [] {},
                                        {.selected = !m_dimension.isEmpty(), .size = VexoControlSize::xs});
    m_filterButton->setObjectName(QStringLiteral("memoryFilterButton"));
    m_filterMenu = new VexoPopover(m_filterButton,
                                   {.actions = {}, .placement = VexoPopoverPlacement::bottomEnd, .minWidth = 156,
                                    .semanticLabel = s.settingsMemoryFilterOpenA11y()},
                                   row);
    m_filterMenu->setObjectName(QStringLiteral("memoryFilterMenu"));
    layout->addWidget(m_filterMenu);
    QPointer<UserMemoryPanel> self(this);
    auto *add = new VexoIconButton(kMemoryPlusIcon, s.settingsMemoryAddA11y(),
                                   [self] {
                                       if (self)
                                           self->openImport();
                                   },
                                   {.size = VexoControlSize::xs}, row);
    add->setObjectName(QStringLiteral("memoryAddButton"));
    layout->addWidget(add);
    return row;
}

void UserMemoryPanel::dropManageTrailing()
{
    // Deleted at once, not later, so that syncHeader() finds m_trailing null and makes new
    // controls. The QPointer clears itself and deleting null does nothing, but the two bare
    // pointers below would dangle if not reset.
    delete m_trailing.data();
    m_filterButton = nullptr;
    m_filterMenu = nullptr;
}

// Needs the controls to exist, as it uses both pointers unchecked; syncHeader() makes them first
// when they are missing.
void UserMemoryPanel::syncManageTrailing()
{
    const S s = windowTexts(this);
    // The options are replaced as a whole, so the size is given again along with the selected
    // state. The button shows as selected as soon as a filter is set.
    m_filterButton->setOptions({.selected = !m_dimension.isEmpty(), .size = VexoControlSize::xs});
    // Aligned to the trigger's end in the text's direction.
    m_filterMenu->setPlacement(vexoBelowAtEnd(layoutDirection()));
    QList<VexoPopoverAction> actions;
    QPointer<UserMemoryPanel> self(this);
    for (const QString &key : memoryDimensionKeys()) {
        actions.append({.label = memoryDimensionLabel(s, key),
                        .selected = key == m_dimension,
                        .onTap = [self, key] {
                            if (self)
                                self->chooseDimension(key);
                        }});
    }
    m_filterMenu->setActions(std::move(actions));
}

// Forgets the open memory and the filter, so the next visit to the manage page starts unfiltered.
// Raising the generation drops a list load that is still running.
void UserMemoryPanel::goHome()
{
    ++m_listGeneration;
    m_subpage = Subpage::home;
    m_detail.reset();
    m_detailId.clear();
    m_dimension.clear();
    render();
    syncHeader();
}

// Switches the state to the manage page but leaves the old body on show until the list arrives or
// m_reveal fires, whichever is first. With an answer after 5 ms the list is drawn directly; with
// one after 200 ms the loading page comes at about 16 ms and the list replaces it later.
void UserMemoryPanel::openManage()
{
    m_subpage = Subpage::manage;
    m_memories.reset();
    m_loadingMemories = true;
    m_detail.reset();
    m_detailId.clear();
    // The flag need not be taken back, since the next render of the manage page puts a new body in
    // place.
    if (m_body)
        m_body->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Set before the load starts: a load that finishes at once renders straight away, and that
    // render has to find the reveal pending in order to clear it and update the header.
    m_revealPending = true;
    m_reveal.start();
    reloadMemories();
}

// Takes the key by value because syncHeader() replaces the menu's actions, and the key captured in
// the tapped action may go with them.
void UserMemoryPanel::chooseDimension(QString dimension)
{
    m_dimension = std::move(dimension);
    syncHeader();
    reloadMemories();
}

// Starts a list load for the current filter. m_loadingMemories tells whether the loading page is
// already shown or due, so calls in quick succession do not build it again.
void UserMemoryPanel::reloadMemories()
{
    const auto repository = m_context.providers().read(settingsExtrasRepositoryProvider);
    if (!repository)
        return;
    // Only the latest load speaks: an earlier filter's late answer is dropped.
    const int generation = ++m_listGeneration;
    // The loading page once: opening the page already shows it.
    if (!std::exchange(m_loadingMemories, true))
        render();
    // The lambda captures nothing and gets all it needs as parameters. Parameters are copied into
    // the coroutine frame, while captures would live in this temporary lambda, which is gone once
    // the statement ends. The shared pointer keeps the repository alive during the wait.
    [](QPointer<UserMemoryPanel> self, std::shared_ptr<SettingsExtrasRepository> repository, QString dimension,
       int generation) -> QCoro::Task<> {
        QCoro::Task<std::optional<QList<QJsonObject>>> loading = repository->fetchMemories(std::move(dimension));
        std::optional<QList<QJsonObject>> loaded = co_await std::move(loading);
        // If filter A starts load 5 and filter B starts load 6, A's late answer carries 5, finds 6
        // and is dropped, so it cannot overwrite B's list.
        if (!self || self->m_subpage != Subpage::manage || generation != self->m_listGeneration)
            co_return;
        // No answer becomes an empty list, so the page leaves the loading state either way.
        self->m_memories = loaded.value_or(QList<QJsonObject>{});
        self->m_loadingMemories = false;
        self->render();
    }(QPointer<UserMemoryPanel>(this), repository, m_dimension, generation);
}

// Takes the id by value: it comes from a row of the list, and render() empties that list before
// the id is used for the load.
void UserMemoryPanel::openDetail(QString id)
{
    if (id.isEmpty())
        return;
    const auto repository = m_context.providers().read(settingsExtrasRepositoryProvider);
    if (!repository)
        return;
    ++m_listGeneration;
    m_subpage = Subpage::detail;
    m_detailId = id;
    m_detail.reset();
    // Set before render(), which then shows the loading page. Without it the empty m_detail would
    // read as a memory that was not found.
    m_detailLoading = true;
    render();
    syncHeader();
    [](QPointer<UserMemoryPanel> self, std::shared_ptr<SettingsExtrasRepository> repository, QString id) -> QCoro::Task<> {
        QCoro::Task<std::optional<QJsonObject>> loading = repository->fetchMemoryDetail(id);
        std::optional<QJsonObject> loaded = co_await std::move(loading);
        // The id is compared as well as the page, since the user may have gone back and opened
        // another memory in the meantime.
        if (!self || self->m_subpage != Subpage::detail || self->m_detailId != id)
            co_return;
        self->m_detail = std::move(loaded);
        self->m_detailLoading = false;
        self->render();
    }(QPointer<UserMemoryPanel>(this), repository, id);
}

// An address typed on an earlier visit is still in m_exportText and fills the new field.
void UserMemoryPanel::openExport()
{
    m_subpage = Subpage::exportForm;
    render();
    syncHeader();
}

void UserMemoryPanel::openImport()
{
    ++m_listGeneration;
    m_subpage = Subpage::importMemory;
    render();
    syncHeader();
}

// m_hasMemories has three states: true, false and unknown. A request without an answer sets it
// back to unknown, which takes the delete-all row off the home page. On other pages the value is
// only stored, for the next time home is built.
void UserMemoryPanel::refreshHasMemories()
{
    const auto repository = m_context.providers().read(settingsExtrasRepositoryProvider);
    if (!repository)
        return;
    [](QPointer<UserMemoryPanel> self, std::shared_ptr<SettingsExtrasRepository> repository) -> QCoro::Task<> {
        QCoro::Task<std::optional<bool>> asking = repository->fetchMemoryHasData();
        const std::optional<bool> answer = co_await std::move(asking);
        if (!self)
            co_return;
        self->m_hasMemories = answer;
        if (self->m_subpage == Subpage::home)
            self->render();
    }(QPointer<UserMemoryPanel>(this), repository);
}

// Checks the address first, so a wrong one gets its tip before anything is sent; m_exporting then
// keeps a second export from starting while one runs.
void UserMemoryPanel::submitExport()
{
    const S s = windowTexts(this);
    // The field holds the newest text. m_exportText is only brought up to date when render() runs.
    const QString address = (m_exportField ? m_exportField->text() : m_exportText).trimmed();
    if (address.isEmpty()) {
        showSettingsTip(this, s.settingsSecurityEmailRequired());
        return;
    }
    if (!isExportEmail(address)) {
        showSettingsTip(this, s.settingsSecurityEmailInvalid());
        return;
    }
    const auto repository = m_context.providers().read(settingsExtrasRepositoryProvider);
    if (!repository || m_exporting)
        return;
    m_exporting = true;
    // Builds the form again with the button in its loading state; render() carries the typed text
    // over to the new field.
    render();
    [](QPointer<UserMemoryPanel> self, std::shared_ptr<SettingsExtrasRepository> repository, QString address) -> QCoro::Task<> {
        QCoro::Task<bool> exporting = repository->exportMemoryToEmail(std::move(address));
        const bool ok = co_await std::move(exporting);
        if (!self)
            co_return;
        // Cleared before either render below, because buildExport() reads it for the state of the
        // button.
        self->m_exporting = false;
        if (!ok) {
            self->render();
            showSettingsTip(self, windowTexts(self).settingsMemoryExportFailed());
            co_return;
        }
        self->m_subpage = Subpage::exportDone;
        self->render();
        self->syncHeader();
    }(QPointer<UserMemoryPanel>(this), repository, address);
}

void UserMemoryPanel::confirmDeleteItem()
{
    if (m_detailId.isEmpty())
        return;
    QPointer<UserMemoryPanel> self(this);
    // Remembered now, so the answer deletes the memory the question was about even if m_detailId
    // has changed by then.
    const QString id = m_detailId;
    showVexoConfirmationDialog(
        this,
        [](const S &t) {
            return VexoConfirmationTexts{t.settingsMemoryDeleteItemTitle(), t.settingsMemoryDeleteItemMessage(),
                                         t.settingsMemoryDeleteItemConfirm(), std::nullopt};
        },
        {.confirmVariant = VexoButtonVariant::danger, .width = VexoDesktopDialogWidth::compact},
        [self, id](std::optional<bool> answer) {
            // Only a clear yes goes on: an empty answer and false both compare unequal to true.
            if (!self || answer != true)
                return;
            const auto repository = self->m_context.providers().read(settingsExtrasRepositoryProvider);
            if (!repository)
                return;
            self->m_deleting = true;
            [](QPointer<UserMemoryPanel> self, std::shared_ptr<SettingsExtrasRepository> repository,
               QString id) -> QCoro::Task<> {
                QCoro::Task<bool> deleting = repository->deleteMemory(id);
                const bool ok = co_await std::move(deleting);
                if (!self)
                    co_return;
                self->m_deleting = false;
                const S s = windowTexts(self);
                if (!ok) {
                    showSettingsTip(self, s.settingsMemoryDeleteItemFailed());
                    co_return;
                }
                showSettingsTip(self, s.settingsMemoryDeletedToast());
                // This may have been the last memory, so the home page's delete-all row needs a
                // fresh answer.
                self->refreshHasMemories();
                // Leaves the detail page only if it still shows the deleted memory; a user who has
                // moved on stays where they are.
                if (self->m_subpage == Subpage::detail && self->m_detailId == id)
                    self->openManage();
            }(self, repository, id);
        });
}

void UserMemoryPanel::confirmDeleteAll()
{
    QPointer<UserMemoryPanel> self(this);
    showVexoConfirmationDialog(
        this,
        [](const S &t) {
            return VexoConfirmationTexts{t.settingsMemoryDeleteAllTitle(), t.settingsMemoryDeleteAllDesc(),
                                         t.settingsMemoryDelete(), std::nullopt};
        },
        {.confirmVariant = VexoButtonVariant::danger, .width = VexoDesktopDialogWidth::compact},
        [self](std::optional<bool> answer) {
            if (!self || answer != true)
                return;
            const auto repository = self->m_context.providers().read(settingsExtrasRepositoryProvider);
            if (!repository)
                return;
            self->m_deleting = true;
            [](QPointer<UserMemoryPanel> self, std::shared_ptr<SettingsExtrasRepository> repository) -> QCoro::Task<> {
                QCoro::Task<bool> deleting = repository->deleteAllMemories();
                const bool ok = co_await std::move(deleting);
                if (!self)
                    co_return;
                self->m_deleting = false;
                const S s = windowTexts(self);
                if (!ok) {
                    showSettingsTip(self, s.settingsMemoryDeleteFailed());
                    co_return;
                }
                // Known from the successful deletion, so the server is not asked again. The home
                // page then shows the row in its cleared form, without an action.
                self->m_hasMemories = false;
                if (self->m_subpage == Subpage::home)
                    self->render();
                showSettingsTip(self, s.settingsMemoryCleared());
            }(self, repository);
        });
}

// Edits the memory on show and does nothing before its detail has loaded. The dialog only returns
// the text; sending it is left to saveEdit().
void UserMemoryPanel::showEditDialog()
{
    if (!m_detail)
        return;
    const MemoryItemFields fields = MemoryItemFields::of(*m_detail);
    QWidget *window = VexoOverlayRoot::of(this);
    if (!window)
        return;
    const S s = windowTexts(this);
    QPointer<UserMemoryPanel> self(this);
    // A dialog closed without a result saves nothing; only the save button below closes it with a
    // text.
    auto *route = new VexoDialogRoute(window, true, [self](std::optional<QVariant> result) {
        if (self && result)
            self->saveEdit(result->toString());
    }); // owned by window
    auto *area = new VexoTextArea({.label = s.settingsMemoryEditContentLabel(), .rows = 8, .expands = true});
    area->setObjectName(QStringLiteral("memoryEditField"));
    area->setText(fields.content);
    // The save button's handler holds guarded pointers to the route and the text area, as either
    // may already be gone when it runs.
    QPointer<VexoDialogRoute> guard(route);
    QPointer<VexoTextArea> typed(area);
    auto *panel = new VexoDesktopDialogPanel(
        {.title = s.settingsMemoryEditTitle(s.settingsMemoryTypeLabel(memoryShownType(s, fields.typeLabel))),
         .onClose = route->closer(),
         .closeLabel = s.settingsMemoryEditClose(),
         .body = area,
         .primaryAction = VexoDesktopDialogAction{.label = s.settingsMemoryEditSave(),
                                                  .onPressed =
                                                      [guard, typed] {
                                                          if (guard && typed)
                                                              guard->close(QVariant(typed->text()));
                                                      },
                                                  .buttonKey = QStringLiteral("memoryEditSave")},
         .width = VexoDesktopDialogWidth::standard},
        route);
    panel->setObjectName(QStringLiteral("memoryEditDialog"));
    // At most 480 pixels, and never more than nine tenths of the window: a window 600 high gives
    // min(480, 540) = 480, one 500 high gives 450.
    panel->setMinimumHeight(std::min(480, int(window->height() * 0.9)));
    route->setPanel(panel); // owned by route
}

// Sends the trimmed text, so "  likes tea " is stored as "likes tea". The detail page changes only
// when the server returns the updated record.
void UserMemoryPanel::saveEdit(QString value)
{
    const QString trimmed = value.trimmed();
    // Blanks only: the edit is dropped without a word.
    if (trimmed.isEmpty() || m_detailId.isEmpty())
        return;
    const auto repository = m_context.providers().read(settingsExtrasRepositoryProvider);
    if (!repository)
        return;
    m_saving = true;
    [](QPointer<UserMemoryPanel> self, std::shared_ptr<SettingsExtrasRepository> repository, QString id,
       QString content) -> QCoro::Task<> {
        QCoro::Task<std::optional<QJsonObject>> saving = repository->updateMemory(id, std::move(content));
        std::optional<QJsonObject> updated = co_await std::move(saving);
        if (!self)
            co_return;
        self->m_saving = false;
        const S s = windowTexts(self);
        if (!updated) {
            showSettingsTip(self, s.settingsMemoryUpdateFailed());
            co_return;
        }
        // The answer replaces the detail only while that same memory is on show. The tip below
        // appears on whatever page the user is on.
        if (self->m_subpage == Subpage::detail && self->m_detailId == id) {
            self->m_detail = std::move(updated);
            self->render();
        }
        showSettingsTip(self, s.settingsMemoryUpdatedToast());
    }(QPointer<UserMemoryPanel>(this), repository, m_detailId, trimmed);
}

// Purely informative, so the route gets no result handler. As in showEditDialog(), nothing opens
// when there is no overlay root to hold the dialog.
void UserMemoryPanel::showMemoryInfo()
{
    QWidget *window = VexoOverlayRoot::of(this);
    if (!window)
        return;
    const S s = windowTexts(this);
    auto *route = new VexoDialogRoute(window, true, {}); // owned by window
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(memoryText(s.settingsMemoryFeatureInfoBody(), {.tone = VexoTextTone::secondary}, body));
    layout->addWidget(memoryText(s.settingsMemoryFeatureInfoScenes(), {.tone = VexoTextTone::tertiary}, body));
    auto *panel = new VexoDesktopDialogPanel({.title = s.settingsMemoryFeature(),
                                              .onClose = route->closer(),
                                              .closeLabel = s.settingsMemoryFeatureInfoClose(),
                                              .body = body,
                                              .width = VexoDesktopDialogWidth::standard},
                                             route);
    panel->setObjectName(QStringLiteral("memoryInfoDialog"));
    route->setPanel(panel); // owned by route
}

} // namespace vexo
