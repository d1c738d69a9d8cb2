#pragma once

#include "pages/settings/settings_panels.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

namespace vexo {

class AppContext;
class VexoButton;
class VexoTextField;

// The user's earlier feedback with the support team's replies, one in full, and the contact page
// with the support address and a form for new feedback.
class SettingsFeedbackPanel : public QWidget
{
    Q_OBJECT

public:
    enum class Subpage { home, detail, contact };

    SettingsFeedbackPanel(AppContext &context, SettingsPanelHooks hooks, QWidget *parent = nullptr);
    // The header's button sits in the page's title bar; it goes with the panel.
    ~SettingsFeedbackPanel() override;

    [[nodiscard]] Subpage subpage() const { return m_subpage; }
    [[nodiscard]] QList<QWidget *> cards() const { return m_cards; }
    [[nodiscard]] VexoTextField *contentField() const { return m_content; }
    [[nodiscard]] VexoButton *submitButton() const { return m_submit; }
    [[nodiscard]] bool submitted() const { return m_submitted; }
    [[nodiscard]] QWidget *contactButton() const { return m_headerButton; }
    void openDetail(const QJsonObject &feedback);
    void openContact();
    void goHome();
    void submit();

private:
    void renderHome();
    void renderDetail();
    void renderContact();
    void syncHomeHeader();
    void replaceBody(QWidget *body);

    AppContext &m_context;
    SettingsPanelHooks m_hooks;
    Subpage m_subpage = Subpage::home;
    QJsonObject m_selected;
    QPointer<QWidget> m_body;
    QPointer<QWidget> m_headerButton;
    QList<QWidget *> m_cards;
    VexoTextField *m_content = nullptr;
    VexoButton *m_submit = nullptr;
    QString m_draft;
    bool m_submitting = false;
    bool m_submitted = false;
    int m_homeKind = -1;
};

} // namespace vexo
