#pragma once

#include "widgets/base/vexo_common.h"

#include <optional>

class QScrollArea;

namespace vexo {

class S;
class VexoText;

// A reply's thought: a bordered box whose header says thinking or done (with the duration), and
// whose text shows while expanded. Not tappable while the assistant is still thinking.
class ChatThoughtSection : public VexoPressable
{
    Q_OBJECT

public:
    ChatThoughtSection(const QString &text, bool isThinking, std::optional<qint64> startMs, std::optional<qint64> endMs,
        QWidget *parent = nullptr);

    void setExpanded(bool expanded);
    [[nodiscard]] bool isExpanded() const { return m_expanded; }
    [[nodiscard]] QString headerText() const;
    // What the header says for a thought in this state.
    [[nodiscard]] static QString headerTextOf(
        const S &s, bool isThinking, std::optional<qint64> startMs, std::optional<qint64> endMs);

signals:
    void toggled(bool expanded);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VexoText *m_header = nullptr;
    QScrollArea *m_textArea = nullptr;
    bool m_expanded = false;
};

} // namespace vexo
