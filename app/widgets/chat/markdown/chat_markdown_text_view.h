#pragma once

#include "services/chat/render/chat_markdown_document.h"
#include "theme/vexo_type_scale.h"

#include <QWidget>

class QTextDocument;

namespace vexo {

struct ChatMarkdownConfig;

// How one run of rich text looks: its base style and whether it may wrap.
struct ChatMarkdownTextLook
{
    VexoTextStyle style;
    bool wrap = true;
    Qt::Alignment alignment = Qt::AlignLeft;
};

// Fills document with inlines through the cursor API (never HTML): formats, openable links,
// inline code and inline formulas (their source at 72 % opacity until typeset).
void fillChatMarkdownDocument(QTextDocument &document, const ChatMarkdownInlines &inlines,
                              const ChatMarkdownTextLook &look, const ChatMarkdownConfig &config);

// One block of rich text, as tall as its text at the given width. A press and release on a link
// emits linkActivated with its target; the text itself opens nothing.
class ChatMarkdownTextView : public QWidget
{
    Q_OBJECT

public:
    ChatMarkdownTextView(const ChatMarkdownInlines &inlines, const ChatMarkdownTextLook &look,
                         const ChatMarkdownConfig &config, QWidget *parent = nullptr);
    // Plain text in one look (code, formula sources).
    ChatMarkdownTextView(const QString &plain, const ChatMarkdownTextLook &look, QWidget *parent = nullptr);
    ~ChatMarkdownTextView() override;

    [[nodiscard]] QString plainText() const;
    [[nodiscard]] const QTextDocument &document() const { return *m_document; }
    // For a highlighter that only recolours the text.
    [[nodiscard]] QTextDocument &document() { return *m_document; }
    // The link target at a point of the widget; empty where there is none.
    [[nodiscard]] QString linkAt(QPoint point) const;

    [[nodiscard]] bool hasHeightForWidth() const override { return m_wrap; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

signals:
    void linkActivated(const QString &target);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void finishSetup(bool wrap);

    QTextDocument *m_document;
    bool m_wrap = true;
    QString m_pressedLink;
    mutable int m_measuredWidth = -1;
    mutable int m_measuredHeight = 0;
    mutable QSize m_naturalSize;
};

} // namespace vexo
