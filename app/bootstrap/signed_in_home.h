#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedLayout;

namespace vexo {

class AppContext;

// The signed-in home of the main window: the first onboarding while the user still needs it, else
// the shell. It remembers the last answer, so a reload or a failed check never flips the page; with
// no answer yet a failure shows the shell and loading shows the progress page.
class SignedInHome : public QWidget
{
    Q_OBJECT

public:
    using PageFactory = std::function<QWidget *(AppContext &, QWidget *parent)>;
    enum class Page { progress, onboarding, shell };

    SignedInHome(AppContext &context, PageFactory createShell, PageFactory createOnboarding,
                 QWidget *parent = nullptr);

    [[nodiscard]] Page page() const { return m_page; }
    [[nodiscard]] QWidget *currentPage() const;

private:
    void update();
    void show(Page page);

    AppContext &m_context;
    PageFactory m_createShell;
    PageFactory m_createOnboarding;
    QStackedLayout *m_stack;
    QPointer<QWidget> m_current;
    std::optional<bool> m_lastAnswer;
    Page m_page = Page::progress;
    bool m_shown = false;
};

// Stands in for the onboarding flow until it is built: the setup title in the middle.
[[nodiscard]] QWidget *createOnboardingPlaceholder(QWidget *parent);

} // namespace vexo
