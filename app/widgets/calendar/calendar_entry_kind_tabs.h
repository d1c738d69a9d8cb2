#pragma once

#include "widgets/base/vexo_surface.h"

#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QVariantAnimation>

#include <functional>

namespace vexo {

class VexoButton;

// One tab of the schedule-type strip: the value it stands for, its label, the end of its key.
template <typename T>
struct CalendarEntryKindTab
{
    T value;
    QString label;
    QString keySuffix;
};

// The strip's row of tabs: narrower than its tabs it scrolls sideways, a vertical wheel included.
class HorizontalTabsScrollView : public QScrollArea
{
public:
    explicit HorizontalTabsScrollView(QWidget *parent);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }
    // Scrolls the least that shows the whole tab.
    void reveal(const QWidget *tab);
    void setOnWidthChanged(std::function<void(int width)> onWidthChanged) { m_onWidthChanged = std::move(onWidthChanged); }

protected:
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    std::function<void(int width)> m_onWidthChanged;
};

// How raised each tab of the strip stands (0 bare, 1 chosen). The form builds its strip again
// after every change, so this outlives the strips: each new strip aims it at its chosen tab, and
// a new choice glides there over 140 ms from wherever the tabs stand, even mid-way.
class CalendarEntryKindTabsMotion : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDurationMs = 140;

    explicit CalendarEntryKindTabsMotion(QObject *parent = nullptr);

    // The chosen tab of count tabs (-1: none). The first aim, or one at another count, takes the
    // tabs there at once; aiming where they already head starts nothing.
    void aim(qsizetype count, qsizetype chosen);
    [[nodiscard]] double raised(qsizetype index) const;
    [[nodiscard]] bool isMoving() const { return m_animation.state() == QAbstractAnimation::Running; }

signals:
    void moved();

private:
    QList<double> m_from;
    QList<double> m_shown;
    qsizetype m_chosen = -1;
    bool m_aimed = false;
    QVariantAnimation m_animation;
};

// The schedule-type strip without its value type: tabs by position.
class CalendarEntryKindTabStrip : public VexoSurface
{
    Q_OBJECT

public:
    static constexpr int kMinTabWidth = 76;

    struct Tab
    {
        QString label;
        QString keySuffix;
        bool selected = false;
    };

    // Without a motion the chosen tab stands raised at once.
    CalendarEntryKindTabStrip(const QList<Tab> &tabs, std::function<void(qsizetype index)> onPressed,
                              QWidget *parent = nullptr, CalendarEntryKindTabsMotion *motion = nullptr);

    // Every tab shares the track evenly, unless that leaves one under the least width: then every
    // tab takes the least width and the row scrolls.
    [[nodiscard]] static int tabWidth(int trackWidth, qsizetype count);
    [[nodiscard]] HorizontalTabsScrollView *scroller() const { return m_scroller; }
    [[nodiscard]] const QList<VexoButton *> &tabButtons() const { return m_buttons; }
    [[nodiscard]] CalendarEntryKindTabsMotion *motion() const { return m_motion; }

private:
    void placeTabs(int trackWidth);

    HorizontalTabsScrollView *m_scroller;
    QWidget *m_row;
    QList<VexoButton *> m_buttons;
    QPointer<VexoButton> m_selected;
    QPointer<CalendarEntryKindTabsMotion> m_motion;
};

// The schedule-type strip: a click on a tab reports the tab's value; the form then shows it
// selected when it builds the strip again.
template <typename T>
class CalendarEntryKindTabs : public CalendarEntryKindTabStrip
{
public:
    CalendarEntryKindTabs(QList<CalendarEntryKindTab<T>> tabs, const T &selected, std::function<void(const T &)> onSelected,
                          QWidget *parent = nullptr, CalendarEntryKindTabsMotion *motion = nullptr)
        : CalendarEntryKindTabStrip(stripTabs(tabs, selected),
                                    [tabs, onSelected = std::move(onSelected)](qsizetype index) {
                                        if (onSelected && index >= 0 && index < tabs.size())
                                            onSelected(tabs[index].value);
                                    },
                                    parent, motion)
    {
    }

private:
    static QList<Tab> stripTabs(const QList<CalendarEntryKindTab<T>> &tabs, const T &selected)
    {
        QList<Tab> strip;
        for (const auto &tab : tabs)
            strip.append({tab.label, tab.keySuffix, tab.value == selected});
        return strip;
    }
};

} // namespace vexo
