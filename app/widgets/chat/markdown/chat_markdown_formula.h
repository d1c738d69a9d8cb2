#pragma once

#include "services/chat/render/chat_markdown_document.h"
#include "theme/vexo_type_scale.h"

#include <QWidget>

namespace vexo {

struct ChatMarkdownConfig;
class ChatMarkdownTextView;

// A display formula: 8 px outside and inside above and below, a box in the subtle background,
// the formula centred and scrolled sideways when wider than the reply. Until the formula is
// typeset (and for good when it cannot be) its source shows at 72 % opacity of the text colour.
class ChatMarkdownFormulaBlock : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kFallbackOpacity = 0.72;
    static constexpr int kGap = 8;

    // formula: a display formula piece of a paragraph.
    ChatMarkdownFormulaBlock(const ChatMarkdownInline &formula, const VexoTextStyle &style,
                             const ChatMarkdownConfig &config, QWidget *parent = nullptr);

    [[nodiscard]] const QString &raw() const { return m_raw; }
    [[nodiscard]] ChatMarkdownTextView *formulaView() const { return m_view; }

private:
    QString m_raw;
    ChatMarkdownTextView *m_view = nullptr;
};

} // namespace vexo
