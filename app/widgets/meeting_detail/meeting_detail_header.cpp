/*
 * Shows a meeting's title above a line with its creation time and length, beside a share button.
 * The constructor creates the labels empty and fills them through syncTexts; setInputs later sends
 * new inputs along the same two paths, syncTexts for the labels and shareInputs for the button,
 * without rebuilding a widget.
 */
#include "widgets/meeting_detail/meeting_detail_header.h"

#include "i18n/message_facility.h"
#include "services/meeting/meeting_detail_rules.h"
#include "utils/display_format.h"
#include "widgets/base/vexo_selection_area.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vexo {

MeetingDetailHeader::MeetingDetailHeader(Inputs inputs, std::shared_ptr<StateHolder<QString>> shellNavigation,
                                         QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("meeting-detail-header"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(24, 16, 24, 12);
    auto *titles = new QVBoxLayout;
    m_title = new VexoText(QString(), { .variant = VexoTextVariant::title }, this);
    m_title->setObjectName(QStringLiteral("meeting-detail-title"));
    // Title and meta line select as one text, drawn at their roles' line heights: left to the
    // label's own selection, a Chinese title stood taller than a Latin one and the tabs below
    // moved from meeting to meeting.
    m_title->setSelectsText(true);
    titles->addWidget(m_title);
    m_meta = new VexoText(QString(), { .variant = VexoTextVariant::caption, .tone = VexoTextTone::tertiary, .tabularFigures = true },
                          this);
    m_meta->setObjectName(QStringLiteral("meeting-detail-meta"));
    m_meta->setSelectsText(true);
    titles->addWidget(m_meta);
    row->addLayout(titles, 1);
    // Needs both labels in place, since it compares with their texts and writes to them.
    syncTexts(inputs.detail);
    MeetingShareButton::Inputs share = shareInputs(inputs);
    // Added only here: it reaches the constructor apart from the inputs, and shareInputs leaves it
    // unset.
    share.shellNavigation = std::move(shellNavigation);
    m_share = new MeetingShareButton(std::move(share), this);
    row->addWidget(m_share, 0, Qt::AlignTop);
    new VexoSelectionArea(this, QStringLiteral("meeting-detail-header")); // owned by this
}

// Translates the header's inputs into the button's. Interpretation counts as present as soon as
// the meeting has one realtime block, while translation readiness is taken from the caller and not
// worked out from the detail.
MeetingShareButton::Inputs MeetingDetailHeader::shareInputs(const Inputs &inputs)
{
    return { .busy = inputs.shareBusy,
             .hasRealtimeInterpretation = !inputs.detail.realtimeInterpretBlocks.isEmpty(),
             .hasTranslation = inputs.translationReady,
             .templateNotes = inputs.detail.templateNotes,
             .onShare = inputs.onShare };
}

void MeetingDetailHeader::setInputs(Inputs inputs)
{
    syncTexts(inputs.detail);
    m_share->setInputs(shareInputs(inputs));
}

void MeetingDetailHeader::syncTexts(const MeetingDetail &detail)
{
    const S s = windowTexts(this);
    QStringList meta;
    // A meeting without a creation date shows only its length; the join below puts the separator
    // between entries, so a single entry has none.
    if (const std::optional<QDateTime> created = detail.createdDate()) {
        const WindowTextsScope *scope = WindowTextsScope::of(this);
        // Without a texts scope for this widget the date is formatted for zh_CN.
        const QString locale = scope ? scope->facility().currentLocaleName() : QStringLiteral("zh_CN");
        meta.append(formatMeetingCreatedAt(s, *created, locale, QDateTime::currentDateTime(),
                                           QTimeZone::systemTimeZone()));
    }
    meta.append(formatArchiveDuration(s, detail.totalDuration));
    // Unchanged texts are left alone, so a selection in them survives a poll.
    const QString title = meetingDisplayTitle(s, detail.title);
    if (m_title->text() != title)
        m_title->setText(title);
    const QString line = meta.join(QStringLiteral(" · "));
    if (m_meta->text() != line)
        m_meta->setText(line);
}

} // namespace vexo
