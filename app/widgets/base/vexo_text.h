#pragma once

#include "theme/design_style/vexo_css_color.h"
#include "theme/vexo_colors.h"
#include "theme/vexo_type_scale.h"
#include "widgets/base/vexo_selectable_text.h"
#include "widgets/base/vexo_shaped_line.h"

#include <QLabel>

#include <array>
#include <utility>
#include <optional>
#include <vector>

namespace vexo {

enum class VexoTextVariant { display, title, titleSmall, bodyLarge, body, nav, label, caption, micro };
enum class VexoTextTone { primary, secondary, tertiary, meta, disabled, inverse, accent, danger, success, warning };
enum class VexoTextWeight { regular, medium, semibold, bold };

[[nodiscard]] QString textVariantName(VexoTextVariant variant);
[[nodiscard]] int textWeightValue(VexoTextWeight weight);
[[nodiscard]] VexoColor textToneColor(const VexoColors &colors, VexoTextTone tone);

// Text in one of the type roles, tinted by tone; plain text only. Re-reads the theme on change.
// With setSelectsText it selects by its own drag over the lines it draws and joins a selection
// area as one of its texts; off, it takes no pointer press (the press goes on to its parent).
class VexoText : public QLabel, public VexoSelectableText
{
    Q_OBJECT

public:
    struct Options
    {
        VexoTextVariant variant = VexoTextVariant::body;
        VexoTextTone tone = VexoTextTone::primary;
        VexoTextWeight weight = VexoTextWeight::regular;
        std::optional<VexoColor> color; // replaces the tone's colour
        std::optional<Qt::Alignment> textAlign;
        std::optional<int> maxLines;
        bool ellipsis = false;
        bool underline = false;
        // Every line this many times the font size high, in place of the role's own line height.
        std::optional<double> lineHeight;
        // Digits at equal advances (times, counts that change in place), whatever the font's own.
        bool tabularFigures = false;

        bool operator==(const Options &) const = default;
    };

    VexoText(const QString &text, Options options, QWidget *parent = nullptr);

    void setOptions(const Options &options);
    [[nodiscard]] const Options &options() const { return m_options; }
    // The resolved style the label draws with.
    [[nodiscard]] VexoTextStyle resolvedStyle() const;
    // The role's line height in pixels: every drawn line takes exactly this much.
    [[nodiscard]] double lineHeight() const;
    // How many lines the text takes at this width, before the line cap.
    [[nodiscard]] int lineCountForWidth(int width) const;
    // The text broken into lines at this width (a negative width breaks only at newlines). A
    // paragraph never ends on a line of one character: its line before gives up its last break.
    [[nodiscard]] QStringList lines(int width) const;
    // The width the widest paragraph needs to stay on one line, measured as lines are broken (a
    // font's own advance can fall short of it where fallback fonts set a line of another script).
    [[nodiscard]] int naturalWidth() const;
    // The direction each of those lines reads in: its paragraph's first strong letter, the
    // widget's direction for a paragraph without one.
    [[nodiscard]] QList<Qt::LayoutDirection> lineReadingDirections(int width) const;
    // The lines painted in a content area of this size: capped, only those that fit whole, the
    // last cut with an ellipsis when the text goes on.
    [[nodiscard]] QStringList drawnLines(QSize area) const;
    // How many lines painting has shaped so far: a repaint of an unchanged label shapes none.
    [[nodiscard]] int paintedLinesShaped() const { return m_paintedLinesShaped; }
    // How often the label's own layout (rich or selectable text) was run for a height: a width
    // asked for again in the same state runs none.
    [[nodiscard]] int labelHeightsMeasured() const { return m_labelHeightsMeasured; }

    // Off by default. A click that selects nothing goes on to the parent as a click of its own,
    // so a text inside a pressable row or header still taps it.
    void setSelectsText(bool selects);
    [[nodiscard]] bool selectsText() const override;
    void selectTextUpTo(bool fromStart, QPointF at) override;
    void selectWholeText() override;
    void clearSelectedText() override;
    // The label's own selection where the label selects (its interaction flags), else the text's.
    [[nodiscard]] bool hasSelectedText() const override;
    [[nodiscard]] QString selectedText() const override;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override;
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    // Applies the resolved style (font, colour, alignment, wrapping) again.
    void applyStyle();

    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

    virtual VexoTextStyle baseStyle() const;

private:
    // Rich or selectable text is left to the label's own drawing.
    [[nodiscard]] bool drawsOwnLines() const;
    [[nodiscard]] int cappedLineCount(int count) const;
    // A line's advance as drawn (with tabular figures when asked for).
    [[nodiscard]] double lineAdvance(const QString &line) const;
    // Where drawn lines stand in a content area: the first one's top, a line's left end.
    [[nodiscard]] double linesTop(const QRect &area, qsizetype count) const;
    [[nodiscard]] double lineLeft(const QRect &area, double advance) const;

    // The selection, in positions of the plain text (a rich text's as the label shows it).
    struct TextSelection
    {
        int anchor = 0;
        int cursor = 0;
    };
    [[nodiscard]] QString selectableText() const;
    [[nodiscard]] std::pair<int, int> selectedSpan() const;
    void setSelection(std::optional<TextSelection> selection);
    // The text position under a point of the widget: above the lines the start, below them the end.
    [[nodiscard]] int offsetAt(QPointF at);
    // Hands a click that selected nothing to the parent, as a press and a release there.
    void passClickToParent(const QMouseEvent &release);

    Options m_options;
    bool m_restyling = false;
    // The role's own line height, read with the style: layouts ask for it on every pass.
    std::optional<double> m_styleLineHeight;
    // Layouts ask for the same few widths many times; breaking a paragraph shapes all of it.
    struct BrokenLines
    {
        QString text;
        QFont font;
        int width = 0;
        bool wrap = false;
        bool tabular = false;
        QStringList lines;
        // Per line, its paragraph's own direction; none where the paragraph has no strong letter.
        QList<std::optional<Qt::LayoutDirection>> directions;
        // Per line, where it starts in the text.
        QList<int> starts;
    };
    [[nodiscard]] const BrokenLines &brokenLines(int width) const;
    mutable std::array<std::optional<BrokenLines>, 4> m_brokenLines;
    mutable int m_nextBrokenLines = 0;
    // The lines last painted, shaped, with what they were shaped for: a repaint draws their glyphs.
    struct PaintedLines
    {
        QString text;
        QFont font;
        QSize area;
        bool wrap = false;
        bool tabular = false;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        std::vector<VexoShapedLine> lines;
        // Per line, the part of the text it shows: from start, kept characters drawn as they
        // are; a cut line's ellipsis stands for everything up to end.
        struct Source
        {
            int start = 0;
            int kept = 0;
            int end = 0;
            bool cut = false;
        };
        std::vector<Source> sources;
    };
    [[nodiscard]] const PaintedLines &paintedLines(QSize area);
    std::optional<PaintedLines> m_painted;
    int m_paintedLinesShaped = 0;
    // The label's own height for a width, with everything its text layout reads: a rich text is
    // laid out as a whole document for each ask, and layouts ask for the same widths many times.
    struct LabelHeight
    {
        QString text;
        QFont font;
        int width = 0;
        Qt::TextFormat format = Qt::AutoText;
        bool wrap = false;
        QMargins margins;
        int margin = 0;
        int indent = 0;
        Qt::Alignment alignment;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        int height = 0;

        [[nodiscard]] bool sameState(const LabelHeight &other) const;
    };
    [[nodiscard]] int labelHeightForWidth(int width) const;
    mutable std::array<std::optional<LabelHeight>, 4> m_labelHeights;
    mutable int m_nextLabelHeight = 0;
    mutable int m_labelHeightsMeasured = 0;
    bool m_selectsText = false;
    std::optional<TextSelection> m_selection;
    bool m_selecting = false;
    bool m_dragged = false;
    QPointF m_pressAt;
    QPointF m_pressGlobal;
    bool m_textCursorSet = false;
};

// Short monospaced labels (kickers, amounts, technical values); the text is shown as given.
class VexoMonoLabel : public VexoText
{
    Q_OBJECT

public:
    VexoMonoLabel(const QString &text, VexoTextTone tone = VexoTextTone::secondary,
                  VexoTextWeight weight = VexoTextWeight::medium, std::optional<VexoColor> color = std::nullopt,
                  QWidget *parent = nullptr);
    // In the size of the options' type role (a time beside caption texts).
    VexoMonoLabel(const QString &text, const Options &options, QWidget *parent = nullptr);

protected:
    VexoTextStyle baseStyle() const override;

private:
    bool m_roleSize = false;
};

// The small heading above a group of rows; announced as a heading.
class VexoSectionLabel : public QWidget
{
    Q_OBJECT

public:
    VexoSectionLabel(const QString &text, std::optional<double> topPadding = std::nullopt,
                     std::optional<double> bottomPadding = std::nullopt, QWidget *parent = nullptr);

    [[nodiscard]] VexoText *label() const { return m_label; }

private:
    void applyPadding();

    VexoText *m_label;
    std::optional<double> m_top;
    std::optional<double> m_bottom;
};

} // namespace vexo
