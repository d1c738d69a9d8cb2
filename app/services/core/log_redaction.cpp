#include "services/core/log_redaction.h"

#include <QStringEncoder>

namespace vexo {

namespace {

// Every rule works on ASCII only, so one QChar at a time is enough.
bool isKeyChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
}

bool isSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == '\f' || u == '\v';
}

bool isQuote(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('\'');
}

// A value ends at white space, a quote or a separator of the forms it sits in (query, cookie, JSON).
bool endsValue(QChar c)
{
    const char16_t u = c.unicode();
    return isSpace(c) || u == '"' || u == '\'' || u == '&' || u == ',' || u == ';' || u == '}' || u == ']';
}

char16_t lower(char16_t u)
{
    return (u >= 'A' && u <= 'Z') ? char16_t(u + ('a' - 'A')) : u;
}

bool equalsWord(QStringView word, QLatin1StringView name)
{
    if (word.size() != name.size())
        return false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (lower(word[i].unicode()) != char16_t(name[i].unicode()))
            return false;
    }
    return true;
}

bool endsWithWord(QStringView word, QLatin1StringView suffix)
{
    return word.size() >= suffix.size() && equalsWord(word.right(suffix.size()), suffix);
}

enum class KeyKind {
    None,
    Secret,      // "key: value", "key=value", quoted forms, Qt's ("key", "value") pairs
    BareSecret,  // also "key value"
    Cookie,      // the whole header value
};

KeyKind classify(QStringView word)
{
    using L = QLatin1StringView;
    // Most words of a line are no key: every key below is four letters or more and ends in one
    // of these letters, so the rest are turned away before any comparison.
    if (word.size() < 4)
        return KeyKind::None;
    switch (lower(word.back().unicode())) {
    case 'n': case 'r': case 'd': case 't': case 'e': case 'l': case 's': case 'y':
        break;
    default:
        return KeyKind::None;
    }
    if (endsWithWord(word, L("token")) || equalsWord(word, L("bearer")))
        return KeyKind::BareSecret;
    static constexpr L suffixes[] = {L("password"), L("passwd"),      L("secret"),  L("signature"),
                                     L("credential"), L("credentials"), L("api_key"), L("api-key"), L("apikey")};
    for (const L suffix : suffixes) {
        if (endsWithWord(word, suffix))
            return KeyKind::Secret;
    }
    if (equalsWord(word, L("authorization")) || equalsWord(word, L("sign")))
        return KeyKind::Secret;
    if (equalsWord(word, L("cookie")) || equalsWord(word, L("set-cookie")))
        return KeyKind::Cookie;
    return KeyKind::None;
}

// The quote at pos (plain, or escaped as \" inside a JSON string), as its length; 0 when none.
qsizetype quoteAt(QStringView text, qsizetype pos, QChar quote)
{
    if (pos < text.size() && text[pos] == quote)
        return 1;
    if (pos + 1 < text.size() && text[pos] == QLatin1Char('\\') && text[pos + 1] == quote)
        return 2;
    return 0;
}

qsizetype skipSpaces(QStringView text, qsizetype pos)
{
    while (pos < text.size() && isSpace(text[pos]))
        ++pos;
    return pos;
}

struct ValueSpan
{
    qsizetype start = -1;
    qsizetype end = -1;
};

// The value after a key word [keyStart, keyEnd), or none when the key is not followed by one.
ValueSpan findValue(QStringView text, qsizetype keyStart, qsizetype keyEnd, KeyKind kind)
{
    const qsizetype size = text.size();
    // The key's own quote: the one before it, closed right after it.
    QChar quote;
    qsizetype pos = keyEnd;
    if (keyStart > 0 && isQuote(text[keyStart - 1])) {
        if (const qsizetype closing = quoteAt(text, keyEnd, text[keyStart - 1])) {
            quote = text[keyStart - 1];
            pos = keyEnd + closing;
        }
    }
    const qsizetype afterKey = pos;
    pos = skipSpaces(text, pos);
    bool separated = false;
    if (pos < size && (text[pos] == QLatin1Char(':') || text[pos] == QLatin1Char('='))) {
        separated = true;
        pos = skipSpaces(text, pos + 1);
    } else if (!quote.isNull() && pos < size && text[pos] == QLatin1Char(',')) {
        // Qt's debug print of a header pair: ("key", "value") or std::pair("key","value").
        const qsizetype next = skipSpaces(text, pos + 1);
        if (next < size && (isQuote(text[next]) || text[next] == QLatin1Char('\\'))) {
            separated = true;
            pos = next;
        }
    }
    if (!separated) {
        // "token <value>": the value follows on the same line after spaces or tabs only.
        if (kind != KeyKind::BareSecret || (keyStart > 0 && isQuote(text[keyStart - 1])))
            return {};
        pos = afterKey;
        while (pos < size && (text[pos] == QLatin1Char(' ') || text[pos] == QLatin1Char('\t')))
            ++pos;
        if (pos == afterKey || pos >= size || endsValue(text[pos]))
            return {};
    }
    // The value's own quote.
    QChar valueQuote;
    if (pos < size && isQuote(text[pos])) {
        valueQuote = text[pos];
        ++pos;
    } else if (pos + 1 < size && text[pos] == QLatin1Char('\\') && isQuote(text[pos + 1])) {
        valueQuote = text[pos + 1];
        pos += 2;
    }
    if (kind == KeyKind::Cookie) {
        // A cookie header is masked whole: every pair and attribute up to the closing quote or the
        // end of the line.
        qsizetype end = pos;
        while (end < size && text[end] != QLatin1Char('\n') && text[end] != QLatin1Char('\r')) {
            if (!valueQuote.isNull() && quoteAt(text, end, valueQuote))
                break;
            ++end;
        }
        if (end == pos)
            return {};
        return {pos, end};
    }
    const auto valueEnd = [&](qsizetype from) {
        qsizetype end = from;
        while (end < size && !endsValue(text[end])
               && !(text[end] == QLatin1Char('\\') && end + 1 < size && isQuote(text[end + 1])))
            ++end;
        return end;
    };
    // "Bearer " stays readable; a lone "Bearer" is the value itself.
    if (pos + 6 < size && equalsWord(text.mid(pos, 6), QLatin1StringView("bearer")) && isSpace(text[pos + 6])) {
        const qsizetype token = skipSpaces(text, pos + 6);
        const qsizetype end = valueEnd(token);
        if (end > token)
            return {token, end};
    }
    const qsizetype end = valueEnd(pos);
    if (end == pos)
        return {};
    return {pos, end};
}

// The one pass over a line: every key word is found and classified where it stands, and its value
// (when it has one) is reported. Stops as soon as visit returns false.
template<class Visit>
void scanSecrets(QStringView text, Visit visit)
{
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        if (!isKeyChar(text[i])) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < size && isKeyChar(text[i]))
            ++i;
        const KeyKind kind = classify(text.mid(start, i - start));
        if (kind == KeyKind::None)
            continue;
        const ValueSpan value = findValue(text, start, i, kind);
        if (value.start < 0)
            continue;
        if (!visit(value))
            return;
        i = value.end;
    }
}

} // namespace

bool LogRedaction::mayHoldSecret(const QString &text)
{
    bool found = false;
    scanSecrets(text, [&found](const ValueSpan &) {
        found = true;
        return false;
    });
    return found;
}

void LogRedaction::appendMaskedUtf8(QByteArray &out, QStringView text)
{
    // Values start and end at ASCII, so no piece splits a surrogate pair.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const auto append = [&](QStringView piece) {
        if (piece.isEmpty())
            return;
        const qsizetype start = out.size();
        out.resize(start + encoder.requiredSpace(piece.size()));
        char *end = encoder.appendToBuffer(out.data() + start, piece);
        out.truncate(end - out.constData());
    };
    qsizetype last = 0;
    scanSecrets(text, [&](const ValueSpan &value) {
        append(text.mid(last, value.start - last));
        out += kMask;
        last = value.end;
        return true;
    });
    append(text.mid(last));
}

QString LogRedaction::mask(const QString &text)
{
    QString out;
    qsizetype last = 0;
    scanSecrets(text, [&](const ValueSpan &value) {
        if (out.isNull())
            out.reserve(text.size());
        out += QStringView(text).mid(last, value.start - last);
        out += kMask;
        last = value.end;
        return true;
    });
    if (out.isNull())
        return text;
    out += QStringView(text).mid(last);
    return out;
}

} // namespace vexo
