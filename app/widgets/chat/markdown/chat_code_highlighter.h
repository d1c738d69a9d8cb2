#pragma once

#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <vector>

namespace vexo {

struct VexoColors;

// What a highlighted run of code is.
enum class ChatCodeToken { keyword, type, string, number, comment };

// The rule set of a code block's language tag ("cpp", "py", "shell", ...); none for an unknown or
// empty tag, which stays plain.
struct ChatCodeRules
{
    struct Rule
    {
        QRegularExpression pattern;
        ChatCodeToken token;
    };
    std::vector<Rule> rules;
    // Strings (first group) and line comments (second group), read left to right so a comment
    // sign inside a string stays string and quotes inside a comment stay comment.
    QRegularExpression spans;
    // Block comments that may span lines ("/*" and "*/"); empty when the language has none.
    QString blockCommentStart;
    QString blockCommentEnd;

    [[nodiscard]] bool isEmpty() const { return rules.empty(); }
    [[nodiscard]] static const ChatCodeRules &forLanguage(const QString &language);
};

// Colours a code block's document by the rules of its language, in the theme's colours. Only the
// colour changes, so the text keeps its layout. Highlights at once on creation.
class ChatCodeHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    ChatCodeHighlighter(const ChatCodeRules &rules, const VexoColors &colors, QTextDocument *document);

    [[nodiscard]] static QColor tokenColor(ChatCodeToken token, const VexoColors &colors);

protected:
    void highlightBlock(const QString &text) override;

private:
    const ChatCodeRules &m_rules;
    QTextCharFormat m_formats[5];
};

} // namespace vexo
