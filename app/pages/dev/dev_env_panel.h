#pragma once

#include "app/app_environment.h"

#include <QWidget>

#include <functional>

namespace vexo {

class FeatureTestTile;
class VexoPressable;
class VexoText;

// The card under the developer badge: one row per environment (the current one marked), a hint,
// and the tiles of the design-system gallery and the feature tests. Its texts are its window's.
class DevEnvPanel : public QWidget
{
    Q_OBJECT

public:
    explicit DevEnvPanel(QWidget *parent = nullptr);

    void setCurrent(AppEnvironment current);
    [[nodiscard]] AppEnvironment current() const { return m_current; }
    // The row of an environment, named "env:<name>".
    [[nodiscard]] VexoPressable *row(AppEnvironment environment) const;
    [[nodiscard]] FeatureTestTile *featureTestTile() const { return m_featureTests; }
    [[nodiscard]] FeatureTestTile *designSystemTile() const { return m_designSystem; }

signals:
    void environmentChosen(AppEnvironment environment);
    void featureTestsRequested();
    void designSystemRequested();

private:
    void applyTexts();

    AppEnvironment m_current = AppEnvironment::pro;
    VexoText *m_title;
    VexoText *m_hint;
    FeatureTestTile *m_designSystem;
    FeatureTestTile *m_featureTests;
};

} // namespace vexo
