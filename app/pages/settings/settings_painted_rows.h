#pragma once

#include "widgets/base/vexo_text.h"

#include <QFont>
#include <QList>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

class QPainter;
class QTextLayout;

namespace vexo {

// A plain text in at most a few lines at a width, the last shown line cut with an ellipsis when
// the text goes on. Shaped once per width and drawn from its glyphs: a row list asks for the same
// texts at the same width on every measure and paint.
class SettingsRowText
{
public:
    SettingsRowText();
    SettingsRowText(QString text, const VexoTextStyle &style, int maxLines);
    SettingsRowText(QString text, QFont font, double lineHeight, int maxLines);
    SettingsRowText(SettingsRowText &&) noexcept;
    SettingsRowText &operator=(SettingsRowText &&) noexcept;
    ~SettingsRowText();

    [[nodiscard]] const QString &text() const { return m_text; }
    [[nodiscard]] const QFont &font() const { return m_font; }
    [[nodiscard]] int maxLines() const { return m_maxLines; }
    // How many times the text has been shaped: a row measured and painted at one width, once.
    [[nodiscard]] int shapes() const { return m_shapes; }
    [[nodiscard]] double lineHeight() const { return m_lineHeight; }
    // Lines shown at this width, at least one.
    [[nodiscard]] int lineCount(int width, Qt::LayoutDirection direction);
    [[nodiscard]] int height(int width, Qt::LayoutDirection direction);
    // The shown lines, one line height each, from topLeft, aligned to the direction's start.
    void draw(QPainter &p, QPointF topLeft, int width, Qt::LayoutDirection direction);
    // The text each shown line draws (the last with its ellipsis when cut).
    [[nodiscard]] QStringList shownLines(int width, Qt::LayoutDirection direction);

private:
    void layOut(int width, Qt::LayoutDirection direction);

    QString m_text;
    QFont m_font;
    int m_maxLines = 1;
    double m_lineHeight = 0;
    int m_shapes = 0;
    // The text's one-line width bounds in em, once; (-1, -1) when not known.
    std::optional<std::pair<double, double>> m_bounds;
    // The text shaped at one width in one direction.
    struct Shaping
    {
        int width = -1;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        int shown = 0;
        std::unique_ptr<QTextLayout> layout;
        // The last shown line with its ellipsis, when the text goes on past it.
        std::unique_ptr<QTextLayout> cut;
    };
    // The shaping last asked for, and the ones before it, latest first.
    Shaping m_shaping;
    std::array<Shaping, 3> m_spares;
};

// Shaped row texts handed from one build of a list to the next: a list built again over the same
// texts (the user back on the page, the list fetched again unchanged) draws what the last one
// shaped instead of shaping every row again. Holds at most the last list's texts.
class SettingsRowTextShelf
{
public:
    // The kept text for this text in this font and line cap, else a new one.
    [[nodiscard]] SettingsRowText take(const QString &text, const QFont &font, double lineHeight, int maxLines);
    // Drops what the list being built did not take.
    void clear() { m_texts.clear(); }
    void put(SettingsRowText text);

private:
    std::unordered_multimap<QString, SettingsRowText> m_texts;
};

// The resolved style of a text role in a widget's theme, as VexoText draws it.
[[nodiscard]] VexoTextStyle settingsRowTextStyle(const QWidget *widget, VexoTextVariant variant, VexoTextTone tone,
                                                 VexoTextWeight weight = VexoTextWeight::regular);

// A settings card of rows painted in one widget: row heights are measured once per width and only
// the rows in the exposed area are drawn, so fifty rows cost their text layouts rather than fifty
// widget trees. A hovered row is tinted, a pressed one dimmed; a tap, Enter or Space activates a
// row; Up, Down, Home and End move a keyboard ring (kept in view of the scroll area around), and
// the list's accessible name is the ringed row's. Mirrors in right to left; follows the theme.
// Subclasses give the rows. UI thread.
class SettingsPaintedRows : public QWidget
{
    Q_OBJECT

public:
    struct Look
    {
        bool elevated = false; // the raised card (else the section surface)
        QMargins padding;      // between the card's edge and its rows
        bool dividers = false; // a 1 px divider between rows, inset 16 px
    };

    explicit SettingsPaintedRows(Look look, QWidget *parent = nullptr);
    ~SettingsPaintedRows() override;

    [[nodiscard]] virtual int rowCount() const = 0;
    // The row's box in the widget; empty for no row.
    [[nodiscard]] QRect rowRect(int row) const;
    [[nodiscard]] int rowAt(QPoint pos) const;
    // What the row is announced as when ringed.
    [[nodiscard]] QString rowName(int row) const { return row >= 0 && row < rowCount() ? rowAccessibleName(row) : QString(); }
    [[nodiscard]] int hoveredRow() const { return m_hovered; }
    [[nodiscard]] int focusedRow() const { return m_focused; }
    // Rings the row for the keyboard and brings it into view.
    void focusRow(int row);
    // How many times this list has shaped its rows' texts (texts kept from an earlier list
    // bring no shapes of their own).
    [[nodiscard]] virtual int textShapes() const { return 0; }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    struct RowState
    {
        bool hovered = false;
        bool pressed = false;
        bool ringed = false;
    };

    [[nodiscard]] virtual int measureRow(int row, int width) = 0;
    // rect: the row's box; the painter is already dimmed for a pressed row.
    virtual void paintRow(QPainter &p, int row, const QRect &rect, const RowState &state) = 0;
    [[nodiscard]] virtual QString rowAccessibleName(int row) const = 0;
    // at: where in the row the pointer tapped, none from the keyboard.
    virtual void activateRow(int row, std::optional<QPoint> at) = 0;
    // The hovered or ringed row changed, or the rows moved.
    virtual void rowsChanged() {}
    // Where the tint of a hovered row stands in its box.
    [[nodiscard]] virtual QRect hoverRect(const QRect &row) const { return row; }
    // The texts' layouts depend on the theme and direction: subclasses drop theirs here.
    virtual void stylesChanged() {}
    // The rows changed in number or content: heights are measured again.
    void invalidateRows();

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void ensureLayout(int width) const;
    void setHovered(int row);
    // The list's accessible name becomes the row's.
    void announce(int row);
    void updateRow(int row);

    Look m_look;
    mutable int m_layoutWidth = -1;
    mutable QList<int> m_tops; // rowCount() + 1 entries, relative to the rows' area
    mutable QList<std::pair<int, QList<int>>> m_measured; // the last few widths' tops
    int m_hovered = -1;
    int m_pressed = -1;
    int m_focused = -1;
    bool m_ringShown = false;
};

} // namespace vexo
