/*
 * Rewrites a reply's text before Markdown parsing: a small set of HTML tags becomes Markdown,
 * others are removed. prepareChatMarkdownSource drives it, adding soft line breaks if asked, then
 * cutting out source-icon tags, then calling sanitizeChatMarkdownHtml for comments, images, table
 * cell breaks and the remaining tags. The order matters, because a later rule would otherwise
 * change text that an earlier one has to take whole. Breaks in table cells leave as a marker,
 * which restoreChatMarkdownTableCellBreaks turns into line breaks afterwards. The shared regular
 * expressions are function-local statics, built on first use.
 */
#include "services/chat/render/chat_markdown_prepare.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace vexo {

namespace {

const QLatin1StringView kPrepCommentOpen("<!--");

const QRegularExpression &inlineHtmlComment()
{
    // The lazy match ends at the first "-->", across line breaks if need be; a comment that is
    // still open does not match and stays.
    static const QRegularExpression re(QStringLiteral("<!--[\\s\\S]*?-->"));
    return re;
}

const QRegularExpression &htmlImgTag()
{
    static const QRegularExpression re(QStringLiteral("<img\\b([^>]*)/?>"), QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &htmlAttrQuoted()
{
    // The value ends at the same kind of quote that opened it, so the other kind may stand inside.
    // A backslash takes the next character with it, so an escaped quote does not end the value;
    // the captured text keeps the backslash.
    static const QRegularExpression re(QStringLiteral("(\\w+)\\s*=\\s*([\"'])((?:\\\\[\\s\\S]|(?!\\2)[^\\\\])*)\\2"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &htmlAttrUnquoted()
{
    // This also matches quoted attributes, with the quote as part of the value and a cut at the
    // first space, so it is only usable after the quoted pass.
    static const QRegularExpression re(QStringLiteral("(\\w+)\\s*=\\s*([^\\s>]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &brTagPattern()
{
    static const QRegularExpression re(QStringLiteral("<br\\s*/?>"), QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &sourceIconStart()
{
    static const QRegularExpression re(QStringLiteral("<source-icon\\b"), QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &markdownHeadingLine()
{
    // Whitespace has to follow the marks, so "#tag" is no heading. The anchor allows no indent;
    // callers strip it first.
    static const QRegularExpression re(QStringLiteral("^#{1,6}\\s"));
    return re;
}

const QRegularExpression &markdownListLine()
{
    static const QRegularExpression re(QStringLiteral("^\\s*([-*+]|\\d+\\.)\\s"));
    return re;
}

QString prepWithoutLeadingWhitespace(const QString &line)
{
    qsizetype i = 0;
    while (i < line.size() && line.at(i).isSpace())
        ++i;
    return line.mid(i);
}

// Backslash before every ASCII punctuation mark, so alternative text stays plain text.
QString escapedImageAlt(const QString &alt)
{
    QString out;
    out.reserve(alt.size() + 8);
    for (QChar c : alt) {
        // Line breaks become spaces, so a blank line in the alternative text cannot end the
        // paragraph the image stands in.
        if (c == u'\n' || c == u'\r') {
            out += u' ';
            continue;
        }
        if (c.unicode() < 128 && (c.isPunct() || c.isSymbol()))
            out += u'\\';
        out += c;
    }
    return out;
}

// A link destination that cannot end early or open a title: characters with a meaning there are
// percent-encoded.
QString escapedImageSrc(const QString &src)
{
    QString out;
    out.reserve(src.size() + 8);
    for (QChar c : src) {
        // A space would end the destination and an unbalanced ")" would close the image early: "a
        // (1).png" becomes "a%20%281%29.png".
        switch (c.unicode()) {
        case ' ': out += QLatin1StringView("%20"); break;
        case '(': out += QLatin1StringView("%28"); break;
        case ')': out += QLatin1StringView("%29"); break;
        case '<': out += QLatin1StringView("%3C"); break;
        case '>': out += QLatin1StringView("%3E"); break;
        case '"': out += QLatin1StringView("%22"); break;
        case '\'': out += QLatin1StringView("%27"); break;
        case '\\': out += QLatin1StringView("%5C"); break;
        case '`': out += QLatin1StringView("%60"); break;
        case '\t': out += QLatin1StringView("%09"); break;
        case '\n': out += QLatin1StringView("%0A"); break;
        case '\r': out += QLatin1StringView("%0D"); break;
        default: out += c;
        }
    }
    return out;
}

bool isWebImageAddress(const QString &src)
{
    return src.startsWith(QLatin1StringView("https://"), Qt::CaseInsensitive)
        || src.startsWith(QLatin1StringView("http://"), Qt::CaseInsensitive);
}

// Builds the Markdown image for one tag from its attribute text. An empty result, given when src
// is missing or not an http or https address, makes the caller drop the tag.
QString imageTagReplacement(const QString &attributes)
{
    QHash<QString, QString> map;
    for (auto it = htmlAttrQuoted().globalMatch(attributes); it.hasNext();) {
        const auto m = it.next();
        // When a quoted attribute is repeated, the last value wins.
        map.insert(m.captured(1).toLower(), m.captured(3));
    }
    for (auto it = htmlAttrUnquoted().globalMatch(attributes); it.hasNext();) {
        const auto m = it.next();
        const QString name = m.captured(1).toLower();
        // For alt="a b" the quoted pass has stored the full value, while this one sees only the
        // opening quote and the a; it must not overwrite it.
        if (!map.contains(name))
            map.insert(name, m.captured(2));
    }
    const QString src = map.value(QStringLiteral("src")).trimmed();
    if (src.isEmpty() || !isWebImageAddress(src))
        return {};
    return QLatin1StringView("![") + escapedImageAlt(map.value(QStringLiteral("alt"))) + QLatin1StringView("](")
         + escapedImageSrc(src) + u')';
}

QString prepReplaceAll(QString text, const QRegularExpression &re, const QString &with)
{
    return text.replace(re, with);
}

// q is the index of a double quote that follows a backslash. If only whitespace separates it from
// ">" or "/>", the quote is taken as the end of the attribute despite the backslash, as in a="x\"
// />. If the text ends first, the answer is false.
bool isSpuriousAttrCloseEscape(const QString &text, qsizetype q)
{
    qsizetype i = q + 1;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r')
            break;
        ++i;
    }
    if (i >= text.size())
        return false;
    if (text.at(i) == u'>')
        return true;
    return text.at(i) == u'/' && i + 1 < text.size() && text.at(i + 1) == u'>';
}

} // namespace

bool isMarkdownHtmlCommentLine(const QString &line)
{
    // Trimming matters: applyChatMarkdownSoftLineBreaks may already have put two spaces at the end
    // of the line.
    const QString trimmed = line.trimmed();
    return trimmed.startsWith(kPrepCommentOpen) && trimmed.endsWith(QLatin1StringView("-->"));
}

QString omitMarkdownHtmlCommentLines(const QString &text)
{
    if (!text.contains(kPrepCommentOpen))
        return text;
    QStringList kept;
    for (const QString &line : text.split(u'\n')) {
        if (!isMarkdownHtmlCommentLine(line))
            kept.append(line);
    }
    return kept.join(u'\n');
}

QString stripInlineMarkdownHtmlComments(const QString &text)
{
    if (!text.contains(kPrepCommentOpen))
        return text;
    return prepReplaceAll(text, inlineHtmlComment(), QString());
}

// Comment lines go first, together with their line break. Stripping alone would turn "a\n<!-- x
// -->\nb" into "a\n\nb" and split the paragraph; this way it becomes "a\nb".
QString filterMarkdownHtmlCommentsForDisplay(const QString &text)
{
    return stripInlineMarkdownHtmlComments(omitMarkdownHtmlCommentLines(text));
}

QString convertChatMarkdownHtmlImagesToMarkdown(const QString &text)
{
    if (!text.contains(QLatin1StringView("<img"), Qt::CaseInsensitive))
        return text;
    QString out;
    qsizetype cursor = 0;
    for (auto it = htmlImgTag().globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += QStringView(text).mid(cursor, m.capturedStart() - cursor);
        out += imageTagReplacement(m.captured(1));
        cursor = m.capturedEnd();
    }
    out += QStringView(text).mid(cursor);
    return out;
}

bool isChatMarkdownTableRow(const QString &line)
{
    const QString trimmed = line.trimmed();
    // The size check keeps a lone "|", which both starts and ends with a bar, from counting as a
    // row.
    return trimmed.size() >= 2 && trimmed.startsWith(u'|') && trimmed.endsWith(u'|');
}

QString protectChatMarkdownTableCellBreaks(const QString &text)
{
    if (!text.contains(QLatin1StringView("<br"), Qt::CaseInsensitive))
        return text;
    QStringList lines = text.split(u'\n');
    for (QString &line : lines) {
        // A real line break would cut the row in two, so the cell gets a marker that must be
        // restored once the table has been split into cells.
        if (isChatMarkdownTableRow(line))
            line.replace(brTagPattern(), QString(kChatMarkdownCellBreak));
    }
    return lines.join(u'\n');
}

QString restoreChatMarkdownTableCellBreaks(const QString &text)
{
    if (!text.contains(kChatMarkdownCellBreak))
        return text;
    QString out = text;
    return out.replace(kChatMarkdownCellBreak, QStringLiteral("\n"));
}

QString sanitizeChatMarkdownHtml(const QString &text)
{
    // These patterns are case-sensitive, and the bold, italic and block ones allow no attributes:
    // "<B>" and "<div class="x">" pass through unchanged.
    static const QRegularExpression cite(QStringLiteral("<cite[^>]*/>"));
    static const QRegularExpression bold(QStringLiteral("</?(strong|b)>"));
    static const QRegularExpression italic(QStringLiteral("</?(em|i)>"));
    static const QRegularExpression block(QStringLiteral("</?(p|div|span|h[1-6]|ul|ol|li)>"));

    // Comments go before images, so an image tag inside a comment disappears with it and does not
    // become a picture.
    QString out = filterMarkdownHtmlCommentsForDisplay(text);
    out = convertChatMarkdownHtmlImagesToMarkdown(out);
    // This has to precede the general break rule below, which would put line breaks inside table
    // rows.
    out = protectChatMarkdownTableCellBreaks(out);
    if (!out.contains(u'<'))
        return out;
    out.replace(cite, QString());
    // Opening and closing tags become the same marks: "<b>x</b>" gives "**x**".
    out.replace(bold, QStringLiteral("**"));
    out.replace(italic, QStringLiteral("*"));
    out.replace(brTagPattern(), QStringLiteral("\n"));
    out.replace(block, QString());
    return out;
}

// Only these five entities are decoded; others stay as written.
QString decodeChatMarkdownEntities(const QString &text)
{
    if (!text.contains(u'&'))
        return text;
    QString out = text;
    out.replace(QLatin1StringView("&amp;"), QLatin1StringView("&"));
    out.replace(QLatin1StringView("&lt;"), QLatin1StringView("<"));
    out.replace(QLatin1StringView("&gt;"), QLatin1StringView(">"));
    out.replace(QLatin1StringView("&quot;"), QLatin1StringView("\""));
    out.replace(QLatin1StringView("&#39;"), QLatin1StringView("'"));
    return out;
}

// Returns the index just past the tag that begins at start, or -1 if none begins there or its end
// is not found. Quotes are tracked because a value may contain ">": in <source-icon a="x>y"/> the
// first ">" is passed over and the tag ends after "/>".
qsizetype findChatMarkdownSourceIconTagEnd(const QString &text, qsizetype start)
{
    constexpr qsizetype openLength = 12;
    if (start < 0 || text.size() - start < openLength
        || QStringView(text).mid(start, openLength).compare(QLatin1StringView("<source-icon"), Qt::CaseInsensitive) != 0)
        return -1;
    bool inDouble = false;
    bool inSingle = false;
    for (qsizetype i = start + openLength; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inDouble) {
            if (c == u'\\' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                // i now stands on the quote, so the loop's own step passes it whether or not it
                // closes the value.
                ++i;
                if (isSpuriousAttrCloseEscape(text, i))
                    inDouble = false;
            } else if (c == u'"') {
                inDouble = false;
            }
        } else if (inSingle) {
            // A backslash has no special meaning in a single-quoted value.
            if (c == u'\'')
                inSingle = false;
        } else if (c == u'/' && i + 1 < text.size() && text.at(i + 1) == u'>') {
            return i + 2;
        } else if (c == u'>') {
            return i + 1;
        } else if (c == u'"') {
            inDouble = true;
        } else if (c == u'\'') {
            inSingle = true;
        }
    }
    return -1;
}

QString stripChatMarkdownSourceIcons(const QString &text)
{
    if (!text.contains(QLatin1StringView("<source-icon"), Qt::CaseInsensitive))
        return text;
    QString out;
    qsizetype cursor = 0;
    for (auto it = sourceIconStart().globalMatch(text); it.hasNext();) {
        const qsizetype b = it.next().capturedStart();
        // This match lies inside a tag that was already cut, for instance in an attribute value;
        // handling it would move the cursor back into removed text.
        if (b < cursor)
            continue;
        out += QStringView(text).mid(cursor, b - cursor);
        qsizetype end = findChatMarkdownSourceIconTagEnd(text, b);
        if (end < 0) {
            // With an unbalanced quote the tag scan finds no end, so the first "/>" is taken
            // instead.
            const qsizetype close = text.indexOf(QLatin1StringView("/>"), b);
            if (close >= 0) {
                end = close + 2;
            } else {
                // Without any end only the "<" is copied and the cursor moves one step, so an
                // unfinished tag stays as text.
                out += text.at(b);
                end = b + 1;
            }
        }
        cursor = end;
    }
    out += QStringView(text).mid(cursor);
    return out;
}

// Two spaces before a line break make it a hard break in Markdown. "a\nb\n\nc" becomes "a
// \nb\n\nc": b stands before an empty line and c is last, so neither gets spaces.
QString applyChatMarkdownSoftLineBreaks(const QString &text)
{
    QStringList lines = text.split(u'\n');
    if (lines.size() < 2)
        return text;
    const auto isLooseTableRow = [](const QString &line) {
        return line.size() >= 2 && line.startsWith(u'|') && line.endsWith(u'|');
    };
    const auto isStructural = [](const QString &line) {
        return markdownHeadingLine().match(line).hasMatch() || markdownListLine().match(line).hasMatch();
    };
    bool inFence = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString stripped = prepWithoutLeadingWhitespace(lines[i]);
        // The fence line flips the state and gets no spaces itself. A fence left open holds to the
        // end, so code lines are not changed.
        if (stripped.startsWith(QLatin1StringView("```"))) {
            inFence = !inFence;
            continue;
        }
        if (inFence || i + 1 == lines.size())
            continue;
        const QString &line = lines[i];
        const QString &next = lines[i + 1];
        if (line.isEmpty() || next.isEmpty() || isChatMarkdownTableRow(line))
            continue;
        const QString nextStripped = prepWithoutLeadingWhitespace(next);
        // Headings, list items and table rows begin their own lines in Markdown anyway, and
        // trailing spaces would only alter their source.
        if (isLooseTableRow(nextStripped) || isStructural(stripped) || isStructural(nextStripped))
            continue;
        lines[i] += QLatin1StringView("  ");
    }
    return lines.join(u'\n');
}

QString prepareChatMarkdownSource(const QString &text, bool softLineBreaks)
{
    const QString broken = softLineBreaks ? applyChatMarkdownSoftLineBreaks(text) : text;
    // Every rule starts at a "<", and none reaches back over a line break: the lines before the
    // first "<" stand as they are. A reply prepared again on every streamed chunk then scans its
    // new end instead of running each rule over the whole text.
    const qsizetype markup = broken.indexOf(u'<');
    if (markup < 0)
        return broken;
    // Without an earlier line break lastIndexOf gives -1, so lines is 0 and the whole text is
    // processed. In "a\nb <b>c</b>" markup is 4 and lines is 2, so only "b <b>c</b>" is rewritten.
    const qsizetype lines = broken.lastIndexOf(u'\n', markup) + 1;
    if (lines > 0) {
        // Source icons are cut before the HTML rules run, so those rules do not act on text inside
        // the icons' attributes.
        const QString rest = sanitizeChatMarkdownHtml(stripChatMarkdownSourceIcons(broken.mid(lines)));
        // Comment lines dropped to the end take the line break before them too.
        if (!rest.isEmpty())
            return broken.left(lines) + rest;
    }
    // For "a\n<!-- x -->" the tail alone comes out empty, and joining it would leave "a\n";
    // processing the whole text gives "a".
    return sanitizeChatMarkdownHtml(stripChatMarkdownSourceIcons(broken));
}

} // namespace vexo
