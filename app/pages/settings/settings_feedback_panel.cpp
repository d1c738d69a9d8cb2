/*
 * Shows the user's earlier feedback, one entry in detail, and a contact form, as three subpages of
 * which one body widget exists in the layout at a time. m_subpage says which one is current; the
 * render methods build a new body from the members and providers and hand it to replaceBody().
 * Moving between subpages also reports a header through the hooks, with a contact button on the
 * home page and a way back on the others. A submission runs as a coroutine that may outlive the
 * page it started from, so its state lives in the panel's members.
 */
#include "pages/settings/settings_feedback_panel.h"

#include "app/app_context.h"
#include "app/app_constant.h"
#include "pages/settings/settings_panel_frame.h"
#include "providers/provider_container.h"
#include "providers/settings_providers.h"
#include "services/settings/settings_extras_repository.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_empty_state.h"
#include "widgets/base/vexo_status.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_text_field.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vexo {

namespace {

// Returns the trimmed text under key a, or under key b when the first is blank. A value that is
// not a JSON string reads as empty, so a numeric createTime also leads to createdAt.
QString firstText(const QJsonObject &map, const char *a, const char *b = nullptr)
{
    const QString first = map.value(QLatin1String(a)).toString().trimmed();
    return first.isEmpty() && b ? map.value(QLatin1String(b)).toString().trimmed() : first;
}

// Ignores case and surrounding spaces; a missing or unfamiliar status counts as still pending.
bool isReplied(const QJsonObject &feedback)
{
    return feedback.value("status").toString().trimmed().toUpper() == QLatin1String("REPLIED");
}

VexoText *caption(const QString &text, VexoTextTone tone, QWidget *parent)
{
    auto *label = new VexoText(text, {.variant = VexoTextVariant::caption, .tone = tone}, parent);
    label->setWordWrap(true);
    return label;
}

// One earlier feedback: who, when, whether it was answered and the text; tapping opens it.
class FeedbackCard : public VexoPressable
{
public:
    FeedbackCard(const QJsonObject &feedback, const S &s, std::function<void()> onTap, QWidget *parent)
        : VexoPressable(parent)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(16, 12, 16, 12);
        auto *top = new QHBoxLayout;
        top->addWidget(new VexoText(s.settingsFeedbackSelf(), {.variant = VexoTextVariant::body,
                                                               .weight = VexoTextWeight::semibold},
                                    this));
        top->addWidget(caption(firstText(feedback, "createTime", "createdAt"), VexoTextTone::tertiary, this), 1);
        top->addWidget(caption(isReplied(feedback) ? s.settingsFeedbackReplied() : s.settingsFeedbackPending(),
                               isReplied(feedback) ? VexoTextTone::success : VexoTextTone::secondary, this));
        column->addLayout(top);
        auto *content = new VexoText(feedback.value("content").toString(), {.variant = VexoTextVariant::body,
                                                                             .maxLines = 3, .ellipsis = true},
                                     this);
        column->addWidget(content);
        // The labels would otherwise take the mouse events themselves; made transparent, they let
        // a click anywhere on the card reach the card. This has to run after the labels are
        // created, as it only covers the children that exist by then.
        for (QWidget *child : findChildren<QWidget *>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        setSemanticLabel(s.settingsFeedbackViewDetailA11y());
        setOnTap(std::move(onTap));
    }

protected:
    void onPressableStateChanged() override
    {
        // The whole card dims while it is held down, since the opacity belongs to the card and not
        // to a label.
        setDrawOpacity(pressed() ? 0.68 : 1.0);
        update();
    }
};

} // namespace

SettingsFeedbackPanel::SettingsFeedbackPanel(AppContext &context, SettingsPanelHooks hooks, QWidget *parent)
    : QWidget(parent), m_context(context), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("settingsFeedbackPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The list is redrawn on a provider change only while the home page is showing. The detail
    // page keeps the entry it was opened with, and the contact form is not rebuilt under the
    // user's typing.
    if (auto holder = m_context.providers().read(feedbackSettingsProvider)) {
        connect(holder.get(), &CachedStateHolder::changed, this, [this] {
            if (m_subpage == Subpage::home)
                renderHome();
        });
    }
    followWindowTexts(this, [this] {
        // Forgetting the kind makes renderHome() rebuild even a loading page, which it would
        // otherwise leave as it is.
        m_homeKind = -1;
        if (m_subpage == Subpage::home) {
            renderHome();
            syncHomeHeader();
        } else if (m_subpage == Subpage::detail) {
            renderDetail();
        } else {
            renderContact();
        }
    });
    renderHome();
    QPointer<SettingsFeedbackPanel> self(this);
    // The first header is reported from the event loop, after the constructor has returned, so the
    // receiver is not called with a half-built panel. The subpage is checked again because another
    // page may have been opened by then, and its header must stay.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self && self->m_subpage == Subpage::home)
                self->syncHomeHeader();
        },
        Qt::QueuedConnection);
}

SettingsFeedbackPanel::~SettingsFeedbackPanel()
{
    // The button was handed out with the header and may sit under another parent by now, yet its
    // action captures this panel, so it must not outlive it. The QPointer is null if the button is
    // already gone, and deleting null does nothing.
    delete m_headerButton.data();
}

void SettingsFeedbackPanel::replaceBody(QWidget *body)
{
    if (m_body) {
        // A tap inside the old body may be what brought this change.
        m_body->hide();
        m_body->deleteLater();
    }
    // The new body joins the layout only after the old one is hidden. The cards belonged to the
    // old body, so the list is emptied here and renderHome() fills it again afterwards.
    m_body = body;
    m_cards.clear();
    layout()->addWidget(body);
    body->show();
}

// Builds the home page from the provider's state: a loading body while there is no value, then an
// empty state or one card per entry. Without a holder the current body stays untouched.
void SettingsFeedbackPanel::renderHome()
{
    const auto holder = m_context.providers().read(feedbackSettingsProvider);
    if (!holder)
        return;
    const auto &state = holder->state();
    const S s = windowTexts(this);
    if (!state.value) {
        // m_homeKind is 0 for loading, 1 for content and -1 for nothing to keep. Repeated changes
        // without a value leave the loading body alone; content is rebuilt each time, as the
        // entries may differ.
        if (m_homeKind == 0)
            return;
        m_homeKind = 0;
        replaceBody(new SettingsPanelLoading(this));
        return;
    }
    m_homeKind = 1;
    auto *body = new QWidget(this);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QList<QWidget *> cards;
    if (state.value->feedbacks.isEmpty()) {
        // The design system's empty state lays each line out at its own width; a wrapped label
        // centred in the column kept the width of its first line and showed two words.
        auto *empty = new VexoEmptyState({.icon = QStringLiteral("assets/icons/vexo/chat-bubble.svg"),
                                          .title = s.settingsFeedbackEmptyTitle(),
                                          .description = s.settingsFeedbackEmptyMessage(),
                                          .layout = VexoEmptyStateLayout::page},
                                         nullptr, body);
        empty->setObjectName(QStringLiteral("settingsFeedbackEmpty"));
        column->addWidget(empty, 1);
    } else {
        for (const QJsonObject &feedback : state.value->feedbacks) {
            auto *section = new SettingsPanelSection(body);
            // The entry is captured by value, so the card still opens the right one after the
            // provider's list has been replaced.
            auto *card = new FeedbackCard(feedback, s, [this, feedback] { openDetail(feedback); }, section);
            section->addRow(card);
            column->addWidget(section);
            cards << card;
        }
        column->addStretch(1);
    }
    replaceBody(body);
    // Has to follow replaceBody(), which clears m_cards.
    m_cards = cards;
}

void SettingsFeedbackPanel::syncHomeHeader()
{
    // Without a receiver no contact button is made, since the header is the only place it would be
    // shown.
    if (!m_hooks.onHeaderChanged)
        return;
    const S s = windowTexts(this);
    // Deleted later and not at once, because the button's own tap can be what led here.
    if (m_headerButton)
        m_headerButton->deleteLater();
    auto *contact = new VexoButton(s.settingsFeedbackContactTitle(), [this] { openContact(); },
                                   {.variant = VexoButtonVariant::primary, .size = VexoControlSize::xs}, this);
    contact->setObjectName(QStringLiteral("settingsFeedbackContact"));
    // The button starts as a child of this panel without a place in its layout; hidden, it doesn't
    // appear in the panel's corner before the header takes it.
    contact->hide();
    m_headerButton = contact;
    m_hooks.onHeaderChanged(SettingsSubpageHeader{s.settingsFeedbackTitle(), {}, contact});
}

void SettingsFeedbackPanel::openDetail(const QJsonObject &feedback)
{
    // Copies the entry first, since renderDetail() reads only m_selected. That copy also lets a
    // language change draw the page again without the list.
    m_selected = feedback;
    m_subpage = Subpage::detail;
    renderDetail();
    if (m_hooks.onHeaderChanged)
        m_hooks.onHeaderChanged(
            SettingsSubpageHeader{windowTexts(this).settingsFeedbackDetailTitle(), [this] { goHome(); }, {}});
}

void SettingsFeedbackPanel::renderDetail()
{
    const S s = windowTexts(this);
    auto *body = new QWidget(this);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    QString name;
    // The nickname is optional: with no profile summary, no loaded value or a blank name, the
    // heading falls back to the general label used on the cards.
    if (const auto summary = m_context.providers().read(userProfileSummaryProvider); summary && summary->state().value)
        name = summary->state().value->nickname.trimmed();
    auto *mine = new SettingsPanelSection(body);
    auto *mineBody = new QWidget(mine);
    auto *mineColumn = new QVBoxLayout(mineBody);
    mineColumn->setContentsMargins(16, 12, 16, 12);
    auto *top = new QHBoxLayout;
    top->addWidget(new VexoText(name.isEmpty() ? s.settingsFeedbackSelf() : name,
                                {.variant = VexoTextVariant::body, .weight = VexoTextWeight::semibold}, mineBody),
                   1);
    top->addWidget(caption(isReplied(m_selected) ? s.settingsFeedbackReplied() : s.settingsFeedbackPending(),
                           isReplied(m_selected) ? VexoTextTone::success : VexoTextTone::secondary, mineBody));
    mineColumn->addLayout(top);
    auto *content = new VexoText(m_selected.value("content").toString(), {.variant = VexoTextVariant::body}, mineBody);
    content->setWordWrap(true);
    mineColumn->addWidget(content);
    const QString created = firstText(m_selected, "createTime", "createdAt");
    if (!created.isEmpty())
        mineColumn->addWidget(caption(created, VexoTextTone::tertiary, mineBody));
    mine->addRow(mineBody);
    column->addWidget(mine);
    const QString reply = firstText(m_selected, "replyContent", "reply");
    // Whether a reply section appears depends on the reply's text and not on the status, so an
    // entry marked as replied but without text still shows the processing note.
    if (reply.isEmpty()) {
        column->addWidget(caption(s.settingsFeedbackProcessing(), VexoTextTone::secondary, body));
    } else {
        auto *theirs = new SettingsPanelSection(body);
        auto *theirsBody = new QWidget(theirs);
        auto *theirsColumn = new QVBoxLayout(theirsBody);
        theirsColumn->setContentsMargins(16, 12, 16, 12);
        theirsColumn->addWidget(new VexoText(s.settingsFeedbackSupport(), {.variant = VexoTextVariant::body,
                                                                           .weight = VexoTextWeight::semibold},
                                             theirsBody));
        auto *replyText = new VexoText(reply, {.variant = VexoTextVariant::body}, theirsBody);
        replyText->setWordWrap(true);
        theirsColumn->addWidget(replyText);
        const QString replied = firstText(m_selected, "replyTime", "replyAt");
        if (!replied.isEmpty())
            theirsColumn->addWidget(caption(replied, VexoTextTone::tertiary, theirsBody));
        theirs->addRow(theirsBody);
        column->addWidget(theirs);
    }
    column->addStretch(1);
    replaceBody(body);
}

void SettingsFeedbackPanel::openContact()
{
    // A new visit to the form starts without the success notice, so this is reset before
    // rendering. m_submitting is left alone: reopening the form while a request is running shows
    // it as busy and blocks a second one.
    m_submitted = false;
    m_subpage = Subpage::contact;
    renderContact();
    if (m_hooks.onHeaderChanged)
        m_hooks.onHeaderChanged(
            SettingsSubpageHeader{windowTexts(this).settingsFeedbackContactTitle(), [this] { goHome(); }, {}});
}

// Builds the contact form for its three states: ready, submitting and submitted. It is called
// again on every change of state or language, so whatever must survive a rebuild is kept in
// members.
void SettingsFeedbackPanel::renderContact()
{
    const S s = windowTexts(this);
    // Reads the field that is about to be replaced, so the typed text carries over into the new
    // one. After goHome() the pointer is null and the draft stays as it was.
    if (m_content)
        m_draft = m_content->text();
    auto *body = new QWidget(this);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    if (m_submitted) {
        auto *sent = new VexoInlineAlert({.title = s.settingsFeedbackSubmittedTitle(),
                                          .message = s.settingsFeedbackSubmittedMessage(),
                                          .tone = VexoTone::success},
                                         nullptr, body);
        sent->setObjectName(QStringLiteral("settingsFeedbackSent"));
        column->addWidget(sent);
    }
    column->addWidget(new VexoText(s.settingsFeedbackContactEmail(), {.variant = VexoTextVariant::body,
                                                                      .weight = VexoTextWeight::semibold},
                                   body));
    const auto holder = m_context.providers().read(feedbackSettingsProvider);
    // Without an address from the server (none yet, or blank) the deployment's configured one shows.
    QString address = holder && holder->value() ? holder->value()->supportEmail.trimmed() : QString();
    if (address.isEmpty())
        address = m_context.constants().settings().supportEmail;
    auto *emailSection = new SettingsPanelSection(body);
    auto *emailRow = new QWidget(emailSection);
    auto *emailLayout = new QHBoxLayout(emailRow);
    emailLayout->setContentsMargins(16, 12, 16, 12);
    auto *shownAddress = new VexoText(address, {.variant = VexoTextVariant::body}, emailRow);
    shownAddress->setObjectName(QStringLiteral("settingsFeedbackAddress"));
    emailLayout->addWidget(shownAddress, 1);
    if (!address.isEmpty()) {
        QPointer<SettingsFeedbackPanel> self(this);
        auto *copy = new VexoTextLink(s.settingsFeedbackCopy(),
                                      [self, address] {
                                          // The address is held by value and copied before the
                                          // check on the panel, so only the toast depends on the
                                          // panel still being there.
                                          QGuiApplication::clipboard()->setText(address);
                                          if (self)
                                              showVexoToast(self->window(), windowTexts(self).msgCopied());
                                      },
                                      {}, emailRow);
        copy->setObjectName(QStringLiteral("settingsFeedbackCopy"));
        emailLayout->addWidget(copy);
    }
    emailSection->addRow(emailRow);
    column->addWidget(emailSection);
    column->addWidget(new VexoText(s.settingsFeedbackContentLabel(), {.variant = VexoTextVariant::body,
                                                                      .weight = VexoTextWeight::semibold},
                                   body));
    VexoTextField::Options options;
    options.hintText = s.settingsFeedbackContentHint();
    options.maxLines = 4;
    options.minLines = 4;
    // The field is locked only while a request is running; after a success it can be edited again,
    // but the button below stays disabled until the form is reopened.
    options.enabled = !m_submitting;
    m_content = new VexoTextField(options, body);
    m_content->setObjectName(QStringLiteral("settingsFeedbackContent"));
    m_content->setText(m_draft);
    column->addWidget(m_content);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    // Submitting is tested first, so the busy label wins over the submitted one.
    const QString label = m_submitting ? s.settingsFeedbackSubmitting()
                          : m_submitted ? s.settingsFeedbackSubmitted()
                                        : s.settingsFeedbackSubmit();
    m_submit = new VexoButton(label, [this] { submit(); },
                              {.variant = m_submitted ? VexoButtonVariant::inactive : VexoButtonVariant::primary,
                               .loading = m_submitting},
                              body);
    m_submit->setObjectName(QStringLiteral("settingsFeedbackSubmit"));
    m_submit->setEnabledFlag(!m_submitting && !m_submitted);
    actions->addWidget(m_submit);
    column->addLayout(actions);
    column->addStretch(1);
    replaceBody(body);
}

// Returns to the list from either subpage and resets what belonged to them. The draft is dropped
// only after a successful submission; this must be decided before m_submitted is cleared.
void SettingsFeedbackPanel::goHome()
{
    m_subpage = Subpage::home;
    m_selected = {};
    if (m_submitted)
        m_draft.clear();
    // The form's widgets go with the old body, so the pointers are cleared to keep a later
    // renderContact() or submit() from reading a deleted field.
    m_content = nullptr;
    m_submit = nullptr;
    m_submitted = false;
    // Without this a list that is still loading would match the remembered kind, and renderHome()
    // would return with the subpage's body still showing.
    m_homeKind = -1;
    renderHome();
    syncHomeHeader();
}

void SettingsFeedbackPanel::submit()
{
    // Covers a second tap during a request, a repeat after success and a call while no form is
    // open.
    if (m_submitting || m_submitted || !m_content)
        return;
    // Text made only of spaces counts as empty and is not sent. The trimmed copy is taken before
    // renderContact() replaces the field.
    const QString text = m_content->text().trimmed();
    if (text.isEmpty()) {
        showVexoToast(window(), windowTexts(this).settingsFeedbackContentRequired());
        return;
    }
    const auto extras = m_context.providers().read(settingsExtrasRepositoryProvider);
    if (!extras)
        return;
    // Set before rendering, so the rebuilt form shows the busy button and a locked field, and
    // before the request starts, so the guard above already holds.
    m_submitting = true;
    renderContact();
    QPointer<SettingsFeedbackPanel> self(this);
    // The lambda captures nothing and takes its values as parameters: those are copied into the
    // coroutine's frame, while captures would vanish with the temporary lambda at the first
    // suspension. The shared pointer keeps the repository alive during the request.
    [](QPointer<SettingsFeedbackPanel> self, std::shared_ptr<SettingsExtrasRepository> extras,
       QString text) -> QCoro::Task<> {
        const bool ok = co_await extras->submitFeedback(text);
        // The panel may have been destroyed while the request was running; no member may be
        // touched before this check.
        if (!self)
            co_return;
        self->m_submitting = false;
        if (ok) {
            self->m_submitted = true;
            // Marks the feedback provider's data as outdated, since the list now lacks the entry
            // just sent.
            invalidateSettingsHolder(self->m_context.providers(), feedbackSettingsProvider);
        } else {
            // On failure m_submitted stays false, and the rebuilt form offers the text again for
            // another try.
            showVexoToast(self->window(), windowTexts(self).settingsFeedbackSubmitFailed(), {.tone = VexoTone::danger});
        }
        // If the user has left the form meanwhile, rendering it would put it over the page now
        // open; the members alone carry the result.
        if (self->m_subpage == Subpage::contact)
            self->renderContact();
    }(self, extras, text);
}

} // namespace vexo
