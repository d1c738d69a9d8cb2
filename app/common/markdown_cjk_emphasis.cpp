#include "common/markdown_cjk_emphasis.h"

#include <cmark-gfm.h>

#include <QList>
#include <QSet>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace vexo {

namespace {

// Stands in for one "*" between the two passes. Text that already holds it is left to the
// plain rules.
constexpr QChar kStandIn = QChar(0xF8F0);

// A null QChar stands for the start or end of a line, which the flanking rules treat like white
// space.
bool isBlankOrNone(QChar c)
{
    return c.isNull() || c.isSpace();
}

QString fenceOf(const QString &line)
{
    // White space around the line is dropped first, so an indented fence counts too, and "```cpp"
    // gives "```".
    const QString t = line.trimmed();
    for (const QLatin1String fence : { QLatin1String("```"), QLatin1String("~~~") }) {
        if (t.startsWith(fence))
            return fence;
    }
    return QString();
}

// Punctuation as CommonMark's flanking rules count it.
bool isFlankingPunctuation(QChar c)
{
    // ASCII symbols such as "$" and "+" are not punctuation to Qt, yet CommonMark counts them.
    return c.isPunct() || (c.unicode() < 0x80 && c.isSymbol());
}

// A run of asterisks at [from, to) with the characters on either side of it, null at an end of the
// line. canOpen and canClose are the lenient tests and ask only for a non-blank character on the
// inner side; the two tests by the rules add CommonMark's conditions on punctuation.
struct StarRun
{
    qsizetype from = 0;
    qsizetype to = 0;
    QChar before;
    QChar after;

    [[nodiscard]] bool canOpen() const { return !isBlankOrNone(after); }
    [[nodiscard]] bool canClose() const { return !isBlankOrNone(before); }
    // What the library itself takes: a left-flanking opener, a right-flanking closer.
    [[nodiscard]] bool opensByTheRules() const
    {
        // With "字" before and "(" after, the run is refused: an opener followed by punctuation
        // needs a blank or punctuation before it.
        return canOpen() && (!isFlankingPunctuation(after) || isBlankOrNone(before) || isFlankingPunctuation(before));
    }
    [[nodiscard]] bool closesByTheRules() const
    {
        // The mirror image: a closer with ")" before and "字" after is refused.
        return canClose() && (!isFlankingPunctuation(before) || isBlankOrNone(after) || isFlankingPunctuation(after));
    }
    [[nodiscard]] bool besideCjk() const { return isCjkEmphasisNeighbour(before) || isCjkEmphasisNeighbour(after); }
};

// The unescaped "*" runs of one line outside code spans.
std::vector<StarRun> starRuns(const QString &line)
{
    std::vector<StarRun> runs;
    qsizetype i = 0;
    while (i < line.size()) {
        const QChar c = line.at(i);
        // A backslash takes the next character with it, so "\*" starts no run.
        if (c == QLatin1Char('\\')) {
            i += 2;
            continue;
        }
        if (c == QLatin1Char('`')) {
            qsizetype run = i;
            while (run < line.size() && line.at(run) == QLatin1Char('`'))
                ++run;
            const QString ticks = line.mid(i, run - i);
            // A match followed by one more backtick belongs to a longer run and is passed over: in
            // "`a``b`" the span ends at the last backtick, not at the two in the middle. Without a
            // closer the ticks are plain text, and the scan goes on right after them.
            qsizetype close = line.indexOf(ticks, run);
            while (close >= 0 && close + ticks.size() < line.size() && line.at(close + ticks.size()) == QLatin1Char('`'))
                close = line.indexOf(ticks, close + ticks.size() + 1);
            i = close >= 0 ? close + ticks.size() : run;
            continue;
        }
        if (c != QLatin1Char('*')) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < line.size() && line.at(end) == QLatin1Char('*'))
            ++end;
        runs.push_back(StarRun { i, end, i > 0 ? line.at(i - 1) : QChar(), end < line.size() ? line.at(end) : QChar() });
        i = end;
    }
    return runs;
}

// One line outside fenced code: the pairs of runs of equal length that the library would not
// take and that stand beside CJK text.
void markLine(QString &line)
{
    const std::vector<StarRun> runs = starRuns(line);
    // Indexes of the runs that can still be closed, the innermost last.
    std::vector<size_t> openers;
    for (size_t k = 0; k < runs.size(); ++k) {
        const StarRun &run = runs[k];
        if (run.canClose()) {
            auto match = openers.end();
            // The loop runs to the end on purpose: the last match is the nearest opener of the
            // same length.
            for (auto it = openers.begin(); it != openers.end(); ++it) {
                if (runs[*it].to - runs[*it].from == run.to - run.from)
                    match = it;
            }
            if (match != openers.end()) {
                const StarRun &opener = runs[*match];
                // A pair that the library takes itself keeps its asterisks, but still uses up its
                // opener below.
                const bool refused = !opener.opensByTheRules() || !run.closesByTheRules();
                if (refused && (opener.besideCjk() || run.besideCjk())) {
                    for (const StarRun *marked : { &opener, &run }) {
                        for (qsizetype at = marked->from; at < marked->to; ++at)
                            line[at] = kStandIn;
                    }
                }
                // Openers after the match lie inside the closed pair and go with it, which keeps
                // pairs nested. In "**a *b**" the single asterisk is dropped when the outer pair
                // closes.
                openers.erase(match, openers.end());
                continue;
            }
        }
        // A run that closed nothing may still open a later pair.
        if (run.canOpen())
            openers.push_back(k);
    }
}

QString fromUtf8(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

void restoreStandIns(QString &text)
{
    text.replace(kStandIn, QLatin1Char('*'));
}

// The inline children of one parent as text, runs of stand-ins and other nodes.
struct InlineToken
{
    enum Kind { plain, stars, other } kind = plain;
    QString text;
    // Set for the kind other only: the existing node, which build moves back into the tree.
    cmark_node *node = nullptr;
    bool canOpen = false;
    bool canClose = false;
    // Index of the run at the other end of the pair, set on both ends; -1 for a run without one.
    qsizetype partner = -1;
};

class Rebuilder
{
public:
    explicit Rebuilder(cmark_node *parent)
        : m_parent(parent)
    {
    }

    void run()
    {
        split();
        pair();
        // The old children must be off the parent before build appends to it. Unlinking frees
        // nothing: the text nodes wait in m_dropped, and build puts the others back.
        for (cmark_node *child = cmark_node_first_child(m_parent); child; child = cmark_node_first_child(m_parent))
            cmark_node_unlink(child);
        build(0, m_tokens.size(), m_parent);
        for (cmark_node *gone : m_dropped)
            cmark_node_free(gone);
    }

private:
    void split()
    {
        for (cmark_node *child = cmark_node_first_child(m_parent); child; child = cmark_node_next(child)) {
            if (cmark_node_get_type(child) != CMARK_NODE_TEXT) {
                m_tokens.push_back(InlineToken { InlineToken::other, QString(), child });
                continue;
            }
            m_dropped.push_back(child);
            const QString literal = fromUtf8(cmark_node_get_literal(child));
            qsizetype i = 0;
            while (i < literal.size()) {
                qsizetype end = i;
                const bool standIn = literal.at(i) == kStandIn;
                while (end < literal.size() && (literal.at(end) == kStandIn) == standIn)
                    ++end;
                m_tokens.push_back(InlineToken { standIn ? InlineToken::stars : InlineToken::plain, literal.mid(i, end - i) });
                i = end;
            }
        }
        // A second loop, because the character after a run comes from the next token, which may
        // stem from a later node.
        for (qsizetype k = 0; k < qsizetype(m_tokens.size()); ++k) {
            InlineToken &token = m_tokens[k];
            if (token.kind != InlineToken::stars)
                continue;
            const QChar before = k > 0 ? edge(m_tokens[k - 1], false) : QChar();
            const QChar after = k + 1 < qsizetype(m_tokens.size()) ? edge(m_tokens[k + 1], true) : QChar();
            token.canOpen = !isBlankOrNone(after);
            token.canClose = !isBlankOrNone(before);
        }
    }

    // The character a token shows next to its neighbour; another node counts as a letter.
    static QChar edge(const InlineToken &token, bool first)
    {
        // A letter is not blank, so a run next to such a node can open or close there.
        if (token.kind == InlineToken::other)
            return QLatin1Char('a');
        if (token.text.isEmpty())
            return QChar();
        return first ? token.text.front() : token.text.back();
    }

    void pair()
    {
        // Matches as markLine does, nearest opener of equal length first. The pairs have to be
        // found again because parsing can put the two ends under different parents; such an end
        // gets no partner here.
        std::vector<qsizetype> openers;
        for (qsizetype k = 0; k < qsizetype(m_tokens.size()); ++k) {
            InlineToken &token = m_tokens[k];
            if (token.kind != InlineToken::stars)
                continue;
            if (token.canClose) {
                auto match = openers.end();
                for (auto it = openers.begin(); it != openers.end(); ++it) {
                    if (m_tokens[*it].text.size() == token.text.size())
                        match = it;
                }
                if (match != openers.end()) {
                    token.partner = *match;
                    m_tokens[*match].partner = k;
                    openers.erase(match, openers.end());
                    continue;
                }
            }
            if (token.canOpen)
                openers.push_back(k);
        }
    }

    void appendText(cmark_node *target, const QString &text)
    {
        if (text.isEmpty())
            return;
        // Text joins a text node that already ends the target, so restored asterisks and the words
        // around them form one node.
        cmark_node *last = cmark_node_last_child(target);
        if (last && cmark_node_get_type(last) == CMARK_NODE_TEXT) {
            const QString joined = fromUtf8(cmark_node_get_literal(last)) + text;
            cmark_node_set_literal(last, joined.toUtf8().constData());
            return;
        }
        cmark_node *node = cmark_node_new(CMARK_NODE_TEXT);
        cmark_node_set_literal(node, text.toUtf8().constData());
        cmark_node_append_child(target, node);
    }

    // Writes the tokens [from, to) under target and calls itself for those between two partners.
    void build(qsizetype from, qsizetype to, cmark_node *target)
    {
        for (qsizetype k = from; k < to; ++k) {
            const InlineToken &token = m_tokens[k];
            if (token.kind == InlineToken::other) {
                cmark_node_append_child(target, token.node);
            } else if (token.kind == InlineToken::plain) {
                appendText(target, token.text);
            } else if (token.partner > k && token.partner < to) {
                // Only the opening run of a pair comes here, as its partner lies ahead. One
                // asterisk gives emphasis, two give strong, three or more give strong around
                // emphasis; a run of five has a surplus of two, written on both sides of the
                // content.
                const qsizetype length = token.text.size();
                cmark_node *outer = cmark_node_new(length == 1 ? CMARK_NODE_EMPH : CMARK_NODE_STRONG);
                cmark_node *inner = outer;
                if (length >= 3) {
                    inner = cmark_node_new(CMARK_NODE_EMPH);
                    cmark_node_append_child(outer, inner);
                }
                // A run longer than three keeps its surplus as asterisks inside.
                const QString surplus(std::max<qsizetype>(0, length - 3), QLatin1Char('*'));
                appendText(inner, surplus);
                build(k + 1, token.partner, inner);
                appendText(inner, surplus);
                cmark_node_append_child(target, outer);
                // Moves on to the closing run, which the loop's increment then steps over.
                k = token.partner;
            } else {
                // A run without a partner becomes the asterisks it stood for.
                appendText(target, QString(token.text.size(), QLatin1Char('*')));
            }
        }
    }

    cmark_node *m_parent;
    std::vector<InlineToken> m_tokens;
    std::vector<cmark_node *> m_dropped;
};

} // namespace

bool isCjkEmphasisNeighbour(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x2E80 && u <= 0x9FFF) // radicals, CJK punctuation, kana, ideographs
        || (u >= 0xAC00 && u <= 0xD7AF) // hangul
        || (u >= 0xF900 && u <= 0xFAFF) // compatibility ideographs
        || (u >= 0xFE30 && u <= 0xFE4F) // vertical forms
        || (u >= 0xFF00 && u <= 0xFFEF) // full-width forms
        || (u >= 0x2018 && u <= 0x201F); // the quotation marks Chinese text uses
}

bool cjkEmphasisHolds(QChar before, QChar first, QChar last, QChar after)
{
    // The tests used here read only the neighbouring characters, so the positions can stay 0. The
    // opener sees before and first, the closer last and after.
    const StarRun opener { 0, 0, before, first };
    const StarRun closer { 0, 0, last, after };
    if (!opener.canOpen() || !closer.canClose())
        return false;
    // Once the inner characters are not blank, the pair holds if the plain rules take both ends or
    // if a CJK character stands beside either one.
    return (opener.opensByTheRules() && closer.closesByTheRules()) || opener.besideCjk() || closer.besideCjk();
}

QString markCjkEmphasis(const QString &markdown)
{
    if (!markdown.contains(QLatin1Char('*')) || markdown.contains(kStandIn))
        return markdown;
    QStringList lines = markdown.split(QLatin1Char('\n'));
    // The marker of the open code block, empty outside one. Lines inside and the fence lines
    // themselves stay unmarked, and a "~~~" line does not end a block opened by "```".
    QString fence;
    for (QString &line : lines) {
        const QString lineFence = fenceOf(line);
        if (!fence.isEmpty()) {
            if (lineFence == fence)
                fence.clear();
            continue;
        }
        if (!lineFence.isEmpty()) {
            fence = lineFence;
            continue;
        }
        markLine(line);
    }
    return lines.join(QLatin1Char('\n'));
}

void applyCjkEmphasis(cmark_node *document)
{
    if (!document)
        return;
    // Parents are gathered first and rebuilt after the walk, since rebuilding unlinks and frees
    // nodes the iterator may still need.
    QList<cmark_node *> parents;
    QSet<cmark_node *> seen;
    std::unique_ptr<cmark_iter, decltype(&cmark_iter_free)> iter(cmark_iter_new(document), &cmark_iter_free);
    for (cmark_event_type event; (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
        if (event != CMARK_EVENT_ENTER)
            continue;
        cmark_node *node = cmark_iter_get_node(iter.get());
        const char *literal = cmark_node_get_literal(node);
        const bool holds = literal && QString::fromUtf8(literal).contains(kStandIn);
        if (holds && cmark_node_get_type(node) == CMARK_NODE_TEXT) {
            cmark_node *parent = cmark_node_parent(node);
            // A parent with several marked text children is listed once, because one rebuild
            // covers them all.
            if (!seen.contains(parent)) {
                seen.insert(parent);
                parents.append(parent);
            }
        } else if (holds) {
            // Literals of other nodes, such as code, cannot hold emphasis, so they get their
            // asterisks back.
            QString text = QString::fromUtf8(literal);
            restoreStandIns(text);
            cmark_node_set_literal(node, text.toUtf8().constData());
        }
        const cmark_node_type type = cmark_node_get_type(node);
        if (type == CMARK_NODE_LINK || type == CMARK_NODE_IMAGE) {
            for (auto [get, set] : { std::pair { &cmark_node_get_url, &cmark_node_set_url },
                     std::pair { &cmark_node_get_title, &cmark_node_set_title } }) {
                QString value = fromUtf8(get(node));
                if (value.contains(kStandIn)) {
                    restoreStandIns(value);
                    set(node, value.toUtf8().constData());
                }
            }
        }
    }
    iter.reset();
    // Parents later in the list stay valid, since a rebuild frees only text nodes and moves the
    // others.
    for (cmark_node *parent : parents)
        Rebuilder(parent).run();
}

} // namespace vexo
