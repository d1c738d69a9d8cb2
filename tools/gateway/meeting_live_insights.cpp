/*
 * Turns each finished segment of a live meeting into the event packets the client asked for.
 * onSegment() does the work: it reads the target language left by setTranslation() and the
 * interpretation switch, and gathers segments into one open block held in the m_block members.
 * Segments should therefore arrive in speaking order, and continueAfter() belongs before the first
 * of them, since it drops whatever block is open.
 */
#include "tools/gateway/meeting_live_insights.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace vexo::gateway {

namespace {

// The stand-in's segments read "Speech <from> to <to>"; each language words that sentence itself.
QString insightSentenceFor(const QString &targetLanguage)
{
    static const QList<QPair<QString, QString>> sentences = {
        {QStringLiteral("zh-CN"), QStringLiteral("发言 %1 至 %2")},
        {QStringLiteral("en-US"), QStringLiteral("Speech from %1 to %2")},
        {QStringLiteral("ja-JP"), QStringLiteral("発言 %1〜%2")},
        {QStringLiteral("ko-KR"), QStringLiteral("발언 %1~%2")},
        {QStringLiteral("th-TH"), QStringLiteral("คำพูด %1 ถึง %2")},
        {QStringLiteral("vi-VN"), QStringLiteral("Phát biểu từ %1 đến %2")},
        {QStringLiteral("fil-PH"), QStringLiteral("Pananalita mula %1 hanggang %2")},
        {QStringLiteral("id-ID"), QStringLiteral("Ucapan dari %1 sampai %2")},
        {QStringLiteral("es-MX"), QStringLiteral("Intervención de %1 a %2")},
        {QStringLiteral("ar-AE"), QStringLiteral("حديث من %1 إلى %2")},
    };
    // A language outside the table gives an empty string, which translate() answers with its
    // tagged fallback.
    for (const auto &[code, sentence] : sentences) {
        if (code.compare(targetLanguage, Qt::CaseInsensitive) == 0)
            return sentence;
    }
    return {};
}

} // namespace

void MeetingLiveInsights::setTranslation(bool enabled, const QString &targetLanguage)
{
    // The language is remembered even while translation is being switched off, so a later call
    // with a blank language can turn it on again with this one.
    if (!targetLanguage.trimmed().isEmpty())
        m_lastTarget = targetLanguage.trimmed();
    // An empty m_target is the off state that translating() tests.
    m_target = enabled ? m_lastTarget : QString();
}

QString MeetingLiveInsights::translate(const QString &targetLanguage, const QString &text)
{
    static const QRegularExpression spoken(QStringLiteral("^Speech (\\S+) to (\\S+)$"));
    const QString sentence = insightSentenceFor(targetLanguage);
    const QRegularExpressionMatch match = spoken.match(text);
    // Other wording or an unlisted language still gives a visible result: "Hello" for "fr-FR"
    // becomes "[fr-FR] Hello".
    if (sentence.isEmpty() || !match.hasMatch())
        return QStringLiteral("[%1] %2").arg(targetLanguage, text);
    return sentence.arg(match.captured(1), match.captured(2));
}

void MeetingLiveInsights::continueAfter(int segmentsSoFar)
{
    // Rounds up, so a partly filled block counts as used: 7 segments give (7 + 2) / 3 = 3, and the
    // next block is blk-4.
    m_blockCount = (qMax(0, segmentsSoFar) + segmentsPerBlock - 1) / segmentsPerBlock;
    m_blockSegments.clear();
    m_blockLines.clear();
}

QList<MeetingLivePacket> MeetingLiveInsights::onSegment(const MeetingLiveSegment &segment)
{
    QList<MeetingLivePacket> packets;
    if (translating()) {
        packets.append({"BACK_MEETING_SEGMENT_TRANSLATE",
                        {{QStringLiteral("segmentId"), segment.segmentId},
                         {QStringLiteral("targetLanguage"), m_target},
                         {QStringLiteral("translatedText"), translate(m_target, segment.text)},
                         {QStringLiteral("isEnd"), true},
                         {QStringLiteral("startTime"), segment.startMs},
                         {QStringLiteral("endTime"), segment.endMs}}});
    }
    if (!m_interpret)
        return packets;
    // The list of ids tells whether a block is open. Its first segment fixes the number and start
    // times that each resend of the block repeats.
    if (m_blockSegments.isEmpty()) {
        ++m_blockCount;
        m_blockStartMs = segment.startMs;
        m_blockStartText = segment.startText;
        m_blockLines.clear();
    }
    m_blockSegments.append(segment.segmentId);
    m_blockLines.append(QStringLiteral("- ") + segment.text);
    const bool full = m_blockSegments.size() >= segmentsPerBlock;
    const QString content = QStringLiteral("**Key points %1**\n\n%2").arg(m_blockCount).arg(m_blockLines.join(QLatin1Char('\n')));
    packets.append({"BACK_MEETING_REALTIME_INTERPRET",
                    {{QStringLiteral("blockId"), QStringLiteral("blk-%1").arg(m_blockCount)},
                     {QStringLiteral("offsetMs"), m_blockStartMs},
                     {QStringLiteral("segmentStartTime"), m_blockStartText},
                     {QStringLiteral("content"), content},
                     {QStringLiteral("streaming"), !full},
                     {QStringLiteral("isEnd"), full},
                     {QStringLiteral("segmentIds"), QJsonArray::fromStringList(m_blockSegments)}}});
    // With three segments per block, the first two packets are marked streaming and the third
    // isEnd; clearing the ids makes the next segment open a new block.
    if (full)
        m_blockSegments.clear();
    return packets;
}

} // namespace vexo::gateway
