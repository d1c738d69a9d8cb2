#pragma once

#include "widgets/record/meeting_desktop_selection_toolbar_controller.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace vexo {

// The record page's side of the transcript selection: which sentence holds it, the generation
// that makes late reports of older selections stale, the per-sentence clear nonces that make a
// row drop its own selection, and the toolbar it drives. UI thread.
class MeetingRecordTranscriptSelection
{
public:
    struct Hooks
    {
        // The sentence's row drops its selection (its clear nonce changed).
        std::function<void(const QString &segmentId)> dropRowSelection;
        // The page rebuilds (the selected sentence changed).
        std::function<void()> rebuild;
    };

    MeetingRecordTranscriptSelection(MeetingDesktopSelectionToolbarController &toolbar, Hooks hooks);

    void onSegmentSelectionChanged(const DesktopTranscriptSelectionChange &change);
    void clearTranscriptSelection();

    [[nodiscard]] const std::optional<QString> &selectedSegmentId() const { return m_selectedSegmentId; }
    [[nodiscard]] const QString &selectedText() const { return m_selectedText; }
    [[nodiscard]] int selectionClearNonce() const { return m_selectionClearNonce; }
    [[nodiscard]] int selectionClearNonceFor(const QString &segmentId) const { return m_selectionClearNonceById.value(segmentId, 0); }

private:
    void bumpSelectionClearNonce(const QString &segmentId);

    MeetingDesktopSelectionToolbarController &m_toolbar;
    Hooks m_hooks;
    std::optional<QString> m_selectedSegmentId;
    QString m_selectedText;
    int m_selectionClearNonce = 0;
    QHash<QString, int> m_selectionClearNonceById;
};

} // namespace vexo
