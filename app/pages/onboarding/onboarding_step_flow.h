#pragma once

#include "providers/provider.h"
#include "services/calendar/calendar_sync_state.h"
#include "services/onboarding/onboarding_extraction_review.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vexo {

class AppContext;
class CalendarSyncNotifier;
class OnboardingSpokenAnswer;
class VexoButton;
class VexoChip;
class VexoTextField;

enum class OnboardingStepKind { voice, calendar, memoryTypes, profile };

// The onboarding steps beside their step list: the first-run flow runs all four, the memory
// panel's know-you dialog the voice, memory-type and profile steps. Each step saves through the
// server before the next one shows; texts follow the window's language.
class OnboardingStepFlow : public QWidget
{
    Q_OBJECT

public:
    // Builds the voiceprint recorder of the voice step; it calls onRegistered once the server made
    // the voiceprint. Empty: the step shows the passage and can only be left for later.
    using RecorderFactory = std::function<QWidget *(AppContext &, QWidget *parent, std::function<void()> onRegistered)>;

    struct Options
    {
        QList<OnboardingStepKind> steps;
        RecorderFactory recorder;
        // true once the profile is saved and the server marked the onboarding completed; false
        // when the user skipped the last step.
        std::function<void(bool completed)> onFinished;
    };

    OnboardingStepFlow(AppContext &context, Options options, QWidget *parent = nullptr);

    [[nodiscard]] int currentIndex() const { return m_index; }
    [[nodiscard]] OnboardingStepKind currentStep() const { return m_options.steps.value(m_index); }
    [[nodiscard]] int stepCount() const { return int(m_options.steps.size()); }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] const QString &industry() const { return m_industry; }
    [[nodiscard]] VexoButton *primaryButton() const { return m_primary; }
    [[nodiscard]] VexoButton *secondaryButton() const { return m_secondary; }
    [[nodiscard]] QList<VexoChip *> choiceChips() const { return m_chips; }
    // The object names of the chips drawn selected (memory kinds, the industry).
    [[nodiscard]] const QStringList &selectedChoices() const { return m_selected; }
    [[nodiscard]] QList<VexoTextField *> profileFields() const { return m_fields; }
    [[nodiscard]] QWidget *recorder() const { return m_recorder; }
    // The profile step's voice shortcut and, once the server extracted a spoken introduction, its
    // review with the follow-up questions.
    [[nodiscard]] VexoButton *voiceShortcutButton() const { return m_voiceShortcut; }
    [[nodiscard]] const std::optional<OnboardingExtractionReview> &review() const { return m_review; }
    [[nodiscard]] OnboardingSpokenAnswer *spokenAnswer() const { return m_spoken; }
    [[nodiscard]] const QString &company() const { return m_company; }
    [[nodiscard]] QString detail(const QString &key) const { return m_details.value(key); }

    // The step's primary action (continue, save, finish) and its secondary one (later, skip).
    void pressPrimary();
    void pressSecondary();
    // The review's actions: record the introduction again, answer a follow-up question by text
    // (what was typed under it) or by voice.
    void recordIntroduction();
    void answerByText(const QString &question);
    void answerByVoice(const QString &question);

signals:
    void calendarSelectionAnswered();

private slots:
    // The calendar step follows the sync holder: its row, the calendar choice after a sign-in, the
    // system's permission prompt and the holder's messages.
    void followCalendarSync();

private:
    void render();
    void next();
    void finish(bool completed);
    QWidget *buildStepList(QWidget *parent);
    QWidget *buildVoice(QWidget *parent);
    QWidget *buildCalendar(QWidget *parent);
    QWidget *buildMemoryTypes(QWidget *parent);
    QWidget *buildProfile(QWidget *parent);
    void saveMemoryTypes();
    void saveProfile();
    QWidget *buildReview(QWidget *parent);
    void takeIntroduction(std::optional<OnboardingExtraction> extraction);
    void takeAnswer(const QString &question, std::optional<OnboardingExtraction> extraction);
    void fillFormFromReview();
    OnboardingSpokenAnswer &spoken();
    void connectOutlook();
    // The window's sync holder, made on first use with the desktop's browser.
    std::shared_ptr<CalendarSyncNotifier> calendarSync();
    QCoro::Task<void> selectOutlookCalendars();
    void promptCalendarPermission();
    void toast(const QString &text);

    AppContext &m_context;
    Options m_options;
    int m_index = 0;
    bool m_busy = false;
    bool m_voiceConsent = false;
    bool m_voiceRegistered = false;
    QHash<QString, bool> m_memoryChoice; // kind → on, once the user touched it or the settings came
    QString m_industry;
    QString m_company;
    QHash<QString, QString> m_details;
    QPointer<QWidget> m_body;
    QPointer<QWidget> m_recorder;
    VexoButton *m_primary = nullptr;
    VexoButton *m_secondary = nullptr;
    QList<VexoChip *> m_chips;
    QStringList m_selected;
    QList<VexoTextField *> m_fields;
    VexoButton *m_voiceShortcut = nullptr;
    std::optional<OnboardingExtractionReview> m_review;
    QHash<QString, QString> m_answerDrafts; // follow-up question → what the user typed
    OnboardingSpokenAnswer *m_spoken = nullptr;
    // What the calendar step last saw of the sync holder, so each message and offer is told once.
    std::optional<QString> m_calendarMessage;
    CalendarSyncRecoveryKind m_calendarRecovery = CalendarSyncRecoveryKind::none;
    bool m_calendarDialogOpen = false;
};

// The window's voiceprint recorder for the voice steps of every onboarding (the first-run flow and
// the memory panel's know-you dialog); the app's onboarding module fills it. Empty: "later" only.
struct OnboardingRecorderSlot
{
    OnboardingStepFlow::RecorderFactory factory;
};
extern const Provider<OnboardingRecorderSlot> onboardingRecorderProvider;

} // namespace vexo
