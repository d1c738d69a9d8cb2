#pragma once

#include "models/calendar_models.h"
#include "widgets/base/vexo_text.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vexo {

// A highlight line split at its leading number ("1." and the rest); none when the trimmed text
// does not start with digits and a full stop followed by at least one more character.
struct ScheduleAiHighlightParts
{
    QString number;
    QString rest;
};
[[nodiscard]] std::optional<ScheduleAiHighlightParts> splitScheduleAiHighlight(const QString &text);

// Markdown with every line feed kept as a hard break, as tall as its content, not selectable.
class ScheduleMarkdownText : public VexoText
{
public:
    ScheduleMarkdownText(const QString &markdown, bool semibold, QWidget *parent);
};

// The schedule's AI advice: a structured summary with highlight rows, Markdown text, or an empty
// state that offers to generate advice.
class ScheduleAiAdviceCard : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        CalendarAiDetail detail;
        QString suggestion; // untrimmed
        bool generating = false;
        std::function<void()> onGenerate; // none: no generate action is offered
    };

    explicit ScheduleAiAdviceCard(Options options, QWidget *parent = nullptr);

    [[nodiscard]] bool hasStructuredContent() const;
    [[nodiscard]] bool isEmpty() const;

private:
    Options m_options;
};

} // namespace vexo
