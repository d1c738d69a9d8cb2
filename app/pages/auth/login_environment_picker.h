#pragma once

#include "app/app_environment.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace vexo {

class AuthService;
class AuthStateNotifier;
class VexoDevToolsUnlock;
class VexoSingleSelectList;
class VexoText;

// The backend environments under the sign-in form, shown only while the developer tools are
// unlocked. A choice goes through the session's own environment switch, like the badge's.
class LoginEnvironmentPicker : public QWidget
{
    Q_OBJECT

public:
    LoginEnvironmentPicker(std::shared_ptr<AuthService> auth, AuthStateNotifier *state,
                           const VexoDevToolsUnlock *devTools, std::function<void(const QString &)> warn,
                           QWidget *parent = nullptr);

    // Null until it first shows.
    [[nodiscard]] VexoSingleSelectList *choices() const { return m_choices; }
    void choose(AppEnvironment environment);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fill();
    void rebuildChoices();
    [[nodiscard]] AppEnvironment current() const;

    std::shared_ptr<AuthService> m_auth;
    QPointer<AuthStateNotifier> m_state;
    std::function<void(const QString &)> m_warn;
    VexoText *m_title;
    VexoText *m_hint;
    VexoSingleSelectList *m_choices = nullptr;
    bool m_switching = false;
};

} // namespace vexo
