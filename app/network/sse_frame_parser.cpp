#include "network/sse_frame_parser.h"

#include <QDebug>

namespace vexo {

namespace {
QString normalised(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}
} // namespace

std::optional<QString> SseEvent::value(const QString &name) const
{
    for (const auto &[key, value] : fields) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

void SseEvent::set(const QString &name, const QString &value)
{
    for (auto &field : fields) {
        if (field.first == name) {
            field.second = value;
            return;
        }
    }
    fields.append({name, value});
}

SseEvent SseFrameParser::keepaliveRecord()
{
    return SseEvent{{{QStringLiteral("_keepalive"), QStringLiteral("1")}}};
}

bool SseFrameParser::isKeepalive(const SseEvent &event)
{
    return event.value(QStringLiteral("_keepalive")) == QStringLiteral("1");
}

std::optional<SseEvent> SseFrameParser::parseFields(const QString &frame)
{
    SseEvent event;
    bool sawComment = false;
    bool sawData = false;
    const QStringList lines = normalised(frame).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1Char(':'))) {
            sawComment = true;
            continue;
        }
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0) {
            event.set(line.trimmed(), QString());
            continue;
        }
        const QString name = line.left(colon).trimmed();
        QString value = line.mid(colon + 1);
        if (value.startsWith(QLatin1Char(' ')))
            value.remove(0, 1);
        if (name == QLatin1String("data")) {
            event.set(name, sawData ? event.value(name).value_or(QString()) + QLatin1Char('\n') + value : value);
            sawData = true;
        } else {
            event.set(name, value);
        }
    }
    if (!event.fields.isEmpty())
        return event;
    if (sawComment)
        return keepaliveRecord();
    return std::nullopt;
}

QList<SseEvent> SseFrameParser::feed(const QByteArray &chunk)
{
    if (m_error)
        return {};
    QString text = m_decoder.decode(chunk);
    if (m_pendingCr)
        text.prepend(QLatin1Char('\r'));
    m_pendingCr = text.endsWith(QLatin1Char('\r'));
    if (m_pendingCr)
        text.chop(1);
    m_buffer += normalised(std::move(text));
    QList<SseEvent> out;
    cutFrames(out);
    if (m_buffer.size() > m_maxPending) {
        m_error = QStringLiteral("event-stream frame exceeds %1 characters").arg(m_maxPending);
        qWarning().noquote() << "[SSE]" << *m_error;
        m_buffer = QString();
        m_scanned = 0;
        m_pendingCr = false;
    }
    return out;
}

void SseFrameParser::cutFrames(QList<SseEvent> &out)
{
    qsizetype consumed = 0;
    for (;;) {
        const qsizetype blank = m_buffer.indexOf(QLatin1String("\n\n"), qMax(consumed, m_scanned - 1));
        if (blank < 0)
            break;
        if (auto event = parseFields(m_buffer.mid(consumed, blank - consumed)))
            out.append(std::move(*event));
        consumed = blank + 2;
        m_scanned = consumed;
    }
    if (consumed > 0)
        m_buffer.remove(0, consumed);
    m_scanned = m_buffer.size();
}

QList<SseEvent> SseFrameParser::finish()
{
    if (m_error)
        return {};
    QString rest = m_buffer + m_decoder.decode(QByteArray());
    if (m_pendingCr)
        rest += QLatin1Char('\n');
    m_buffer.clear();
    m_scanned = 0;
    m_pendingCr = false;
    QList<SseEvent> out;
    rest = rest.trimmed();
    if (!rest.isEmpty()) {
        if (auto event = parseFields(rest))
            out.append(std::move(*event));
    }
    return out;
}

} // namespace vexo
