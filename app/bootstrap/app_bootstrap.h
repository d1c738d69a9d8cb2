#pragma once

#include "bootstrap/app_modules.h"

#include <QList>
#include <QObject>

#include <memory>

namespace vexo {

class ApiService;

// The main window's start-up, strictly in order; each step awaited before the next. A step that fails
// stops the start-up there (logged with its name); retry() carries on from that step.
class AppBootstrap : public QObject
{
    Q_OBJECT

public:
    AppBootstrap(AppContext &context, const AppModules &modules, QObject *parent = nullptr);
    ~AppBootstrap() override;

    // True when every step ran; false when one failed (see failedStep()).
    QCoro::Task<bool> run();
    QCoro::Task<bool> retry() { return run(); }

    [[nodiscard]] QString failedStep() const { return m_failedStep; }
    [[nodiscard]] QString failure() const { return m_failure; }
    [[nodiscard]] QStringList stepNames() const;
    [[nodiscard]] const std::shared_ptr<ApiService> &apiService() const { return m_apiService; }

signals:
    void stepFailed(const QString &step, const QString &message);
    // The last step: the root component may now be built.
    void readyForRoot();

private:
    struct Step
    {
        QString name;
        std::function<QCoro::Task<StepResult>()> run;
    };
    void addModuleStep(const QString &name, const AppModules::Step &step);
    void buildSteps();

    AppContext &m_context;
    const AppModules &m_modules;
    QList<Step> m_steps;
    qsizetype m_next = 0;
    bool m_running = false;
    QString m_failedStep;
    QString m_failure;
    WindowDisplayOptions m_displayOptions;
    std::shared_ptr<ApiService> m_apiService;
};

} // namespace vexo
