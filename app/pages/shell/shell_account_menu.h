#pragma once

#include "models/account_menu_key.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vexo {

class ShellAccountMenuRow;

// The sidebar's account menu: who is signed in, the plan and usage the app knows, the settings
// entries and sign-out. An overlay over the whole window whose card sits above the account entry;
// a click outside closes it. UI thread only.
class ShellAccountMenu : public QWidget
{
    Q_OBJECT

public:
    struct Data
    {
        QString nickname;
        std::optional<QString> avatarUrl; // the stored picture; the initial without one
        // Each row shows only when its value is known.
        std::optional<QString> plan;
        std::optional<QString> recordingDuration;
        std::optional<QString> modelCalls;
        std::optional<QString> cloudStorage;
    };
    static constexpr int kCardWidth = 264;

    // window: the widget the overlay covers; anchor: the account entry the card stands on.
    ShellAccountMenu(QWidget *window, QWidget *anchor, Data data);

    void setData(const Data &data);
    [[nodiscard]] const Data &data() const { return m_data; }
    [[nodiscard]] QWidget *card() const { return m_card; }
    // Labels of the rows on show, in order (value rows as "label value").
    [[nodiscard]] QStringList rowTexts() const;
    // Presses the entry with this label, as a click would; false when it is absent or disabled.
    bool press(const QString &label);
    // The entry with this label, enabled or not; none when it is not on show.
    [[nodiscard]] QWidget *entry(const QString &label) const;

signals:
    // Settings, at a menu entry or at its first page.
    void settingsRequested(std::optional<AccountMenuKey> key);
    void signOutRequested();
    // The paywall: the first-pay cashier or the plan comparison.
    void upgradeRequested();
    void closed();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void dismiss();

private:
    void rebuild();
    void place();

    QPointer<QWidget> m_anchor;
    // Where the focus goes back to when the menu closes.
    QPointer<QWidget> m_previousFocus;
    Data m_data;
    QWidget *m_card = nullptr;
    QList<ShellAccountMenuRow *> m_rows;
    bool m_dismissed = false;
};

} // namespace vexo
