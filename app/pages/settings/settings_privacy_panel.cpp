/*
 * Lets the user ask for an export of the account's data and open the agreements. Three sibling
 * pages, the home list, the address form and the confirmation, are built once in one layout, and
 * show() decides which is visible. A tap on the export row leads to the form; submitExport()
 * checks the address and awaits the settings service, and a result leads to the confirmation. The
 * header hook gets a header with a way back for the form and the confirmation, and std::nullopt
 * for home.
 */
#include "pages/settings/settings_privacy_panel.h"

#include "app/app_context.h"
#include "pages/settings/settings_rows.h"
#include "providers/provider_container.h"
#include "services/settings/settings_service.h"
#include "utils/protocol_agreement.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_text_field.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"
#include "widgets/desktop_url_launcher.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace vexo {

// Builds the pages with empty texts. The callback given to bindWindowTexts() fills them in, so a
// new text belongs there and not in a widget's constructor call.
SettingsPrivacyPanel::SettingsPrivacyPanel(AppContext &context, SettingsPanelHooks hooks, QWidget *parent)
    : QWidget(parent), m_context(context), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("settingsPrivacyPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_home = new QWidget(this);
    auto *home = new QVBoxLayout(m_home);
    home->setContentsMargins(0, 0, 0, 0);
    home->setSpacing(12);
    auto *rights = new VexoText(QString(), {.variant = VexoTextVariant::body, .tone = VexoTextTone::secondary,
                                            .weight = VexoTextWeight::semibold},
                                m_home);
    home->addWidget(rights);
    auto *exportSection = new SettingsPanelSection(m_home);
    auto *exportTile = new SettingsValueTile([this] { openExport(); }, false, exportSection);
    exportTile->setObjectName(QStringLiteral("settingsPrivacyExport"));
    m_exportRow = exportTile;
    exportSection->addRow(exportTile);
    home->addWidget(exportSection);
    auto *links = new SettingsPanelSection(m_home);
    auto *terms = new SettingsValueTile([this] { openAgreement(false); }, false, links);
    terms->setObjectName(QStringLiteral("settingsPrivacyTerms"));
    auto *policy = new SettingsValueTile([this] { openAgreement(true); }, false, links);
    policy->setObjectName(QStringLiteral("settingsPrivacyPolicy"));
    m_termsRow = terms;
    m_policyRow = policy;
    links->addRow(terms, true);
    links->addRow(policy);
    home->addWidget(links);
    home->addStretch(1);
    layout->addWidget(m_home);

    m_form = new QWidget(this);
    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(12);
    auto *hint = new VexoText(QString(), {.variant = VexoTextVariant::body, .tone = VexoTextTone::secondary}, m_form);
    hint->setWordWrap(true);
    form->addWidget(hint);
    m_email = new VexoTextField({}, m_form);
    m_email->setObjectName(QStringLiteral("settingsPrivacyEmail"));
    form->addWidget(m_email);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    m_submit = new VexoButton(QString(), [this] { submitExport(); }, {}, m_form);
    m_submit->setObjectName(QStringLiteral("settingsPrivacySubmit"));
    actions->addWidget(m_submit);
    form->addLayout(actions);
    form->addStretch(1);
    layout->addWidget(m_form);

    m_done = new QWidget(this);
    auto *done = new QVBoxLayout(m_done);
    done->addStretch(1);
    auto *doneTitle = new VexoText(QString(), {.variant = VexoTextVariant::title, .weight = VexoTextWeight::semibold,
                                               .textAlign = Qt::AlignHCenter},
                                   m_done);
    auto *doneMessage = new VexoText(QString(), {.variant = VexoTextVariant::body, .tone = VexoTextTone::secondary,
                                                 .textAlign = Qt::AlignHCenter},
                                     m_done);
    doneMessage->setWordWrap(true);
    doneMessage->setMaximumWidth(280);
    done->addWidget(doneTitle, 0, Qt::AlignHCenter);
    done->addWidget(doneMessage, 0, Qt::AlignHCenter);
    done->addStretch(2);
    layout->addWidget(m_done);

    // The copied pointers stay valid because the labels and rows are children of the panel's
    // pages, so those used here alone need no member.
    bindWindowTexts(this, [=, this](const S &s) {
        rights->setText(s.settingsPrivacyDataRights());
        exportTile->setTexts(s.settingsPrivacyExport(), QString(), s.settingsPrivacyExportSubtitle());
        terms->setTexts(s.settingsPrivacyTerms(), QString());
        policy->setTexts(s.settingsPrivacyPolicy(), QString());
        hint->setText(s.settingsPrivacyExportHint());
        doneTitle->setText(s.settingsPrivacyExportCreatedTitle());
        doneMessage->setText(s.settingsPrivacyExportCreatedMessage());
        VexoTextField::Options options;
        options.label = s.commonEmail();
        // Texts can be applied again while an export runs, so the field and the button label
        // follow m_exporting; otherwise a language change would put the idle label back on a
        // button that is still disabled.
        options.enabled = !m_exporting;
        m_email->setOptions(options);
        m_submit->setLabel(m_exporting ? s.commonExporting() : s.commonExport());
        if (m_subpage != Subpage::home)
            setHeader();
    });
    show(Subpage::home);
}

// Keeps m_subpage and the visible page in step, so switch pages through here. The name hides
// QWidget::show() for this class: showing the panel itself through its own type needs the
// qualified call.
void SettingsPrivacyPanel::show(Subpage page)
{
    m_subpage = page;
    m_home->setVisible(page == Subpage::home);
    m_form->setVisible(page == Subpage::exportForm);
    m_done->setVisible(page == Subpage::exportDone);
}

void SettingsPrivacyPanel::setHeader()
{
    if (m_hooks.onHeaderChanged)
        m_hooks.onHeaderChanged(SettingsSubpageHeader{windowTexts(this).settingsPrivacyExport(), [this] { goHome(); }, {}});
}

// The page changes before the header, as in goHome() and after an export, so the hook runs when
// subpage() already gives the new page.
void SettingsPrivacyPanel::openExport()
{
    show(Subpage::exportForm);
    setHeader();
}

// Changes the page and the header and nothing else: a typed address stays in the field, and a
// running export goes on with the button still disabled.
void SettingsPrivacyPanel::goHome()
{
    show(Subpage::home);
    if (m_hooks.onHeaderChanged)
        m_hooks.onHeaderChanged(std::nullopt);
}

// Validates, then starts the export without blocking. The trimmed address is both checked and
// sent, so spaces around it do no harm.
void SettingsPrivacyPanel::submitExport()
{
    if (m_exporting)
        return;
    const QString address = m_email->text().trimmed();
    const S s = windowTexts(this);
    if (!isSettingsEmail(address)) {
        showVexoToast(window(), s.settingsPrivacyExportInvalidEmail());
        return;
    }
    const std::shared_ptr<SettingsService> service = m_context.providers().read(settingsServiceProvider);
    if (!service)
        return;
    // Set after the last early return; set any sooner, an invalid address or an absent service
    // would leave the panel refusing later submits.
    m_exporting = true;
    m_submit->setLabel(s.commonExporting());
    m_submit->setEnabledFlag(false);
    QPointer<SettingsPrivacyPanel> self(this);
    // The coroutine takes what it needs as parameters, which are copied into its frame. Captures
    // would live in the lambda object, which is gone after this statement while the coroutine may
    // still be waiting.
    [](QPointer<SettingsPrivacyPanel> self, std::shared_ptr<SettingsService> service, QString address) -> QCoro::Task<> {
        const std::optional<QJsonObject> result = co_await service->exportData(address);
        // The panel can be destroyed during the wait, so no member may be touched before this
        // check.
        if (!self)
            co_return;
        self->m_exporting = false;
        // Read anew, as the language may have changed during the wait.
        const S s = windowTexts(self);
        self->m_submit->setLabel(s.commonExport());
        self->m_submit->setEnabledFlag(true);
        // No result means the export failed: the form stays with its address and the button works
        // again, so the user can retry.
        if (!result) {
            showVexoToast(self->window(), s.settingsPrivacyExportFailed(), {.tone = VexoTone::danger});
            co_return;
        }
        self->show(Subpage::exportDone);
        self->setHeader();
    }(self, service, address);
}

// True opens the privacy policy and false the user terms. The language tag is read at the tap, so
// the link follows the current language.
void SettingsPrivacyPanel::openAgreement(bool privacy)
{
    const QUrl url = protocolAgreementUrl(m_context.constants().getFrontendShareHost(),
                                          protocolAgreementSlugName(privacy ? ProtocolAgreementSlug::privacy
                                                                            : ProtocolAgreementSlug::user),
                                          m_context.currentLanguageTag());
    // Only web links leave through the shell.
    openExternalUrlOnDesktop(url.toString(), ExternalUrlKind::Web);
}

} // namespace vexo
