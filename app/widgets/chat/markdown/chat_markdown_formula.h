#pragma once

#include "theme/vexo_type_scale.h"

#include <QWidget>

namespace vexo {

class ChatMarkdownTextView;

// A display formula: 8 px outside and inside above and below, a box in the subtle background,
// the formula centred and scrolled sideways when wider than the reply. It shows the formula's
// source at 72 % opacity of the text colour, the fallback of an untypeset formula.
class ChatMarkdownFormulaBlock : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kFallbackOpacity = 0.72;
    static constexpr int kGap = 8;

    ChatMarkdownFormulaBlock(const QString &content, const QString &raw, const VexoTextStyle &style,
                             const VexoColor &background, QWidget *parent = nullptr);

    [[nodiscard]] const QString &raw() const { return m_raw; }
    [[nodiscard]] ChatMarkdownTextView *formulaView() const { return m_view; }

private:
    QString m_raw;
    ChatMarkdownTextView *m_view = nullptr;
};

} // namespace vexo
