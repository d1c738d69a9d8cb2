/*
 * Runs the account deletion and the data export that is offered beside it, as three pages of which
 * one is visible at a time. Entering shows the delete page and asks the server whether deletion is
 * allowed; submitting asks again and, on a yes, sends the request behind a modal progress dialog.
 * Export validates an address, sends the request and ends on a confirmation page that leads back
 * to enter(). The flags for deleting, exporting and the check result drive the controls through
 * refreshControls(), which must run after one of them changes. Requests are coroutines that can
 * outlive the widget, so they hold guarded pointers and test them after each wait.
 */
#include "pages/settings/settings_account_deletion.h"

#include "app/app_context.h"
#include "i18n/word_separator.h"
#include "pages/settings/cancel_subscription_dialog.h"
#include "pages/settings/settings_account_rules.h"
#include "pages/settings/settings_panel_frame.h"
#include "pages/settings/settings_privacy_panel.h"
#include "providers/provider_container.h"
#include "services/settings/settings_service.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_text_field.h"
#include "widgets/base/window_texts.h"

#include <QHBoxLayout>
#include <QPalette>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace vexo {

namespace {

// The locale decides which confirmation the server is sent, see submitDelete(). A widget outside a
// texts scope falls back to zh_CN.
QString localeOf(const QWidget *widget)
{
    const WindowTextsScope *scope = WindowTextsScope::of(widget);
    return scope ? scope->facility().currentLocaleName() : QStringLiteral("zh_CN");
}

VexoText *secondaryLine(QWidget *parent)
{
    auto *line = new VexoText(QString(), {.variant = VexoTextVariant::body, .tone = VexoTextTone::secondary}, parent);
    line->setWordWrap(true);
    return line;
}

// The lead sentence with the export link inline: accent colour, caption size, medium weight.
QString exportLineHtml(const S &s, const QWidget &line)
{
    // Rich text takes the size, weight and colour of the link from the inline style, so they are
    // worked out here from the theme and become fixed numbers. The string has to be built again
    // when the theme or language changes, which refreshControls() does.
    const VexoTextStyle caption = vexoType(&line).forVariant(textVariantName(VexoTextVariant::caption));
    const QString lead = s.settingsSecurityDeleteExportLead();
    const QString link = s.settingsSecurityExportData();
    // Both texts are escaped since they go into HTML. The four values are passed to one arg()
    // call, which fills the places in a single pass: a "%1" inside a translated link text stays as
    // it is.
    return lead.toHtmlEscaped() + wordSeparator(lead, link) +
           QStringLiteral("<a href=\"export\" style=\"color:%1; text-decoration:none; font-size:%2px; font-weight:%3\">%4</a>")
               .arg(textToneColor(vexo(&line), VexoTextTone::accent).toQColor().name(), QString::number(caption.fontSize.value_or(12)),
                    QString::number(textWeightValue(VexoTextWeight::medium)), link.toHtmlEscaped());
}

// The dialog the deletion runs in: it cannot be dismissed, says "deleting" while the request runs
// and "deleted" with the way back to sign-in once the server said so.
class DeletionProgress : public QObject
{
public:
    // Belongs to the given widget as a child object, while the dialog lives on the overlay root.
    // onClosed is handed to the route and runs when that closes, whatever the outcome; onFailed
    // and onDone tell the two outcomes apart.
    DeletionProgress(QWidget *context, std::function<void()> onFailed, std::function<void()> onDone,
                     std::function<void()> onClosed)
        : QObject(context), m_onFailed(std::move(onFailed)), m_onDone(std::move(onDone))
    {
        m_route = new VexoDialogRoute(VexoOverlayRoot::of(context), false,
                                      [onClosed = std::move(onClosed)](std::optional<QVariant>) { onClosed(); });
        m_route->setObjectName(QStringLiteral("settingsDeleteProgress"));
        showPhase(false);
        // The text binding belongs to the route, which may still be there when this object is
        // gone, so the callback looks through a guarded pointer. It repeats the current phase, so
        // a change of language does not turn "deleted" back into "deleting".
        QPointer<DeletionProgress> self(this);
        bindWindowTexts(m_route, [self](const S &) {
            if (self)
                self->showPhase(self->m_deleted);
        });
    }
    // The dialog cannot be dismissed by the user, so it must not stay open when the object that
    // drives it goes away.
    ~DeletionProgress() override
    {
        if (m_route)
            m_route->close();
    }

    [[nodiscard]] VexoDialogRoute *route() const { return m_route; }

    void markDeleted() { showPhase(true); }
    // Closes the dialog before reporting, so that the failure tip does not come up under it.
    void fail()
    {
        if (m_route)
            m_route->close();
        m_onFailed();
    }

private:
    // Builds a new panel for the phase and swaps it in. Called for the first phase, for the change
    // to "deleted" and again for each change of language; does nothing once the route is gone.
    void showPhase(bool deleted)
    {
        if (!m_route)
            return;
        m_deleted = deleted;
        const S s = windowTexts(m_route);
        VexoDesktopDialogPanel::Options options;
        options.title = deleted ? s.settingsSecurityDeletedTitle() : s.settingsSecurityDeletingTitle();
        options.message = deleted ? s.settingsSecurityDeletedSubtitle() : s.settingsSecurityDeletingSubtitle();
        if (deleted) {
            QPointer<VexoDialogRoute> route(m_route);
            // The action holds its own copies of the route pointer and of the callback, so it does
            // not depend on this object still being there. The dialog closes first, then the host
            // is told that the account is gone.
            options.primaryAction = VexoDesktopDialogAction{
                s.settingsSecurityDeletedButton(),
                [route, done = m_onDone] {
                    if (route)
                        route->close();
                    done();
                },
                VexoButtonVariant::primary, false, false, std::nullopt, QStringLiteral("settingsDeletedSignIn")};
        } else {
            // The button has an empty action: while the request runs there is nothing the user can
            // do here, neither cancel nor close.
            options.primaryAction =
                VexoDesktopDialogAction{s.settingsSecurityDeletingButton(), {}, VexoButtonVariant::secondary, true, true,
                                        std::nullopt, QStringLiteral("settingsDeletingWait")};
        }
        // The old panel is taken before setPanel() replaces it and is deleted later from the event
        // loop, so code of that panel that is still running can finish.
        QWidget *old = m_route->content();
        auto *panel = new VexoDesktopDialogPanel(options);
        panel->setAccessibleName(options.title);
        m_route->setPanel(panel);
        if (old)
            old->deleteLater();
    }

    QPointer<VexoDialogRoute> m_route;
    std::function<void()> m_onFailed;
    std::function<void()> m_onDone;
    bool m_deleted = false;
};

} // namespace

SettingsAccountDeletion::SettingsAccountDeletion(AppContext &context, Hooks hooks, QWidget *parent)
    : QWidget(parent), m_context(context), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("settingsAccountDeletion"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // The deletion page scrolls: its explanations are long in some languages.
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_deletePage = scroll;
    // The page's own surface shows through the list.
    QPalette clear = scroll->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    scroll->setPalette(clear);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setPalette(clear);
    scroll->viewport()->setAutoFillBackground(false);
    auto *body = new QWidget(scroll);
    body->setPalette(clear);
    body->setAutoFillBackground(false);
    scroll->setWidget(body);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    m_instruction = new VexoText(QString(), {.variant = VexoTextVariant::title, .weight = VexoTextWeight::semibold}, body);
    m_instruction->setWordWrap(true);
    // The instruction holds the phrase in a coloured span, so the format is fixed and not left to
    // detection.
    m_instruction->setTextFormat(Qt::RichText);
    column->addWidget(m_instruction);
    m_phrase = new VexoTextField({}, body);
    m_phrase->setObjectName(QStringLiteral("settingsDeletePhrase"));
    // Each edit tests the phrase again, which arms or disarms the delete button while the user
    // types.
    m_phrase->setOnChanged([this](const QString &) { refreshControls(); });
    column->addWidget(m_phrase);

    m_checkError = new QWidget(body);
    m_checkError->setObjectName(QStringLiteral("settingsDeleteCheckError"));
    auto *errorRow = new QHBoxLayout(m_checkError);
    errorRow->setContentsMargins(0, 0, 0, 0);
    errorRow->setSpacing(12);
    m_checkErrorText = new VexoText(QString(), {.variant = VexoTextVariant::body, .tone = VexoTextTone::danger},
                                    m_checkError);
    m_checkErrorText->setWordWrap(true);
    errorRow->addWidget(m_checkErrorText, 1);
    // The returned task is dropped. The check runs on by itself and reports through m_check and
    // the controls.
    m_retry = new VexoButton(QString(), [this] { runCheck(); }, {.variant = VexoButtonVariant::secondary}, m_checkError);
    m_retry->setObjectName(QStringLiteral("settingsDeleteCheckRetry"));
    errorRow->addWidget(m_retry, 0, Qt::AlignVCenter);
    m_checkError->hide();
    column->addWidget(m_checkError);

    auto *actions = new QHBoxLayout;
    m_delete = new VexoButton(QString(), [this] { submitDelete(); }, {.variant = VexoButtonVariant::danger}, body);
    m_delete->setObjectName(QStringLiteral("settingsDeleteSubmit"));
    actions->addWidget(m_delete);
    actions->addStretch(1);
    column->addLayout(actions);

    auto *irreversible = secondaryLine(body);
    auto *onceTitle = secondaryLine(body);
    auto *onceItems = secondaryLine(body);
    auto *otherTitle = secondaryLine(body);
    auto *otherItems = secondaryLine(body);
    for (QWidget *line : {irreversible, onceTitle, onceItems, otherTitle, otherItems})
        column->addWidget(line);
    // One wrapping label: the link flows on the sentence's lines and sits on its baseline.
    auto *exportLine = secondaryLine(body);
    exportLine->setObjectName(QStringLiteral("settingsDeleteExportLink"));
    exportLine->setTextFormat(Qt::RichText);
    // Lets the link be reached with the keyboard as well as with the mouse.
    exportLine->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(exportLine, &QLabel::linkActivated, this, [this] {
        if (!m_deleting)
            openExport();
    });
    m_exportLink = exportLine;
    column->addWidget(exportLine);
    column->addStretch(1);
    layout->addWidget(m_deletePage);

    m_exportPage = new QWidget(this);
    auto *exportColumn = new QVBoxLayout(m_exportPage);
    exportColumn->setContentsMargins(0, 0, 0, 0);
    exportColumn->setSpacing(12);
    auto *exportHint = secondaryLine(m_exportPage);
    exportColumn->addWidget(exportHint);
    m_email = new VexoTextField({}, m_exportPage);
    m_email->setObjectName(QStringLiteral("settingsExportEmail"));
    exportColumn->addWidget(m_email);
    exportColumn->addStretch(1);
    auto *exportActions = new QHBoxLayout;
    exportActions->addStretch(1);
    m_export = new VexoButton(QString(), [this] { submitExport(); }, {}, m_exportPage);
    m_export->setObjectName(QStringLiteral("settingsExportSubmit"));
    exportActions->addWidget(m_export);
    exportColumn->addLayout(exportActions);
    layout->addWidget(m_exportPage);

    m_donePage = new QWidget(this);
    auto *doneOuter = new QVBoxLayout(m_donePage);
    doneOuter->addStretch(1);
    auto *doneColumn = new QWidget(m_donePage);
    doneColumn->setMaximumWidth(420);
    auto *done = new QVBoxLayout(doneColumn);
    done->setSpacing(12);
    auto *mail = new VexoIcon(QStringLiteral("assets/icons/vexo/mail-envelope.svg"), doneColumn);
    mail->setSize(56);
    done->addWidget(mail, 0, Qt::AlignHCenter);
    auto *doneTitle = new VexoText(QString(), {.variant = VexoTextVariant::title, .weight = VexoTextWeight::semibold,
                                               .textAlign = Qt::AlignHCenter},
                                   doneColumn);
    auto *doneMessage = new VexoText(QString(), {.variant = VexoTextVariant::body, .tone = VexoTextTone::secondary,
                                                 .textAlign = Qt::AlignHCenter},
                                     doneColumn);
    doneMessage->setWordWrap(true);
    done->addWidget(doneTitle, 0, Qt::AlignHCenter);
    done->addWidget(doneMessage);
    // Goes through enter() and not just showPage(), so the phrase is empty and the check runs
    // again after an export.
    m_backToDelete = new VexoButton(QString(), [this] { enter(); }, {.variant = VexoButtonVariant::secondary}, doneColumn);
    m_backToDelete->setObjectName(QStringLiteral("settingsExportBackToDelete"));
    done->addWidget(m_backToDelete, 0, Qt::AlignHCenter);
    doneOuter->addWidget(doneColumn, 0, Qt::AlignHCenter);
    doneOuter->addStretch(2);
    layout->addWidget(m_donePage);

    // The local labels are captured by pointer because no member holds them. The items of a list
    // are joined with line breaks into one label, so "a", "b", "c" become three lines.
    bindWindowTexts(this, [=, this](const S &s) {
        irreversible->setText(s.settingsSecurityDeleteIrreversible());
        onceTitle->setText(s.settingsSecurityDeleteOnceTitle());
        onceItems->setText(QStringList{s.settingsSecurityDeleteOnceItem1(), s.settingsSecurityDeleteOnceItem2(),
                                       s.settingsSecurityDeleteOnceItem3()}
                               .join(QLatin1Char('\n')));
        otherTitle->setText(s.settingsSecurityDeleteOtherTitle());
        otherItems->setText(
            QStringList{s.settingsSecurityDeleteOtherItem1(), s.settingsSecurityDeleteOtherItem2()}.join(QLatin1Char('\n')));
        exportHint->setText(s.settingsSecurityExportHint());
        m_checkErrorText->setText(s.settingsSecurityDeleteCheckFailed());
        m_retry->setLabel(s.commonRetry());
        doneTitle->setText(s.settingsSecurityExportSuccessTitle());
        doneMessage->setText(s.settingsSecurityExportSuccessMessage());
        m_backToDelete->setLabel(s.settingsSecurityBackToDelete());
        refreshControls();
        // A change of language also reaches this widget while the user is elsewhere in the
        // settings; the header then belongs to another page and must not be replaced.
        if (m_entered)
            setHeader();
    });
    // The danger and accent colours are written into the HTML of two labels, so a new theme needs
    // their texts built again.
    VexoThemeScope::follow(this, [this] { refreshControls(); });
    m_exportPage->hide();
    m_donePage->hide();
}

// The phrase comes from the window's language. After a change of language the text typed before no
// longer matches if the phrase differs, and it has to be typed again.
QString SettingsAccountDeletion::deletePhrase() const
{
    return windowTexts(this).settingsSecurityDeletePhrase();
}

// m_page is set first, since both the header and the controls are worked out from it.
void SettingsAccountDeletion::showPage(Page page)
{
    m_page = page;
    m_deletePage->setVisible(page == Page::deleteAccount);
    m_exportPage->setVisible(page == Page::exportData);
    m_donePage->setVisible(page == Page::exportDone);
    setHeader();
    refreshControls();
}

// Tells the host the title and the way back for the current page. The callbacks guard the widget,
// because the host may keep the header longer than this widget lives.
void SettingsAccountDeletion::setHeader()
{
    if (!m_hooks.onHeaderChanged)
        return;
    const S s = windowTexts(this);
    QPointer<SettingsAccountDeletion> self(this);
    if (m_page == Page::deleteAccount) {
        std::function<void()> back;
        // While a deletion runs the back action stays empty, so the user cannot leave the page in
        // the middle of it. setHeader() must therefore run again when m_deleting changes.
        if (!m_deleting) {
            back = [self] {
                if (self && self->m_hooks.goHome)
                    self->m_hooks.goHome();
            };
        }
        m_hooks.onHeaderChanged(SettingsSubpageHeader{s.settingsSecurityDeleteAccount(), std::move(back), {}});
        return;
    }
    // The export page and its confirmation share this header. Back leads to the delete page
    // through enter(), which empties the phrase and starts a new check.
    m_hooks.onHeaderChanged(SettingsSubpageHeader{s.settingsSecurityExportData(), [self] {
                                                      if (self)
                                                          self->enter();
                                                  },
                                                  {}});
}

// Brings the controls in line with the texts, the theme and the state flags. It changes none of
// those flags, so it can be called again without harm and is the one place to extend when a
// control depends on new state.
void SettingsAccountDeletion::refreshControls()
{
    const S s = windowTexts(this);
    const QString phrase = s.settingsSecurityDeletePhrase();
    const QString danger = vexo(this).statusDangerText.toQColor().name();
    m_instruction->setText(s.settingsSecurityDeleteInstructionPrefix().toHtmlEscaped() +
                           QStringLiteral("<span style=\"color:%1\">%2</span>").arg(danger, phrase.toHtmlEscaped()) +
                           s.settingsSecurityDeleteInstructionSuffix().toHtmlEscaped());
    VexoTextField::Options phraseOptions;
    phraseOptions.hintText = phrase;
    phraseOptions.enabled = !m_deleting;
    // This runs on each edit of the phrase, so the options are set again only when one of them
    // differs; the field is left alone while the user types.
    if (m_phrase->options().hintText != phraseOptions.hintText || m_phrase->options().enabled != phraseOptions.enabled)
        m_phrase->setOptions(phraseOptions);
    m_delete->setLabel(s.settingsSecurityDeleteAccount());
    VexoButton::Options deleteOptions = m_delete->options();
    deleteOptions.loading = m_deleting;
    m_delete->setOptions(deleteOptions);
    // A button that cannot act shows so: it has no action.
    const bool armed = !m_deleting && m_phrase->text().trimmed() == phrase;
    // Spaces around the phrase are ignored but case counts: for a phrase "Delete", " Delete " arms
    // the button and "delete" does not. The result of the server check plays no part here, as
    // submitDelete() asks the server again before it goes on.
    m_delete->setOnPressed(armed ? std::function<void()>([this] { submitDelete(); }) : std::function<void()>());
    m_delete->setEnabledFlag(armed);
    // Only a check without an answer shows the error line. A refusal opens the cancel-subscription
    // dialog instead, and a retry hides the line as soon as the state becomes running.
    m_checkError->setVisible(m_check == Check::failed);
    m_retry->setEnabledFlag(m_check != Check::running);
    m_exportLink->setText(exportLineHtml(s, *m_exportLink));
    m_exportLink->setAccessibleName(s.settingsSecurityDeleteExportLead() + QLatin1Char(' ') + s.settingsSecurityExportData());
    m_exportLink->setEnabled(!m_deleting);

    VexoTextField::Options emailOptions;
    emailOptions.label = s.commonEmail();
    emailOptions.hintText = s.settingsSecurityEmailHint();
    emailOptions.enabled = !m_exporting;
    emailOptions.autofocus = m_page == Page::exportData;
    if (m_email->options().label != emailOptions.label || m_email->options().enabled != emailOptions.enabled ||
        m_email->options().hintText != emailOptions.hintText)
        m_email->setOptions(emailOptions);
    m_export->setLabel(m_exporting ? s.commonExporting() : s.commonExport());
    VexoButton::Options exportOptions = m_export->options();
    exportOptions.loading = m_exporting;
    m_export->setOptions(exportOptions);
    // As with the delete button, the action is taken away while the request runs, so a second
    // press does nothing.
    m_export->setOnPressed(m_exporting ? std::function<void()>() : std::function<void()>([this] { submitExport(); }));
    m_export->setEnabledFlag(!m_exporting);
}

// Raises the generation so that the answer of a check still under way no longer changes m_check.
// With m_entered false, a change of language leaves the header alone.
void SettingsAccountDeletion::leave()
{
    m_entered = false;
    ++m_checkGeneration;
}

// Starts the delete page afresh. m_deleting is cleared before showPage(), because the header gets
// its back action only when no deletion runs.
void SettingsAccountDeletion::enter()
{
    m_entered = true;
    m_deleting = false;
    m_phrase->setText(QString());
    showPage(Page::deleteAccount);
    // After the page is drawn: the check may open a dialog over it.
    QPointer<SettingsAccountDeletion> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->runCheck();
    });
}

// The page is shown first, so the focus goes to a field that is visible.
void SettingsAccountDeletion::openExport()
{
    showPage(Page::exportData);
    m_email->setFocus();
}

// Asks the server whether the account may be deleted. The result is true or false for an answer,
// and empty when there is no service, no answer, or the widget went away during the wait; callers
// must not take empty for permission.
QCoro::Task<std::optional<bool>> SettingsAccountDeletion::runCheck()
{
    const std::shared_ptr<SettingsService> service = m_context.providers().read(settingsServiceProvider);
    if (!service)
        co_return std::nullopt;
    QPointer<SettingsAccountDeletion> self(this);
    // Numbers the checks, as entering, retry and submit can each start one while another runs. If
    // check 4 answers after check 5 has begun, 4 is not the current number and m_check is left to
    // 5, but the caller of check 4 still gets its own result.
    const quint64 generation = ++m_checkGeneration;
    m_check = Check::running;
    refreshControls();
    QCoro::Task<std::optional<AccountDeleteCheckResult>> checking = service->checkAccountDelete();
    const std::optional<AccountDeleteCheckResult> answer = co_await checking;
    // After a wait the widget may be destroyed. The guarded pointer lives in the coroutine, so it
    // can be tested before a member is touched.
    if (!self)
        co_return std::nullopt;
    if (generation == m_checkGeneration) {
        m_check = !answer ? Check::failed : answer->allowed ? Check::allowed : Check::refused;
        refreshControls();
    }
    if (!answer)
        co_return std::nullopt;
    if (!answer->allowed)
        askToCancelSubscription(answer->sourceChannel);
    co_return answer->allowed;
}

// The check on entering and the one on submit can both be refused; the second refusal leaves the
// open dialog as it is.
void SettingsAccountDeletion::askToCancelSubscription(const std::optional<QString> &channel)
{
    if (m_cancelDialog && !m_cancelDialog->isClosed())
        return;
    m_cancelDialog = showCancelSubscriptionBeforeDeleteDialog(this, channel);
}

// Tests again what the button already required, then leaves the final word to a new server check:
// the answer from entering the page may be out of date by now.
void SettingsAccountDeletion::submitDelete()
{
    if (m_deleting)
        return;
    const QString typed = m_phrase->text().trimmed();
    if (typed != deletePhrase())
        return;
    QPointer<SettingsAccountDeletion> self(this);
    // The values go in as parameters, not captures. The lambda object is gone at the end of this
    // statement, and with it its captures, while parameters are copied into the coroutine and last
    // through the wait. The typed text is also fixed here, so edits during the check do not change
    // what is sent.
    [](QPointer<SettingsAccountDeletion> self, QString typed) -> QCoro::Task<> {
        QCoro::Task<std::optional<bool>> checking = self->runCheck();
        const std::optional<bool> allowed = co_await checking;
        if (!self)
            co_return;
        if (!allowed) {
            // No answer is no permission: the error line offers the check again.
            showSettingsTip(self, windowTexts(self).settingsSecurityDeleteCheckFailed());
            co_return;
        }
        // On a refusal runCheck() has already opened the dialog. m_deleting is tested again
        // because it is not yet set during the check: two quick presses start two checks, the
        // first to pass begins the deletion, and the second stops here.
        if (!*allowed || self->m_deleting)
            co_return;
        self->presentProgress(resolveDeleteAccountApiConfirmation(localeOf(self), typed));
    }(self, typed);
}

// Locks the page, opens the progress dialog and sends the request. m_deleting is set before the
// header and controls are refreshed, which removes the back action and disables the phrase, the
// button and the export link.
void SettingsAccountDeletion::presentProgress(QString confirmation)
{
    const std::shared_ptr<SettingsService> service = m_context.providers().read(settingsServiceProvider);
    if (!service || m_deleting)
        return;
    m_deleting = true;
    setHeader();
    refreshControls();
    QPointer<SettingsAccountDeletion> self(this);
    // The three callbacks are, in order, for a failure, for the button of the "deleted" phase, and
    // for the closing of the dialog. The last one unlocks the page, so both outcomes pass through
    // it.
    auto *progress = new DeletionProgress(
        this,
        [self] {
            if (self)
                showSettingsTip(self, windowTexts(self).settingsSecurityDeleteFailed());
        },
        [self] {
            if (self && self->m_hooks.onAccountDeleted)
                self->m_hooks.onAccountDeleted();
        },
        [self] {
            if (!self)
                return;
            // The flag goes first, since the two calls below read it. The phrase is not cleared,
            // so after a failure the button is armed again and the user can retry at once.
            self->m_deleting = false;
            self->setHeader();
            self->refreshControls();
        });
    QPointer<DeletionProgress> dialog(progress);
    // Takes its values as parameters for the same reason as in submitDelete(). The shared pointer
    // keeps the service alive until the answer is there.
    [](QPointer<DeletionProgress> dialog, std::shared_ptr<SettingsService> service, QString confirmation) -> QCoro::Task<> {
        QCoro::Task<std::optional<QJsonObject>> deleting = service->deleteAccount(confirmation);
        const std::optional<QJsonObject> answer = co_await deleting;
        // The progress object, its route or the open dialog may be gone after the wait, and both
        // outcomes below need an open dialog to act on.
        if (!dialog || !dialog->route() || dialog->route()->isClosed())
            co_return;
        // What does not count as done, a missing answer included if the rule says so, closes the
        // dialog and shows the failure tip.
        if (isAccountDeletionDone(answer))
            dialog->markDeleted();
        else
            dialog->fail();
    }(dialog, service, confirmation);
}

// Checks the trimmed address, empty before malformed so that each case gets its own tip, and sends
// the export request. Nothing is marked as exporting until these tests have passed and the service
// is there, so an early return leaves the page usable.
void SettingsAccountDeletion::submitExport()
{
    if (m_exporting)
        return;
    const QString address = m_email->text().trimmed();
    const S s = windowTexts(this);
    if (address.isEmpty()) {
        showSettingsTip(this, s.settingsSecurityEmailRequired());
        return;
    }
    if (!isSettingsEmail(address)) {
        showSettingsTip(this, s.settingsSecurityEmailInvalid());
        return;
    }
    const std::shared_ptr<SettingsService> service = m_context.providers().read(settingsServiceProvider);
    if (!service)
        return;
    m_exporting = true;
    refreshControls();
    QPointer<SettingsAccountDeletion> self(this);
    // Parameters again, not captures, so the address and the service last as long as the request.
    [](QPointer<SettingsAccountDeletion> self, std::shared_ptr<SettingsService> service, QString address) -> QCoro::Task<> {
        QCoro::Task<std::optional<QJsonObject>> exporting = service->exportData(address);
        const std::optional<QJsonObject> answer = co_await exporting;
        if (!self)
            co_return;
        // Cleared before the outcome is looked at, so the field and button come back on failure
        // too. A failed request stays on the page with the address still in the field.
        self->m_exporting = false;
        self->refreshControls();
        if (!answer) {
            showSettingsTip(self, windowTexts(self).settingsSecurityExportRequestFailed());
            co_return;
        }
        self->showPage(Page::exportDone);
    }(self, service, address);
}

} // namespace vexo
