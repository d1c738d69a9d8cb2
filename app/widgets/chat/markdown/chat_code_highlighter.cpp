/*
 * Picks highlighting rules by language tag and paints a code block with them. The rules for the
 * known tags are built once into a static table, and the highlighter keeps a reference to the set
 * it is given. Each line is painted in layers: words and numbers first, then strings and line
 * comments, then block comments, with a later layer overwriting an earlier one. Whether a block
 * comment is still open is carried from line to line, and between text blocks through the block
 * state.
 */
#include "widgets/chat/markdown/chat_code_highlighter.h"

#include "theme/vexo_colors.h"

#include <QHash>

namespace vexo {

namespace {

using Rule = ChatCodeRules::Rule;

// Turns a space-separated list into one alternation: "if else" becomes \b(?:if|else)\b, which
// finds "if" but not the start of "iffy". Words must be separated by exactly one space, also where
// a list is continued in the next string literal, or two words fuse or an empty alternative
// appears. They are not escaped, so they must hold no regex signs.
QRegularExpression wordsPattern(const QString &words)
{
    return QRegularExpression(QStringLiteral("\\b(?:") + QString(words).replace(QLatin1Char(' '), QLatin1Char('|'))
                              + QStringLiteral(")\\b"));
}

// Keywords are always the first rule, which the SQL set relies on. Pass an empty string for types
// or lineComment when the language has none. A "#" comment has its own flag because it needs a
// condition that plain escaped text cannot express.
ChatCodeRules codeRulesOf(const QString &keywords, const QString &types, const QString &lineComment,
                          bool blockComments, bool hashComments = false)
{
    ChatCodeRules set;
    set.rules.push_back({wordsPattern(keywords), ChatCodeToken::keyword});
    if (!types.isEmpty())
        set.rules.push_back({wordsPattern(types), ChatCodeToken::type});
    // Takes 0x1F or 1.5e-3 as one number. The word boundaries leave digits inside a name alone, so
    // neither "x2" nor "10px" is coloured.
    set.rules.push_back({QRegularExpression(QStringLiteral("\\b(?:0[xX][0-9a-fA-F]+|\\d+(?:\\.\\d+)?(?:[eE][+-]?\\d+)?)\\b")),
                         ChatCodeToken::number});
    QStringList comments;
    if (!lineComment.isEmpty())
        comments.append(QRegularExpression::escape(lineComment) + QStringLiteral(".*$"));
    // The lookbehind stops "#" from starting a comment after "$" or a word character, as in the
    // shell's "$#" or in "a#b".
    if (hashComments)
        comments.append(QStringLiteral("(?<![$\\w])#.*$"));
    // A backslash consumes the character after it, so "a\"b" is one string. A quote without a
    // partner on its line matches nothing. The inner groups are non-capturing, which keeps strings
    // as group 1 for highlightBlock.
    QString spans = QStringLiteral("(\"(?:[^\"\\\\]|\\\\.)*\"|'(?:[^'\\\\]|\\\\.)*')");
    if (!comments.isEmpty())
        spans += QStringLiteral("|(") + comments.join(QLatin1Char('|')) + QLatin1Char(')');
    set.spans = QRegularExpression(spans);
    if (blockComments) {
        set.blockCommentStart = QStringLiteral("/*");
        set.blockCommentEnd = QStringLiteral("*/");
    }
    return set;
}

// Built on the first call and never changed afterwards, so references to its entries stay valid
// for as long as the program uses them. All names in the table are lower case, as forLanguage
// lowers the tag before the lookup.
const QHash<QString, ChatCodeRules> &codeRuleTable()
{
    static const QHash<QString, ChatCodeRules> table = [] {
        QHash<QString, ChatCodeRules> t;
        const ChatCodeRules cFamily = codeRulesOf(
            QStringLiteral("if else for while do switch case break continue return goto default struct class union "
                           "enum namespace template typename using public private protected virtual override const "
                           "constexpr static inline new delete this try catch throw nullptr true false sizeof auto "
                           "co_await co_return co_yield operator friend explicit noexcept"),
            QStringLiteral("void bool char int long short float double unsigned signed size_t std string vector"),
            QStringLiteral("//"), true);
        for (const char *name : {"c", "cpp", "c++", "cc", "cxx", "h", "hpp", "objc", "cuda"})
            t.insert(QString::fromLatin1(name), cFamily);
        const ChatCodeRules jvm = codeRulesOf(
            QStringLiteral("if else for while do switch case break continue return default class interface enum "
                           "extends implements public private protected static final abstract new this super try "
                           "catch finally throw throws null true false import package var val fun when object "
                           "override suspend is in as data sealed"),
            QStringLiteral("void boolean byte char int long short float double String Int Long Boolean Unit Any"),
            QStringLiteral("//"), true);
        for (const char *name : {"java", "kotlin", "kt", "scala", "groovy"})
            t.insert(QString::fromLatin1(name), jvm);
        const ChatCodeRules script = codeRulesOf(
            QStringLiteral("if else for while do switch case break continue return default function class extends "
                           "new this super try catch finally throw const let var import export from as async await "
                           "yield typeof instanceof in of null undefined true false interface type enum implements "
                           "public private protected readonly static"),
            QStringLiteral("string number boolean any void never unknown object Promise Array Map Set"),
            QStringLiteral("//"), true);
        for (const char *name : {"js", "javascript", "jsx", "ts", "typescript", "tsx", "mjs"})
            t.insert(QString::fromLatin1(name), script);
        const ChatCodeRules python = codeRulesOf(
            QStringLiteral("and as assert async await break class continue def del elif else except finally for from "
                           "global if import in is lambda nonlocal not or pass raise return try while with yield "
                           "None True False self"),
            QStringLiteral("int float str bool list dict tuple set bytes object"), QString(), false, true);
        for (const char *name : {"python", "py", "python3"})
            t.insert(QString::fromLatin1(name), python);
        const ChatCodeRules shell = codeRulesOf(
            QStringLiteral("if then else elif fi for while until do done case esac in function return exit export "
                           "local readonly echo cd source set unset shift"),
            QString(), QString(), false, true);
        for (const char *name : {"sh", "bash", "shell", "zsh", "console"})
            t.insert(QString::fromLatin1(name), shell);
        const ChatCodeRules go = codeRulesOf(
            QStringLiteral("break case chan const continue default defer else fallthrough for func go goto if import "
                           "interface map package range return select struct switch type var nil true false"),
            QStringLiteral("bool byte error float32 float64 int int32 int64 rune string uint uint8 uint32 uint64"),
            QStringLiteral("//"), true);
        t.insert(QStringLiteral("go"), go);
        t.insert(QStringLiteral("golang"), go);
        const ChatCodeRules rust = codeRulesOf(
            QStringLiteral("as async await break const continue crate else enum extern false fn for if impl in let "
                           "loop match mod move mut pub ref return self Self static struct super trait true type "
                           "unsafe use where while dyn"),
            QStringLiteral("bool char i8 i16 i32 i64 i128 isize u8 u16 u32 u64 u128 usize f32 f64 str String Vec "
                           "Option Result Box"),
            QStringLiteral("//"), true);
        t.insert(QStringLiteral("rust"), rust);
        t.insert(QStringLiteral("rs"), rust);
        ChatCodeRules sql = codeRulesOf(
            QStringLiteral("select from where and or not insert into values update set delete create table drop "
                           "alter index join left right inner outer on group by order having limit as distinct "
                           "union null is in like between case when then else end primary key"),
            QStringLiteral("int integer varchar text date timestamp boolean decimal float"), QStringLiteral("--"),
            true);
        // SQL keywords match in either case, so SELECT is coloured like select. This reaches the
        // keyword rule through front(), so codeRulesOf must keep adding it first.
        sql.rules.front().pattern.setPatternOptions(QRegularExpression::CaseInsensitiveOption);
        t.insert(QStringLiteral("sql"), sql);
        // With no comment style at all, the spans pattern consists of the string group alone.
        const ChatCodeRules json = codeRulesOf(QStringLiteral("true false null"), QString(), QString(), false);
        t.insert(QStringLiteral("json"), json);
        return t;
    }();
    return table;
}

} // namespace

const ChatCodeRules &ChatCodeRules::forLanguage(const QString &language)
{
    // Static, because a reference to it is returned for unknown tags and may be kept by a
    // highlighter.
    static const ChatCodeRules none;
    // Only the tag's first word names the language ("python title=x.py").
    const QString tag = language.trimmed().section(QLatin1Char(' '), 0, 0).toLower();
    const auto &table = codeRuleTable();
    const auto found = table.constFind(tag);
    return found == table.constEnd() ? none : *found;
}

// Comments have one fixed colour; the other tokens go through a list of choices in order of
// preference. If every choice equals the text colour, the last one is returned, so the token then
// looks like plain text.
QColor ChatCodeHighlighter::tokenColor(ChatCodeToken token, const VexoColors &colors)
{
    if (token == ChatCodeToken::comment)
        return colors.textTertiary.toQColor();
    // Some styles make their accent the text colour itself (monochrome ones, in dark above all):
    // a token then takes the next colour of its list that still stands apart from plain text.
    QList<QColor> choices;
    switch (token) {
    case ChatCodeToken::keyword:
        choices = {colors.actionAccent.toQColor(), colors.statusConnectionText.toQColor(), colors.statusMemoryText.toQColor()};
        break;
    case ChatCodeToken::type:
        choices = {colors.statusWarningText.toQColor(), colors.statusMemoryText.toQColor()};
        break;
    case ChatCodeToken::string:
        choices = {colors.statusSuccessText.toQColor(), colors.statusConnectionText.toQColor()};
        break;
    case ChatCodeToken::number:
        choices = {colors.statusDangerText.toQColor(), colors.statusWarningText.toQColor()};
        break;
    case ChatCodeToken::comment: break;
    }
    // rgb() leaves out the alpha, so a choice that differs from the text only in opacity counts as
    // the same colour.
    const QRgb plain = colors.textPrimary.toQColor().rgb();
    for (const QColor &choice : std::as_const(choices)) {
        if (choice.rgb() != plain)
            return choice;
    }
    return choices.isEmpty() ? colors.textPrimary.toQColor() : choices.constLast();
}

// The rules are held by reference and must outlive the highlighter. Results of forLanguage do; a
// temporary or local copy would not.
ChatCodeHighlighter::ChatCodeHighlighter(const ChatCodeRules &rules, const VexoColors &colors, QTextDocument *document)
    : QSyntaxHighlighter(document)
    , m_rules(rules)
{
    // The formats are indexed by the token's enum value, so a new token needs a larger m_formats
    // and a place in this list. They must be filled before rehighlight, which already paints with
    // them.
    for (ChatCodeToken token : {ChatCodeToken::keyword, ChatCodeToken::type, ChatCodeToken::string,
                                ChatCodeToken::number, ChatCodeToken::comment})
        m_formats[int(token)].setForeground(tokenColor(token, colors));
    // At once, not on the next turn of the event loop: the block is drawn highlighted from the start.
    rehighlight();
}

void ChatCodeHighlighter::highlightBlock(const QString &text)
{
    // A code block is one text block whose lines are split by line separators: each line is read
    // on its own, a block comment runs on from line to line.
    const auto highlightLine = [this, &text](qsizetype offset, qsizetype length, bool inComment) {
        // The line is cut out because "$" in the comment patterns stands for the end of the text
        // being matched. Positions found in it are relative to the line, and paint adds the offset
        // back.
        const QString line = text.mid(offset, length);
        const auto paint = [this, offset](qsizetype start, qsizetype count, ChatCodeToken token) {
            setFormat(int(offset + start), int(count), m_formats[int(token)]);
        };
        // Runs first so that later layers can overwrite it: in return "if 3" the words "if" and
        // "3" are coloured here and then covered by the string.
        for (const ChatCodeRules::Rule &rule : m_rules.rules) {
            QRegularExpressionMatchIterator matches = rule.pattern.globalMatch(line);
            while (matches.hasNext()) {
                const QRegularExpressionMatch match = matches.next();
                paint(match.capturedStart(), match.capturedLength(), rule.token);
            }
        }
        // The empty rule set has an empty pattern, which would match with zero length at every
        // position.
        if (!m_rules.spans.pattern().isEmpty()) {
            QRegularExpressionMatchIterator spans = m_rules.spans.globalMatch(line);
            while (spans.hasNext()) {
                const QRegularExpressionMatch match = spans.next();
                // A group that took no part in the match has start -1, so a match without group 1
                // is a line comment.
                paint(match.capturedStart(), match.capturedLength(),
                      match.capturedStart(1) >= 0 ? ChatCodeToken::string : ChatCodeToken::comment);
            }
        }
        if (m_rules.blockCommentStart.isEmpty())
            return false;
        qsizetype from = 0;
        while (true) {
            qsizetype start = from;
            if (!inComment) {
                start = line.indexOf(m_rules.blockCommentStart, from);
                if (start < 0)
                    return false;
            }
            const qsizetype searchFrom = inComment ? start : start + m_rules.blockCommentStart.size();
            const qsizetype end = line.indexOf(m_rules.blockCommentEnd, searchFrom);
            if (end < 0) {
                paint(start, line.size() - start, ChatCodeToken::comment);
                return true;
            }
            paint(start, end + m_rules.blockCommentEnd.size() - start, ChatCodeToken::comment);
            from = end + m_rules.blockCommentEnd.size();
            inComment = false;
        }
    };
    // State 1 means the previous block ended inside a block comment. The first block gets -1 from
    // Qt and so starts outside one.
    bool inComment = previousBlockState() == 1;
    qsizetype lineStart = 0;
    // With two characters on each side of a separator the size is 5: the lines start at 0 and 3,
    // and the next start, 6, ends the loop. The "<=" also passes on an empty last line, which
    // leaves an open comment open.
    while (lineStart <= text.size()) {
        qsizetype lineEnd = text.indexOf(QChar::LineSeparator, lineStart);
        if (lineEnd < 0)
            lineEnd = text.size();
        inComment = highlightLine(lineStart, lineEnd - lineStart, inComment);
        lineStart = lineEnd + 1;
    }
    // When this value changes, QSyntaxHighlighter goes on to the following block, so opening or
    // closing a comment recolours the text after it.
    setCurrentBlockState(inComment ? 1 : 0);
}

} // namespace vexo
