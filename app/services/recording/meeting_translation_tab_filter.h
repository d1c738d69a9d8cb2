#pragma once

#include "models/meeting_segment.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace vexo {

// Which live segments the translation tab shows. The tab shows nothing until it is first opened;
// from then on it shows the segments that began at or after that moment, the sentence being
// spoken when the user switches to it, and nothing that began while the user looked at the
// transcript tab. Leaving the tab drops the sentences it holds no translation for. Event-loop
// thread only.
class MeetingTranslationTabFilter
{
public:
    using HasTranslation = std::function<bool(const QString &segmentId)>;
    using RemoveTranslation = std::function<void(const QString &segmentId)>;

    // For a segment about to be created.
    void markExcludedIfNeeded(bool translationTabShown, const QString &segmentId);
    void onEnterTab(const QList<MeetingSegment> &segments);
    void onLeaveTab(const HasTranslation &hasTranslation, const RemoveTranslation &removeTranslation,
                    const QList<MeetingSegment> &segments);
    [[nodiscard]] QList<MeetingSegment> visibleSegments(const QList<MeetingSegment> &segments) const;
    // Whether the tab shows the segment at this position of the transcript.
    [[nodiscard]] bool shows(int position, const MeetingSegment &segment) const;

    [[nodiscard]] std::optional<int> tabStartIndex() const { return m_tabStartIndex; }

private:
    std::optional<int> m_tabStartIndex;
    QSet<QString> m_includedIds;
    QSet<QString> m_excludedIds;
};

} // namespace vexo
