#pragma once

#include "services/chat/render/chat_markdown_document.h"
#include "theme/vexo_type_scale.h"
#include "widgets/base/vexo_selectable_text.h"
#include "widgets/chat/markdown/chat_markdown_kept_drawing.h"
#include "widgets/chat/markdown/chat_markdown_link_press.h"

#include <QTextCursor>
#include <QWidget>

#include <array>
#include <optional>
#include <utility>
#include <vector>

class QTextDocument;

namespace vexo {

struct ChatMarkdownConfig;

// How one run of rich text looks: its base style and whether it may wrap.
struct ChatMarkdownTextLook
{
    VexoTextStyle style;
    bool wrap = true;
    // Leading (left, or right in a right-to-left window) unless absolute: each paragraph reads in
    // its own letters' direction, and its lines stand at the window's start edge.
    Qt::Alignment alignment = Qt::AlignLeft;
    // The width a wrapping text is to be shown at, when known (0: not known): it is laid out there
    // from the start instead of at its natural width first.
    int width = 0;
};

// Where a formula's source stands in a document, to be replaced by its image once typeset.
struct ChatMarkdownFormulaSpot
{
    int start = 0;
    int end = 0;
    QString tex; // trimmed and normalised for MathJax
    bool display = false;
};

// Fills document with inlines through the cursor API (never HTML): formats, openable links,
// inline code and formulas (their source at 72 % opacity until typeset, each listed in spots).
void fillChatMarkdownDocument(QTextDocument &document, const ChatMarkdownInlines &inlines,
                              const ChatMarkdownTextLook &look, const ChatMarkdownConfig &config,
                              std::vector<ChatMarkdownFormulaSpot> *spots = nullptr);
// Whether inlines hold a formula, which is typeset once the text is shown.
[[nodiscard]] bool chatMarkdownHoldsFormula(const ChatMarkdownInlines &inlines);

// One block of rich text, as tall as its text at the given width. A press and release on a link
// emits linkActivated with its target; the text itself opens nothing. A drag selects text (also
// one that began on a link), a double-click a word; the selection is drawn in the theme's
// selection colours and copies a typeset formula as the source it replaced. Its formulas are
// typeset through the window's ChatFormulaImages (when it has them): each one's source stays
// until its image is ready, then only this view changes size.
class ChatMarkdownTextView : public QWidget, public VexoSelectableText
{
    Q_OBJECT

public:
    ChatMarkdownTextView(const ChatMarkdownInlines &inlines, const ChatMarkdownTextLook &look,
                         const ChatMarkdownConfig &config, QWidget *parent = nullptr);
    // Plain text in one look (code, formula sources).
    ChatMarkdownTextView(const QString &plain, const ChatMarkdownTextLook &look, QWidget *parent = nullptr);
    ~ChatMarkdownTextView() override;

    [[nodiscard]] QString plainText() const;
    // Shows other text in the same view (a block that grew while streaming). Texts holding
    // formulas are typeset once, so they are not taken: false, and the view is unchanged.
    bool setInlines(const ChatMarkdownInlines &inlines, const ChatMarkdownTextLook &look, const ChatMarkdownConfig &config);
    void setPlainText(const QString &plain, const ChatMarkdownTextLook &look);
    [[nodiscard]] const QTextDocument &document() const { return *m_document; }
    // For a highlighter that only recolours the text.
    [[nodiscard]] QTextDocument &document() { return *m_document; }
    // The baseline of the first line at the view's width (0 when empty).
    [[nodiscard]] qreal firstBaseline() const;
    // The link target at a point of the widget; empty where there is none.
    [[nodiscard]] QString linkAt(QPoint point) const;
    // Formulas whose source still shows (rendering, or failed).
    [[nodiscard]] int formulasShownAsSource() const { return int(m_formulas.size()); }
    // How many times the text was drawn since the view was made; a paint of text drawn before
    // and unchanged since shows the kept drawing instead.
    [[nodiscard]] int drawCount() const { return m_drawing.drawCount(); }
    // How many times the text was laid out since the view was made (at any width).
    [[nodiscard]] int layoutCount() const { return m_layouts; }

    // VexoSelectableText
    // False for a text another widget selects in its place (a table's formula cell).
    [[nodiscard]] bool selectsText() const override { return m_selectsText; }
    void setSelectsText(bool selects) { m_selectsText = selects; }
    void selectTextUpTo(bool fromStart, QPointF at) override;
    void selectWholeText() override;
    void clearSelectedText() override;
    [[nodiscard]] QVariant selectionState() const override;
    void restoreSelection(const QVariant &state) override;
    [[nodiscard]] bool hasSelectedText() const override;
    [[nodiscard]] QString selectedText() const override;
    // The selected span in document positions, in reading order (empty: none).
    [[nodiscard]] std::pair<int, int> selectedSpan() const;

    [[nodiscard]] bool hasHeightForWidth() const override { return m_wrap; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

signals:
    void linkActivated(const QString &target);
    // A formula's image replaced its source.
    void formulaDrawn();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct TextSelection
    {
        int anchor = 0;
        int cursor = 0;
    };

    struct PendingFormula
    {
        QTextCursor source;
        QString tex;
        bool display;
    };

    void finishSetup(bool wrap);
    void fillPlain(const QString &plain, const ChatMarkdownTextLook &look);
    // The look with its alignment on the view's own side; the look's is kept for a direction change.
    [[nodiscard]] ChatMarkdownTextLook placed(const ChatMarkdownTextLook &look);
    // Realigns the text after the view's direction changed.
    void alignToStartEdge();
    // Starts the formulas once the view sits in a window that typesets them.
    void typesetFormulas();
    void showFormula(const QTextCursor &source, const QImage &image);
    // Before other text is filled in.
    void clearForNewText();
    // After the text changed: the kept sizes go and the view asks its layout again.
    void relayout();
    void forgetDrawing();
    // Lays the text out at width for a measure; the drawing it shows stays.
    void measureAt(qreal width) const;
    void layOutAtOwnWidth() const;
    [[nodiscard]] int textLength() const;
    // The position nearest a point of the widget: above the text its start, below it its end.
    [[nodiscard]] int offsetAt(QPointF at) const;
    // Only a change of what is selected is drawn again.
    void setSelection(std::optional<TextSelection> selection);

    QTextDocument *m_document;
    bool m_wrap = true;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    ChatMarkdownLinkPress m_linkPress;
    // Heights by width (width 0: none). A layout pass asks at the width it lays out and at others
    // (its minimum): with one answer kept they took turns, and each question laid the text out again.
    mutable std::array<std::pair<int, int>, 4> m_heights {};
    mutable std::size_t m_nextHeight = 0;
    mutable QSize m_naturalSize;
    mutable qreal m_hintWidth = -1; // the text width m_naturalSize was read at (-1: natural)
    std::vector<ChatMarkdownFormulaSpot> m_spots; // not yet handed to the window's formulas
    std::optional<VexoColor> m_formulaColor;
    QFont m_formulaFont;
    std::vector<PendingFormula> m_formulas;
    int m_formulaImages = 0;
    ChatMarkdownKeptDrawing m_drawing;
    std::optional<TextSelection> m_selection; // collapsed where a press fell, until it moves
    bool m_selectsText = true;
    bool m_selecting = false; // the left button is down: a move picks the selection's end
    QPoint m_pressAt;
    mutable int m_layouts = 0;
};

} // namespace vexo
