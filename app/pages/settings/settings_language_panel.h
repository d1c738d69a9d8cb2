#pragma once

#include <QList>
#include <QString>
#include <QWidget>

namespace vexo {

class AppContext;
class S;
class SettingsCheckableRow;

// Follow the system or one of the eleven interface languages. A choice moves the check mark at
// once, is stored, reaches the request headers and the open meeting windows, and then switches
// this window's texts without a restart.
class SettingsLanguagePanel : public QWidget
{
    Q_OBJECT

public:
    // The option ids in their display order.
    static const QStringList kOptionIds;

    explicit SettingsLanguagePanel(AppContext &context, QWidget *parent = nullptr);

    [[nodiscard]] static QString labelFor(const S &s, const QString &id);
    [[nodiscard]] QString selectedId() const { return m_selected; }
    [[nodiscard]] SettingsCheckableRow *row(const QString &id) const;
    void select(const QString &id);

private:
    void render();

    AppContext &m_context;
    QString m_selected;
    QList<SettingsCheckableRow *> m_rows;
};

} // namespace vexo
