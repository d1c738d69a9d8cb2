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

bool isBlankOrNone(QChar c)
{
    return c.isNull() || c.isSpace();
}

QString fenceOf(const QString &line)
{
    const QString t = line.trimmed();
    for (const QLatin1String fence : { QLatin1String("```"), QLatin1String("~~~") }) {
        if (t.startsWith(fence))
            return fence;
    }
    return QString();
}

// One line outside fenced code.
void markLine(QString &line)
{
    qsizetype i = 0;
    while (i < line.size()) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('\\')) {
            i += 2;
            continue;
        }
        if (c == QLatin1Char('`')) {
            qsizetype run = i;
            while (run < line.size() && line.at(run) == QLatin1Char('`'))
                ++run;
            const QString ticks = line.mid(i, run - i);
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
        const QChar before = i > 0 ? line.at(i - 1) : QChar();
        const QChar after = end < line.size() ? line.at(end) : QChar();
        const bool opensOrCloses = !isBlankOrNone(after) || !isBlankOrNone(before);
        if (opensOrCloses && (isCjkEmphasisNeighbour(before) || isCjkEmphasisNeighbour(after))) {
            for (qsizetype k = i; k < end; ++k)
                line[k] = kStandIn;
        }
        i = end;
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

// The inline children of one parent as text pieces, runs of stand-ins and other nodes.
struct Piece
{
    enum Kind { plain, stars, other } kind = plain;
    QString text;
    cmark_node *node = nullptr;
    bool canOpen = false;
    bool canClose = false;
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
        for (cmark_node *child = cmark_node_first_child(m_parent); child; child = cmark_node_first_child(m_parent))
            cmark_node_unlink(child);
        build(0, m_pieces.size(), m_parent);
        for (cmark_node *gone : m_dropped)
            cmark_node_free(gone);
    }

private:
    void split()
    {
        for (cmark_node *child = cmark_node_first_child(m_parent); child; child = cmark_node_next(child)) {
            if (cmark_node_get_type(child) != CMARK_NODE_TEXT) {
                m_pieces.push_back(Piece { Piece::other, QString(), child });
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
                m_pieces.push_back(Piece { standIn ? Piece::stars : Piece::plain, literal.mid(i, end - i) });
                i = end;
            }
        }
        for (qsizetype k = 0; k < qsizetype(m_pieces.size()); ++k) {
            Piece &piece = m_pieces[k];
            if (piece.kind != Piece::stars)
                continue;
            const QChar before = k > 0 ? edge(m_pieces[k - 1], false) : QChar();
            const QChar after = k + 1 < qsizetype(m_pieces.size()) ? edge(m_pieces[k + 1], true) : QChar();
            piece.canOpen = !isBlankOrNone(after);
            piece.canClose = !isBlankOrNone(before);
        }
    }

    // The character a piece shows next to its neighbour; another node counts as a letter.
    static QChar edge(const Piece &piece, bool first)
    {
        if (piece.kind == Piece::other)
            return QLatin1Char('a');
        if (piece.text.isEmpty())
            return QChar();
        return first ? piece.text.front() : piece.text.back();
    }

    void pair()
    {
        std::vector<qsizetype> openers;
        for (qsizetype k = 0; k < qsizetype(m_pieces.size()); ++k) {
            Piece &piece = m_pieces[k];
            if (piece.kind != Piece::stars)
                continue;
            if (piece.canClose) {
                auto match = openers.end();
                for (auto it = openers.begin(); it != openers.end(); ++it) {
                    if (m_pieces[*it].text.size() == piece.text.size())
                        match = it;
                }
                if (match != openers.end()) {
                    piece.partner = *match;
                    m_pieces[*match].partner = k;
                    openers.erase(match, openers.end());
                    continue;
                }
            }
            if (piece.canOpen)
                openers.push_back(k);
        }
    }

    void appendText(cmark_node *target, const QString &text)
    {
        if (text.isEmpty())
            return;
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

    void build(qsizetype from, qsizetype to, cmark_node *target)
    {
        for (qsizetype k = from; k < to; ++k) {
            const Piece &piece = m_pieces[k];
            if (piece.kind == Piece::other) {
                cmark_node_append_child(target, piece.node);
            } else if (piece.kind == Piece::plain) {
                appendText(target, piece.text);
            } else if (piece.partner > k && piece.partner < to) {
                const qsizetype length = piece.text.size();
                cmark_node *outer = cmark_node_new(length == 1 ? CMARK_NODE_EMPH : CMARK_NODE_STRONG);
                cmark_node *inner = outer;
                if (length >= 3) {
                    inner = cmark_node_new(CMARK_NODE_EMPH);
                    cmark_node_append_child(outer, inner);
                }
                // A run longer than three keeps its surplus as asterisks inside.
                const QString surplus(std::max<qsizetype>(0, length - 3), QLatin1Char('*'));
                appendText(inner, surplus);
                build(k + 1, piece.partner, inner);
                appendText(inner, surplus);
                cmark_node_append_child(target, outer);
                k = piece.partner;
            } else {
                appendText(target, QString(piece.text.size(), QLatin1Char('*')));
            }
        }
    }

    cmark_node *m_parent;
    std::vector<Piece> m_pieces;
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

QString markCjkEmphasis(const QString &markdown)
{
    if (!markdown.contains(QLatin1Char('*')) || markdown.contains(kStandIn))
        return markdown;
    QStringList lines = markdown.split(QLatin1Char('\n'));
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
            if (!seen.contains(parent)) {
                seen.insert(parent);
                parents.append(parent);
            }
        } else if (holds) {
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
    for (cmark_node *parent : parents)
        Rebuilder(parent).run();
}

} // namespace vexo
