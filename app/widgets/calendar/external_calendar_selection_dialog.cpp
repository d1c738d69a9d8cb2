/*
 * Builds two dialogs about calendar sync: a checklist of an account's calendars and a small panel
 * for a connected Google account. The checklist widget works on its own copy of the calendars, and
 * each toggle changes that copy and builds the whole panel anew, so the rows, the count and the
 * save button always match it. An answer leaves through the close callback, which stores it in a
 * result shared with the route's result handler and then closes the route. That handler reports to
 * the caller, also when the route ends without an answer.
 */
#include "widgets/calendar/external_calendar_selection_dialog.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_selection.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace vexo {

namespace {

// Keeps the order of the list. The starting snapshot, the count on the save button and the saved
// answer all come from here, so they follow one rule.
QStringList selectedIds(const QList<ExternalCalendarInfo> &calendars)
{
    QStringList ids;
    for (const ExternalCalendarInfo &calendar : calendars) {
        if (calendar.selected)
            ids.append(calendar.calendarId);
    }
    return ids;
}

// Text after the calendar's name in its row. Outlook shows the trimmed owner address; the others
// show the type, unless it is empty or "primary", and then the role. A type of "primary" with the
// role " owner " gives "owner". An empty result leaves the row with the name alone.
QString calendarDescription(CalendarSyncProvider provider, const ExternalCalendarInfo &calendar)
{
    if (provider == CalendarSyncProvider::outlook)
        return calendar.ownerEmail.value_or(QString()).trimmed();
    const QString type = calendar.calendarType.value_or(QString()).trimmed();
    if (!type.isEmpty() && type != QLatin1String("primary"))
        return type;
    return calendar.role.value_or(QString()).trimmed();
}

} // namespace

QString calendarSyncProviderKeyWord(CalendarSyncProvider provider)
{
    switch (provider) {
    case CalendarSyncProvider::outlook:
        return QStringLiteral("outlook");
    case CalendarSyncProvider::google:
        return QStringLiteral("google");
    // Leaves the switch for the return at the end, so the function has a value to return on every
    // path.
    case CalendarSyncProvider::system:
        break;
    }
    return QStringLiteral("icloud");
}

// m_initial is read from the member m_calendars, because the parameter has been moved from by
// then. This needs m_calendars to stay declared before m_initial in the class: members are
// initialised in that order.
ExternalCalendarSelectionDialog::ExternalCalendarSelectionDialog(
    CalendarSyncProvider provider, QList<ExternalCalendarInfo> calendars, bool alreadyConnected,
    std::function<void(ExternalCalendarSelectionResult)> close, QWidget *parent)
    : QWidget(parent), m_provider(provider), m_calendars(std::move(calendars)), m_initial(selectedIds(m_calendars)),
      m_alreadyConnected(alreadyConnected), m_close(std::move(close))
{
    auto *layout = new QVBoxLayout(this); // owned by this
    layout->setContentsMargins(0, 0, 0, 0);
    // The panel takes its texts while it is built, so new window texts call for a new panel. The
    // direct call after this makes the first one.
    followWindowTexts(this, [this] { rebuild(); });
    rebuild();
}

// Decides whether save is open, for the button's disabled state as well as for save() itself. A
// new connection other than Outlook may be saved with nothing ticked.
bool ExternalCalendarSelectionDialog::canSave() const
{
    const QStringList chosen = selectedIds(m_calendars);
    if (m_provider == CalendarSyncProvider::outlook && chosen.isEmpty())
        return false;
    // Both lists are sorted copies, so only the set of ids counts. With a and b ticked at the
    // start, unticking b opens save and ticking it again closes it. Unticking everything is a
    // change too, which Outlook has already refused above.
    if (m_alreadyConnected) {
        QStringList before = m_initial;
        QStringList now = chosen;
        before.sort();
        now.sort();
        return before != now;
    }
    return true;
}

// Flips the entry with this id in the dialog's own copy; nothing reaches the caller before save.
// An unknown id changes no entry, though the panel is still rebuilt.
void ExternalCalendarSelectionDialog::toggle(const QString &calendarId)
{
    for (ExternalCalendarInfo &calendar : m_calendars) {
        if (calendar.calendarId == calendarId)
            calendar = calendar.copyWith(!calendar.selected);
    }
    rebuild();
}

// Checks canSave again because this is public and can be called without going through the button.
void ExternalCalendarSelectionDialog::save()
{
    if (canSave() && m_close)
        m_close({ExternalCalendarSelectionAction::saved, selectedIds(m_calendars)});
}

// Replaces the panel with one built from m_calendars and the current texts. Nothing is patched in
// place, so a new piece of state only has to be read here to show up.
void ExternalCalendarSelectionDialog::rebuild()
{
    const S s = windowTexts(this);
    const auto space = vexoSpace(this);
    if (m_panel) {
        // Deferred: the row that was clicked is still on the stack.
        m_panel->hide();
        // Until the deletion runs, the old panel is still in the layout beside the new one; being
        // hidden, it takes no room there.
        m_panel->deleteLater();
    }
    const QString word = calendarSyncProviderKeyWord(m_provider);
    auto *surface = new VexoSurface({.variant = VexoSurfaceVariant::outline, .padding = QMargins()});
    auto *rows = new QWidget(surface);
    auto *column = new QVBoxLayout(rows); // owned by rows
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // An empty list shows a message in place of rows. Save still follows canSave: closed for
    // Outlook, open for a new Google connection.
    if (m_calendars.isEmpty()) {
        auto *empty = new VexoText(s.calendarSearchEmpty(), {.variant = VexoTextVariant::body, .tone = VexoTextTone::secondary}, rows);
        empty->setContentsMargins(rounded(space.insetCard()), rounded(space.insetCard()), rounded(space.insetCard()),
                                  rounded(space.insetCard()));
        column->addWidget(empty);
    }
    for (qsizetype i = 0; i < m_calendars.size(); ++i) {
        const ExternalCalendarInfo &calendar = m_calendars[i];
        const QString description = calendarDescription(m_provider, calendar);
        // The row's callback holds this copy, since toggle overwrites the very list entry that the
        // reference points to.
        const QString id = calendar.calendarId;
        // The callback ignores the checkbox's new value and lets toggle flip the stored one, which
        // keeps m_calendars the only source of the ticks. A calendar "Work" with the description
        // "reader" is labelled "Work · reader".
        auto *row = new VexoCheckbox({.value = calendar.selected,
                                      .label = description.isEmpty() ? calendar.calendarName
                                                                     : calendar.calendarName + QStringLiteral(" · ") + description},
                                     [this, id](bool) { toggle(id); }, rows);
        row->setObjectName(QStringLiteral("calendar-option-") + id);
        row->setContentsMargins(rounded(space.insetCard()), rounded(space.stackRelated()), rounded(space.insetCard()),
                                rounded(space.stackRelated()));
        column->addWidget(row);
        // Dividers stand between rows only: three calendars get two, and the last row gets none.
        if (i + 1 < m_calendars.size())
            column->addWidget(new VexoDivider(Qt::Horizontal, std::nullopt, rows));
    }
    surface->setChild(rows);

    QString title = s.calendarSelectCalendarsTitle();
    if (m_provider == CalendarSyncProvider::outlook)
        title = s.calendarSelectOutlookCalendarsTitle();
    else if (m_provider == CalendarSyncProvider::google)
        title = s.calendarSelectGoogleCalendarsTitle();
    // Shared by the close button and the cancel button, and answers with no ids, whatever is
    // ticked.
    const auto cancel = [this] {
        if (m_close)
            m_close({ExternalCalendarSelectionAction::cancelled, {}});
    };
    // The count and the disabled state are worked out once, here. They stay right because each
    // toggle builds these options again.
    VexoDesktopDialogPanel::Options options{
        .title = title,
        .message = s.calendarSelectionHelper(),
        .onClose = cancel,
        .closeLabel = s.calendarClose(),
        .body = surface,
        .primaryAction = VexoDesktopDialogAction{.label = s.calendarSaveWithCount(selectedIds(m_calendars).size()),
                                                 .onPressed = [this] { save(); },
                                                 .disabled = !canSave(),
                                                 .buttonKey = QStringLiteral("calendar-selection-save-") + word},
        .secondaryAction = VexoDesktopDialogAction{.label = s.calendarCancel(),
                                                   .onPressed = cancel,
                                                   .variant = VexoButtonVariant::secondary,
                                                   .buttonKey = QStringLiteral("calendar-selection-cancel-") + word},
        .width = VexoDesktopDialogWidth::standard};
    // Overwrites the secondary action set above, so for a connected account the options carry
    // cancel only as onClose.
    if (m_alreadyConnected) {
        // The way out of the connection stands first; cancel then moves to the secondary place.
        options.secondaryAction = VexoDesktopDialogAction{
            .label = s.calendarCancelConnect(),
            .onPressed = [this] {
                if (m_close)
                    m_close({ExternalCalendarSelectionAction::disconnect, {}});
            },
            .variant = VexoButtonVariant::danger,
            .buttonKey = QStringLiteral("calendar-selection-disconnect-") + word};
    }
    m_panel = new VexoDesktopDialogPanel(options, this);
    m_panel->setObjectName(QStringLiteral("calendar-selection-") + word);
    layout()->addWidget(m_panel);
}

VexoDialogRoute *showExternalCalendarSelectionDialog(QWidget *context, CalendarSyncProvider provider,
                                                     QList<ExternalCalendarInfo> calendars, bool alreadyConnected,
                                                     std::function<void(ExternalCalendarSelectionResult)> onResult)
{
    // Starts as cancelled with no ids. The dialog's callback and the result handler share it, so
    // it lives until both are gone.
    auto chosen = std::make_shared<ExternalCalendarSelectionResult>();
    return showVexoDialog(
        context,
        [=](VexoDialogRoute *route) -> QWidget * {
            // The callback may outlive the route; the guarded pointer turns null once the route is
            // deleted, and the close is then skipped.
            QPointer<VexoDialogRoute> guard(route);
            return new ExternalCalendarSelectionDialog(provider, calendars, alreadyConnected,
                                                       [guard, chosen](ExternalCalendarSelectionResult result) {
                                                           *chosen = std::move(result);
                                                           // The answer has to be stored before this call, as
                                                           // closing leads to the handler that reads it. The
                                                           // true only says that there is an answer, which
                                                           // itself travels in chosen.
                                                           if (guard)
                                                               guard->close(QVariant(true));
                                                       },
                                                       route);
        },
        {.barrierDismissible = true, .dialogWidth = VexoDesktopDialogWidth::standard},
        [chosen, onResult](std::optional<QVariant> result) {
            // Without a route result, as after a click outside, the caller gets a default result:
            // cancelled, no ids.
            if (onResult)
                onResult(result ? *chosen : ExternalCalendarSelectionResult{});
        });
}

// Returns null when the context has no overlay window, and onResult is then not called. Otherwise
// the route is made first, because the button callbacks and the panel need it.
VexoDialogRoute *showGoogleCalendarConnectedDialog(QWidget *context, const std::optional<QString> &email,
                                                   std::function<void(GoogleCalendarConnectedAction)> onResult)
{
    QWidget *window = VexoOverlayRoot::of(context);
    if (!window)
        return nullptr;
    // The action travels through the route as its int value: syncNow goes in as 1 and is cast back
    // here. No value at all means dismissed.
    auto *route = new VexoDialogRoute(window, true, [onResult](std::optional<QVariant> result) {
        if (onResult)
            onResult(result ? GoogleCalendarConnectedAction(result->toInt()) : GoogleCalendarConnectedAction::dismissed);
    }); // owned by window
    const auto answer = [route](GoogleCalendarConnectedAction action) { return route->closer(QVariant(int(action))); };
    const S s = windowTexts(context);
    auto *footer = new QWidget();
    auto *row = new QHBoxLayout(footer); // owned by footer
    row->setContentsMargins(0, 0, 0, 0);
    auto *disconnect = new VexoButton(s.calendarCancelConnect(), answer(GoogleCalendarConnectedAction::disconnect),
                                      {.variant = VexoButtonVariant::danger}, footer);
    disconnect->setObjectName(QStringLiteral("calendar-google-disconnect"));
    auto *syncNow = new VexoButton(s.calendarGoogleSyncNow(), answer(GoogleCalendarConnectedAction::syncNow),
                                   {.variant = VexoButtonVariant::primary}, footer);
    syncNow->setObjectName(QStringLiteral("calendar-google-sync-now"));
    row->addWidget(disconnect);
    // The stretch keeps the two buttons at opposite ends of the row, the one that ends the
    // connection away from sync now.
    row->addStretch(1);
    row->addWidget(syncNow);
    // A missing address and one of blanks only are treated alike: the message then says that the
    // account is authorised.
    const QString address = email.value_or(QString()).trimmed();
    auto *panel = new VexoDesktopDialogPanel({.title = s.calendarGoogleCalendar(),
                                              .message = address.isEmpty() ? s.calendarGoogleAuthorized() : address,
                                              .onClose = answer(GoogleCalendarConnectedAction::dismissed),
                                              .closeLabel = s.calendarClose(),
                                              .body = footer,
                                              .width = VexoDesktopDialogWidth::compact},
                                             route); // owned by route
    panel->setObjectName(QStringLiteral("calendar-google-connected-dialog"));
    route->setPanel(panel);
    return route;
}

} // namespace vexo
