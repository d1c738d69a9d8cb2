#pragma once

#include "theme/vexo_colors.h"

#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>

class QPainter;

#include <functional>
#include <optional>

namespace vexo {

// What a panel asks the page's title bar to show instead of the entry's label.
struct SettingsSubpageHeader
{
    QString title;
    std::function<void()> back; // none: no back button
    QPointer<QWidget> trailing; // owned by the panel
};

// The padding of a settings column in an area this wide: at the start and end the section gap plus
// whatever keeps the column at most 760 wide (its padding included) and centred, so its content
// starts where the title bar's title does; the page gutter above, the spacious gap below.
[[nodiscard]] QMargins settingsMemoryContentInsets(int width);

// Keeps the widget's layout padded by settingsMemoryContentInsets of the widget's own width (a
// memory page's column takes the whole panel, edge to edge). Padded at once for the width it will
// be given, so its first layout is already at the column's width (rows measured once, not twice).
void followSettingsMemoryContentInsets(QWidget *column, int expectedWidth);

// A panel's short outcome: a toast over context's window for 2.4 s, in the default tone unless a
// failure asks for the danger one.
void showSettingsTip(QWidget *context, const QString &text, std::optional<VexoTone> tone = std::nullopt);

// The shared loading block of a panel: a spinner and the loading text, centred.
class SettingsPanelLoading : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsPanelLoading(QWidget *parent = nullptr);
};

// The shared error block: the message and a reload action under it.
class SettingsPanelError : public QWidget
{
    Q_OBJECT

public:
    // message reads the window's texts each time they change.
    SettingsPanelError(std::function<QString()> message, std::function<void()> retry, QWidget *parent = nullptr);
};

// A rounded box with a 1 px border, drawn over the exposed area only. The straight sides are plain
// fills and only the two corner bands go through the antialiased outline, so a tall card costs
// what its corners do rather than its whole outline on every frame.
void paintSettingsBox(QPainter &painter, const QRect &box, const QRect &exposed, int radius, const QColor &fill,
                      const QColor &border);

// The raised card of a settings or set-up page: the elevated fill in a rounded subtle border.
void paintSettingsCard(QPainter &painter, const QWidget &card, const QRect &exposed);

class SettingsCard : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override;
};

// A rounded card of rows on the panel's surface, with a title above when given.
class SettingsPanelSection : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsPanelSection(QWidget *parent = nullptr);

    void addRow(QWidget *row, bool dividerBelow = false);
    void clearRows();
    // Shows or hides the index-th divider.
    void setDividerShown(int index, bool shown);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QWidget *> m_dividers;
};

} // namespace vexo
