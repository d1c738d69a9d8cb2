/*
 * Shows the user's profile and account rows, runs the edits behind them, and hosts the account
 * deletion pages as a hidden sibling of the home view. Data flows one way: an edit goes through
 * updateField() into the profile settings holder, the holder's change signal calls render(), and
 * render() refreshes the rows from the stored record. The avatar takes the longest path: a picked
 * file or a camera photo is prepared as an image, uploaded, and its address is then saved like any
 * other field. m_saving is the shared gate that keeps new edits from starting while one is being
 * stored. Dialog callbacks and coroutines can outlive the panel, so they hold it through a
 * QPointer and test it before use.
 */
#include "pages/settings/settings_account_panel.h"

#include "app/app_constant.h"
#include "app/app_context.h"
#include "pages/settings/settings_account_deletion.h"
#include "pages/settings/settings_account_rules.h"
#include "pages/settings/settings_avatar_image.h"
#include "pages/settings/settings_panel_frame.h"
#include "pages/settings/settings_rows.h"
#include "providers/app_providers.h"
#include "providers/desktop_service_providers.h"
#include "providers/provider_container.h"
#include "providers/settings_providers.h"
#include "services/core/desktop_permissions.h"
#include "services/media/desktop_camera_service.h"
#include "services/settings/settings_notifiers.h"
#include "services/upload/upload_names.h"
#include "services/upload/upload_service.h"
#include "services/upload/window_upload_services.h"
#include "widgets/base/vexo_avatar.h"
#include "widgets/base/vexo_confirmation_ask.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_text_field.h"
#include "widgets/base/window_texts.h"
#include "widgets/business/camera_permission_dialog.h"
#include "widgets/desktop_file_picker.h"

#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vexo {

namespace {

// Pairs a value stored in the profile with the S method that names it. The label is a member
// pointer rather than a text, so it is resolved against whichever S the caller passes and follows
// the window's language.
struct GenderOption
{
    const char *value;
    QString (S::*label)() const;
};

// The order here is the order of the rows in the gender dialog, because settingsGenderValues()
// walks the table from first to last. The values are what gets saved, so changing one changes the
// meaning of profiles already stored.
constexpr GenderOption kGenders[] = {{"1", &S::settingsGenderMale},
                                     {"2", &S::settingsGenderFemale},
                                     {"0", &S::settingsGenderUnset},
                                     {"3", &S::settingsGenderOther}};

// The stored picture of the profile, when it has one.
std::optional<QString> storedAvatar(const ProfileSettings &record)
{
    // Trimming first makes an address of only spaces count as no picture, so callers get nullopt
    // instead of an unusable URL.
    const QString url = record.avatar.trimmed();
    return url.isEmpty() ? std::nullopt : std::optional<QString>(url);
}

// A source row of the avatar dialog: icon, label and the way it works.
class SourceRow : public VexoPressable
{
public:
    SourceRow(const QString &icon, const QString &label, const QString &subtitle, std::function<void()> onTap,
              QWidget *parent)
        : VexoPressable(parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(12);
        auto *glyph = new VexoIcon(icon, this);
        glyph->setSize(20);
        row->addWidget(glyph, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = new VexoText(label, {.variant = VexoTextVariant::body}, this);
        auto *detail = new VexoText(subtitle, {.variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary}, this);
        detail->setWordWrap(true);
        texts->addWidget(title);
        texts->addWidget(detail);
        row->addLayout(texts, 1);
        // Without this the icon and texts would take the mouse events themselves, and a click on
        // them would not be delivered straight to the row. The casts give the braced list a single
        // element type.
        for (QWidget *w : {static_cast<QWidget *>(glyph), static_cast<QWidget *>(title), static_cast<QWidget *>(detail)})
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
        setSemanticLabel(label);
        setOnTap(std::move(onTap));
    }
};

// A dismissible dialog panel over the window; build gets the route, for actions that close it.
VexoDialogRoute *openPanelDialog(QWidget *context, const QString &name,
                                 const std::function<VexoDesktopDialogPanel::Options(VexoDialogRoute *)> &build,
                                 VexoDialogRoute::ResultCallback onResult = {})
{
    // The route has to exist before the options, since build() may wire buttons to route->close()
    // or route->closer(). build() runs before this function returns, which is why callers may pass
    // lambdas that capture their locals by reference.
    auto *route = new VexoDialogRoute(VexoOverlayRoot::of(context), true, std::move(onResult));
    route->setObjectName(name);
    VexoDesktopDialogPanel::Options options = build(route);
    // A builder that sets no close action gets the route's own closer, so the panel's close
    // control works without each caller repeating it.
    if (!options.onClose)
        options.onClose = route->closer();
    route->setPanel(new VexoDesktopDialogPanel(options));
    return route;
}

} // namespace

QStringList settingsGenderValues()
{
    QStringList values;
    for (const GenderOption &option : kGenders)
        values << QString::fromLatin1(option.value);
    return values;
}

// Turns a stored gender into display text by looking it up in the table. "2" gives the female
// label, an empty value gives the "not set" label, and a value outside the table, say "7", is
// shown as it is rather than hidden.
QString settingsGenderLabel(const S &s, const QString &value)
{
    for (const GenderOption &option : kGenders) {
        if (value == QLatin1String(option.value))
            return (s.*option.label)();
    }
    return value.isEmpty() ? s.settingsGenderUnset() : value;
}

SettingsAccountPanel::SettingsAccountPanel(AppContext &context, SettingsPanelHooks hooks, QWidget *parent)
    : QWidget(parent), m_context(context), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("settingsAccountPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_home = new QWidget(this);
    auto *homeLayout = new QVBoxLayout(m_home);
    homeLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_home);

    // The hooks below are copied from m_hooks, not from the hooks parameter, which the initializer
    // list has already moved from.
    QPointer<SettingsAccountPanel> self(this);
    SettingsAccountDeletion::Hooks deletionHooks;
    deletionHooks.onHeaderChanged = m_hooks.onHeaderChanged;
    deletionHooks.goHome = [self] {
        if (self)
            self->goHome();
    };
    // The account is gone: the same sign-out as the menu's, which also closes the settings.
    deletionHooks.onAccountDeleted = m_hooks.onSignOut;
    // Created once and kept hidden rather than built on demand, because view() and goHome() use
    // m_deletion without a null check.
    m_deletion = new SettingsAccountDeletion(context, std::move(deletionHooks), this);
    m_deletion->hide();
    layout->addWidget(m_deletion);

    // With no auth service m_uploads stays unset, and changeAvatarFromFile() then returns false
    // before doing any work.
    if (const std::shared_ptr<AuthService> auth = context.providers().read(authServiceProvider))
        m_uploads = WindowUploadServices::ensure(context).createUploadService(*auth);

    // The two holders have different types, so both are cast to their common base to share one
    // loop. The account holder is watched too because the sign-out row shows the account name,
    // which may arrive after the profile. Passing this as the connection's context ends the
    // connection with the panel.
    for (const auto &holder : {std::static_pointer_cast<CachedStateHolder>(context.providers().read(profileSettingsProvider)),
                               std::static_pointer_cast<CachedStateHolder>(context.providers().read(accountSettingsProvider))}) {
        if (holder)
            connect(holder.get(), &CachedStateHolder::changed, this, [this] { render(); });
    }
    followWindowTexts(this, [this] { render(); });
    render();
}

SettingsAccountPanel::~SettingsAccountPanel() = default;

// Derives the current view from the widgets instead of storing it, so it cannot drift from what is
// shown. isHidden() reports only an explicit hide, so the answer stays right even while the whole
// panel is off screen.
SettingsAccountPanel::View SettingsAccountPanel::view() const
{
    if (m_deletion->isHidden())
        return View::home;
    switch (m_deletion->page()) {
    case SettingsAccountDeletion::Page::deleteAccount:
        return View::deleteAccount;
    case SettingsAccountDeletion::Page::exportData:
        return View::exportData;
    case SettingsAccountDeletion::Page::exportDone:
        return View::exportDone;
    }
    return View::home;
}

// Brings the home view in line with the profile holder: 0 is loading, 1 is a load error, 2 is a
// loaded record. Widgets are rebuilt only when the kind changes; a change within kind 2, such as a
// new name or language, only refills the existing rows through renderRecord().
void SettingsAccountPanel::render()
{
    const auto holder = m_context.providers().read(profileSettingsProvider);
    if (!holder)
        return;
    const auto &state = holder->state();
    // A present value wins over an error status. If a later load fails while the old record is
    // still held, the kind stays 2 and the rows remain instead of giving way to the error view.
    const int kind = state.value ? 2 : state.status == AsyncState<ProfileSettings>::Status::error ? 1 : 0;
    if (kind != m_shownKind) {
        m_shownKind = kind;
        // The old view is hidden at once so that it never shares the layout visibly with its
        // successor, and deleted later because this call may come from a handler of one of its own
        // children, such as the retry button.
        if (m_state) {
            m_state->hide();
            m_state->deleteLater();
        }
        // These rows are children of the view being dropped. Clearing the pointers keeps them from
        // dangling in the loading and error states, which have no rows.
        m_avatarRow = m_nameRow = m_genderRow = m_signOutRow = m_deleteRow = nullptr;
        QPointer<SettingsAccountPanel> self(this);
        if (kind == 0) {
            m_state = new SettingsPanelLoading(m_home);
        } else if (kind == 1) {
            m_state = new SettingsPanelError(
                [self] { return self ? windowTexts(self).settingsProfileLoadFailed() : QString(); },
                [self] {
                    // Retry does not load anything itself: it invalidates the holder, and the view
                    // follows when the holder signals a change.
                    if (self)
                        invalidateSettingsHolder(self->m_context.providers(), profileSettingsProvider);
                },
                m_home);
        } else {
            auto *column = new QWidget(m_home);
            auto *columnLayout = new QVBoxLayout(column);
            columnLayout->setContentsMargins(0, 0, 0, 0);
            columnLayout->setSpacing(12);
            auto *section = new VexoText(QString(), {.variant = VexoTextVariant::body, .tone = VexoTextTone::secondary,
                                                     .weight = VexoTextWeight::semibold},
                                         column);
            section->setObjectName(QStringLiteral("settingsSecuritySection"));
            columnLayout->addWidget(section);
            // The rows are created without texts here; renderRecord() fills them at the end of the
            // same render() call, so each text has a single place where it is set.
            auto *profile = new SettingsPanelSection(column);
            m_avatarRow = new SettingsValueTile([self] { if (self) self->editAvatar(); }, false, profile);
            m_nameRow = new SettingsValueTile([self] { if (self) self->editName(); }, false, profile);
            m_genderRow = new SettingsValueTile([self] { if (self) self->editGender(); }, false, profile);
            profile->addRow(m_avatarRow, true);
            profile->addRow(m_nameRow, true);
            profile->addRow(m_genderRow);
            columnLayout->addWidget(profile);
            auto *account = new SettingsPanelSection(column);
            m_signOutRow = new SettingsValueTile([self] { if (self) self->confirmSignOut(); }, true, account);
            m_deleteRow = new SettingsValueTile(
                [self] {
                    if (!self)
                        return;
                    // Home and deletion share one layout, so one is hidden before the other is
                    // shown. enter() is called on each visit because a typed phrase or an earlier
                    // server check must not carry over.
                    self->m_home->hide();
                    self->m_deletion->show();
                    self->m_deletion->enter();
                },
                true, account);
            m_avatarRow->setObjectName(QStringLiteral("settingsSecurityAvatar"));
            m_nameRow->setObjectName(QStringLiteral("settingsSecurityName"));
            m_genderRow->setObjectName(QStringLiteral("settingsSecurityGender"));
            m_signOutRow->setObjectName(QStringLiteral("settingsSecuritySignOut"));
            m_deleteRow->setObjectName(QStringLiteral("settingsSecurityDelete"));
            account->addRow(m_signOutRow, true);
            account->addRow(m_deleteRow);
            columnLayout->addWidget(account);
            columnLayout->addStretch(1);
            m_state = column;
        }
        m_home->layout()->addWidget(m_state);
        m_state->show();
    }
    if (kind == 2)
        renderRecord();
}

// Fills the rows from the stored record. It needs kind 2: it dereferences the holder's value and
// the row pointers unchecked, so call it only from render() once that state is built.
void SettingsAccountPanel::renderRecord()
{
    const auto holder = m_context.providers().read(profileSettingsProvider);
    const ProfileSettings &record = *holder->value();
    const S s = windowTexts(this);
    // The section title has no member of its own, so it is found by its object name. Renaming the
    // object in render() without changing it here would leave the title empty.
    if (auto *section = m_state->findChild<VexoText *>(QStringLiteral("settingsSecuritySection")))
        section->setText(s.settingsSecurityProfileSection());
    const QString name = AppConstant::resolveDisplayNickname(record.nickname);
    m_avatarRow->setTexts(s.settingsSecurityAvatar(), s.settingsSecurityChangeAction());
    m_avatarRow->setLeading(new VexoAvatar({.label = avatarInitialOf(name).toUpper(),
                                            .size = VexoAvatarSize::sm,
                                            .imageUrl = storedAvatar(record)}));
    m_nameRow->setTexts(s.settingsSecurityName(), name);
    m_genderRow->setTexts(s.settingsSecurityGender(), settingsGenderLabel(s, record.gender));
    QString accountLine;
    // The account settings load separately from the profile. Until they are there, or when they
    // give no name to show, the line stays empty, and the connection made in the constructor
    // renders again once they change.
    if (const auto account = m_context.providers().read(accountSettingsProvider); account && account->value()) {
        const QString shown = currentAccountName(account->value()->email, account->value()->userMobile);
        if (!shown.isEmpty())
            accountLine = s.settingsSecurityCurrentAccount(shown);
    }
    m_signOutRow->setTexts(s.settingsSecuritySignOut(), QString(), accountLine);
    m_deleteRow->setTexts(s.settingsSecurityDeleteAccount(), QString(), s.settingsSecurityDeleteAccountSubtitle());
}

// Returns from the deletion pages to the rows. The empty header is reported last, after leave(),
// so it replaces any header the deletion pages reported through the same hook.
void SettingsAccountPanel::goHome()
{
    m_deletion->leave();
    m_deletion->hide();
    m_home->show();
    if (m_hooks.onHeaderChanged)
        m_hooks.onHeaderChanged(std::nullopt);
}

// Saves one profile field and tells the user how it went. The arguments are taken by value because
// a coroutine keeps references as references, and the caller's strings may be gone by the time it
// resumes. It does not test m_saving, so callers check it first; that also lets
// changeAvatarFromFile() call it while holding the flag.
QCoro::Task<bool> SettingsAccountPanel::updateField(QString field, QString value)
{
    const auto holder = m_context.providers().read(profileSettingsProvider);
    if (!holder)
        co_return false;
    QPointer<SettingsAccountPanel> self(this);
    m_saving = true;
    QCoro::Task<bool> saving = holder->setValue(field, value);
    const bool ok = co_await saving;
    // The panel may have been destroyed during the save. The result is still returned, but no
    // member may be touched and there is nowhere to show a tip.
    if (!self)
        co_return ok;
    m_saving = false;
    const S s = windowTexts(this);
    showSettingsTip(this, ok ? s.commonUpdateSuccess() : s.commonUpdateFailed(),
        ok ? std::nullopt : std::optional(VexoTone::danger));
    co_return ok;
}

// Asks for a new name and saves it if it differs from the one shown. Does nothing while a save is
// running or before the profile has loaded.
void SettingsAccountPanel::editName()
{
    const auto holder = m_context.providers().read(profileSettingsProvider);
    if (m_saving || !holder || !holder->value())
        return;
    const QString shown = AppConstant::resolveDisplayNickname(holder->value()->nickname);
    const S s = windowTexts(this);
    QPointer<SettingsAccountPanel> self(this);
    // Shared between the save button and the result callback, and it tells three cases apart:
    // nullopt means closed without saving, an empty string means saved with a blank field, and
    // anything else is the trimmed new name.
    auto answer = std::make_shared<std::optional<QString>>();
    openPanelDialog(
        this, QStringLiteral("settingsEditNameDialog"),
        [&](VexoDialogRoute *route) {
            // Labelled, focused, and only the save button answers: Enter submits nothing.
            auto *field = new VexoTextField(
                {.label = s.settingsSecurityName(), .hintText = s.settingsSecurityNameHint(), .autofocus = true});
            field->setObjectName(QStringLiteral("settingsEditNameField"));
            field->setText(shown);
            // The answer is written before the route closes, because the result callback reads it.
            // In the other order a save could look like a cancel.
            auto save = [route = QPointer<VexoDialogRoute>(route), typed = QPointer<VexoTextField>(field), answer] {
                if (typed)
                    *answer = typed->text().trimmed();
                if (route)
                    route->close();
            };
            VexoDesktopDialogPanel::Options options;
            options.title = s.settingsSecurityEditNameTitle();
            options.message = s.settingsSecurityEditNameDesc();
            options.closeLabel = s.settingsSecurityEditNameClose();
            options.body = field;
            options.primaryAction = VexoDesktopDialogAction{s.commonSave(), save, VexoButtonVariant::primary, false,
                                                            false, std::nullopt, QStringLiteral("settingsEditNameSave")};
            options.secondaryAction =
                VexoDesktopDialogAction{s.commonCancel(), route->closer(), VexoButtonVariant::secondary};
            return options;
        },
        [self, answer, shown](std::optional<QVariant>) {
            if (!self || !*answer)
                return;
            // An empty name is the name shown.
            const QString next = answer->value().isEmpty() ? shown : answer->value();
            if (next != shown)
                self->updateField(QStringLiteral("nickname"), next);
        });
}

void SettingsAccountPanel::editGender()
{
    const auto holder = m_context.providers().read(profileSettingsProvider);
    if (m_saving || !holder || !holder->value())
        return;
    // No stored value shows as "not set", which choosing again leaves as it is.
    const QString current = holder->value()->gender.isEmpty() ? QStringLiteral("0") : holder->value()->gender;
    const S s = windowTexts(this);
    auto *list = new SettingsPanelSection;
    list->setObjectName(QStringLiteral("settingsGenderList"));
    VexoDesktopDialogPanel::Options options;
    options.title = s.settingsSecurityPickGenderTitle();
    options.message = s.settingsSecurityPickGenderDesc();
    options.closeLabel = s.settingsSecurityPickGenderClose();
    options.body = list;
    // The dialog opens with an empty list and the rows are added afterwards, since their handlers
    // need the route that this call returns.
    auto *route = openPanelDialog(this, QStringLiteral("settingsGenderDialog"), [&](VexoDialogRoute *) { return options; });
    QPointer<SettingsAccountPanel> self(this);
    QPointer<VexoDialogRoute> alive(route);
    const QStringList values = settingsGenderValues();
    for (int i = 0; i < values.size(); ++i) {
        const QString value = values[i];
        auto *row = new SettingsCheckableRow(
            [self, alive, value, current] {
                // The dialog and the panel can go away independently, so each is checked on its
                // own. All captures are copies, as editGender() has long returned when a row is
                // tapped.
                if (alive)
                    alive->close();
                if (self && value != current)
                    self->updateField(QStringLiteral("gender"), value);
            },
            list);
        row->setObjectName(QStringLiteral("settingsGender_") + value);
        row->setTexts(settingsGenderLabel(s, value), QString());
        row->setChecked(value == current);
        // The second argument is true for every row but the last: with four values it is true for
        // i = 0 to 2 and false for i = 3.
        list->addRow(row, i + 1 < values.size());
    }
}

// Opens a dialog with a large preview of the current picture and the two sources for a new one.
// Each source closes the dialog first and then starts its own flow, and both flows end in
// changeAvatarFromFile().
void SettingsAccountPanel::editAvatar()
{
    const auto holder = m_context.providers().read(profileSettingsProvider);
    if (m_saving || !holder || !holder->value())
        return;
    const S s = windowTexts(this);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(new VexoAvatar({.label = avatarInitialOf(AppConstant::resolveDisplayNickname(holder->value()->nickname)).toUpper(),
                                      .size = VexoAvatarSize::lg,
                                      .imageUrl = storedAvatar(*holder->value())},
                                     body),
                      0, Qt::AlignHCenter);
    auto *sources = new SettingsPanelSection(body);
    column->addWidget(sources);
    VexoDesktopDialogPanel::Options options;
    options.title = s.settingsSecurityChangeAvatarTitle();
    options.message = s.settingsSecurityChangeAvatarDesc();
    options.closeLabel = s.settingsSecurityChangeAvatarClose();
    options.body = body;
    auto *route = openPanelDialog(this, QStringLiteral("settingsAvatarDialog"), [&](VexoDialogRoute *) { return options; });
    QPointer<SettingsAccountPanel> self(this);
    QPointer<VexoDialogRoute> alive(route);
    auto *file = new SourceRow(QStringLiteral("assets/icons/vexo/folder.svg"), s.settingsSecurityPickFile(),
                               s.settingsSecurityPickFileSubtitle(),
                               [self, alive] {
                                   if (alive)
                                       alive->close();
                                   if (self)
                                       self->pickAvatarFile();
                               },
                               sources);
    file->setObjectName(QStringLiteral("settingsAvatarFromFile"));
    auto *camera = new SourceRow(QStringLiteral("assets/icons/vexo/camera.svg"), s.settingsSecurityUseCamera(),
                                 s.settingsSecurityUseCameraSubtitle(),
                                 [self, alive] {
                                     if (alive)
                                         alive->close();
                                     if (self)
                                         self->takeAvatarPhoto();
                                 },
                                 sources);
    camera->setObjectName(QStringLiteral("settingsAvatarFromCamera"));
    sources->addRow(file, true);
    sources->addRow(camera);
}

void SettingsAccountPanel::pickAvatarFile()
{
    QPointer<SettingsAccountPanel> self(this);
    auto *dialog = DesktopFilePicker::pickFiles(window(), m_context.sharedPrefs(), {.type = DesktopFileType::image},
                                                [self](std::optional<QList<DesktopPickedFile>> files) {
                                                    // A missing list and an empty list both mean nothing
                                                    // was picked, and the avatar stays as it is. Only
                                                    // the first file is used.
                                                    if (self && files && !files->isEmpty())
                                                        self->changeAvatarFromFile(files->first().path);
                                                });
    if (dialog)
        dialog->setObjectName(QStringLiteral("settingsAvatarFileDialog"));
}

void SettingsAccountPanel::takeAvatarPhoto()
{
    QPointer<SettingsAccountPanel> self(this);
    // The lambda captures nothing and takes self as a parameter on purpose. Parameters are copied
    // into the coroutine's frame, while captures live in the closure object, a temporary that is
    // gone once the call returns at the first suspension.
    [](QPointer<SettingsAccountPanel> self) -> QCoro::Task<> {
        DesktopCameraService &camera = DesktopCameraService::of(self->m_context);
        QCoro::Task<bool> asking = camera.isAvailable();
        const bool present = co_await asking;
        // The panel is tested again after each wait, since the settings may be closed while the
        // camera is being looked for or is open.
        if (!self)
            co_return;
        if (!present) {
            showSettingsTip(self, windowTexts(self).cameraConnectRequired());
            co_return;
        }
        QCoro::Task<DesktopCameraCaptureResult> capturing = camera.capturePhoto();
        const DesktopCameraCaptureResult shot = co_await capturing;
        if (!self)
            co_return;
        // Failures split three ways: a permanently denied permission opens a dialog that leads to
        // the system settings, an unavailable camera asks the user to connect one, and any other
        // kind shows its own message.
        if (shot.error) {
            const S s = windowTexts(self);
            if (shot.error->kind == DesktopCameraFailure::permissionPermanentlyDenied) {
                // Only the desktop's settings can give it back: say so and offer to open them.
                const auto permissions = self->m_context.providers().read(desktopPermissionsProvider);
                // The callback holds the permissions object itself rather than the panel, so the
                // button does not depend on the panel still existing. With no such object it
                // reports false.
                showCameraPermissionDialog(self, [](const S &t) { return t.cameraPurposeAvatar(); }, [permissions] {
                    return permissions && permissions->openSystemSettings(DesktopPermissionKind::camera);
                });
                co_return;
            }
            showSettingsTip(self,
                shot.error->kind == DesktopCameraFailure::unavailable ? s.cameraConnectRequired()
                                                                      : shot.error->localizedMessage(s),
                VexoTone::danger);
            co_return;
        }
        // A result with neither an error nor a path ends here silently and leaves the avatar
        // unchanged.
        if (shot.path)
            self->changeAvatarFromFile(*shot.path);
    }(self);
}

// Prepares the image, uploads it and saves the resulting address, stopping at the first step that
// fails. Returns true only when the address was stored in the profile.
QCoro::Task<bool> SettingsAccountPanel::changeAvatarFromFile(QString path)
{
    if (m_saving || !m_uploads)
        co_return false;
    QPointer<SettingsAccountPanel> self(this);
    // Held across preparing and uploading, not just the final save, so that no other edit starts
    // meanwhile. The early exits below that leave the panel alive must clear it; on the successful
    // path updateField() does so when its save ends.
    m_saving = true;
    QCoro::Task<std::optional<QString>> preparing = SettingsAvatarImage::prepare(path);
    const std::optional<QString> jpeg = co_await preparing;
    // The prepared file is a temporary one that this method has to delete. With the panel gone
    // there will be no upload, so it is removed here.
    if (!self) {
        if (jpeg)
            QFile::remove(*jpeg);
        co_return false;
    }
    if (!jpeg) {
        m_saving = false;
        showSettingsTip(this, windowTexts(this).settingsProfileAvatarUnreadable(), VexoTone::danger);
        co_return false;
    }
    // The time in milliseconds keeps names of successive uploads apart: at 1700000000000 the name
    // is avatar_1700000000000.jpg.
    const QString name = QStringLiteral("avatar_%1.jpg").arg(QDateTime::currentMSecsSinceEpoch());
    UploadOptions options;
    options.ossPrefix = upload_names::kAvatarPrefix;
    QCoro::Task<std::optional<PresignResult>> uploading =
        m_uploads->uploadFile(QStringLiteral("image/jpeg"), name, *jpeg, options);
    const std::optional<PresignResult> stored = co_await uploading;
    // Removed before the panel is tested and whatever the upload returned, so that neither a
    // failure nor a closed panel leaves the file behind. It must not move above the wait, because
    // the upload reads from this path.
    QFile::remove(*jpeg);
    if (!self)
        co_return false;
    // The storage address is preferred, and the trimmed thumbnail address is used only when that
    // is empty. If the upload returned nothing, or both addresses are blank, it counts as a failed
    // upload and the stored avatar is untouched.
    QString address = stored ? stored->storageUrl() : QString();
    if (address.isEmpty() && stored && stored->thumbnailUrl)
        address = stored->thumbnailUrl->trimmed();
    if (address.isEmpty()) {
        m_saving = false;
        showSettingsTip(this, windowTexts(this).settingsProfileAvatarUploadFailed(), VexoTone::danger);
        co_return false;
    }
    QCoro::Task<bool> saving = updateField(QStringLiteral("avatar"), address);
    co_return co_await saving;
}

// Asks for confirmation and then hands over to the onSignOut hook; the panel signs nobody out
// itself. As in takeAvatarPhoto(), self is a parameter of the coroutine so that it survives the
// wait for the answer.
void SettingsAccountPanel::confirmSignOut()
{
    QPointer<SettingsAccountPanel> self(this);
    [](QPointer<SettingsAccountPanel> self) -> QCoro::Task<> {
        QCoro::Task<bool> asking = askVexoConfirmation(
            self, QStringLiteral("settingsSignOutDialog"),
            [](const S &s) {
                return VexoConfirmationTexts{s.settingsSecuritySignOutTitle(), s.settingsSecuritySignOutMessage(),
                                             s.settingsSecuritySignOutConfirm(), std::nullopt};
            },
            {});
        const bool confirmed = co_await asking;
        // The answer can arrive after the panel is gone, so self is tested before its hooks are
        // read, and an unset hook makes confirming a no-op.
        if (confirmed && self && self->m_hooks.onSignOut)
            self->m_hooks.onSignOut();
    }(self);
}

} // namespace vexo
