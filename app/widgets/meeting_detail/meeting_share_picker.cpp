/*
 * Shows round checkboxes for the contents of a share link, with cancel and confirm buttons below.
 * The model holds the ticks and decides what is offered, locked or enabled; the widget keeps no
 * selection of its own. A tick changes the model and then calls rebuild, which replaces the whole
 * body, so one choice can alter the state of other boxes. Confirm passes on the model's selection
 * as it is at the click.
 */
#include "widgets/meeting_detail/meeting_share_picker.h"

#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_popover.h"
#include "widgets/base/vexo_selection.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vexo {

namespace {

// Gives the last part of a module's object name. It does not depend on the interface language, so
// checkbox() can find a box by the same name in any translation.
QString shareModuleName(MeetingShareModule module)
{
    // Without a default case, compilers can warn about an enumerator that has no entry. A new
    // module needs one here and in shareModuleLabel.
    switch (module) {
    case MeetingShareModule::detailedSummary: return QStringLiteral("detailedSummary");
    case MeetingShareModule::recording: return QStringLiteral("recording");
    case MeetingShareModule::aiInsight: return QStringLiteral("aiInsight");
    case MeetingShareModule::realtimeInterpretation: return QStringLiteral("realtimeInterpretation");
    case MeetingShareModule::transcript: return QStringLiteral("transcript");
    case MeetingShareModule::translate: return QStringLiteral("translate");
    }
    return QString();
}

QString shareModuleLabel(const S &s, MeetingShareModule module)
{
    switch (module) {
    case MeetingShareModule::detailedSummary: return s.meetingTabMinutes();
    case MeetingShareModule::recording: return s.meetingShareOptionRecording();
    case MeetingShareModule::aiInsight: return s.meetingTabInsight();
    case MeetingShareModule::realtimeInterpretation: return s.meetingTabRealtimeInterpret();
    case MeetingShareModule::transcript: return s.meetingShareOptionTranscript();
    case MeetingShareModule::translate: return s.meetingShareOptionTranslate();
    }
    return QString();
}

} // namespace

// Only a succeeded note shows its bare tab label. For a note labelled "Weekly" that found no
// match, the result is "Weekly · " followed by the translated status.
QString meetingShareMinuteLabel(const S &s, const MeetingTemplateNote &note)
{
    const QString separator = QStringLiteral(" · ");
    if (note.status == MeetingTemplateNoteStatus::succeeded)
        return note.tabLabel();
    if (isInFlight(note.status))
        return note.tabLabel() + separator + s.meetingTemplateGenerating();
    if (note.status == MeetingTemplateNoteStatus::noMatch)
        return note.tabLabel() + separator + s.meetingTemplateNoteStatusNoMatch();
    // Whatever status is left gets the failed text, so a newly added status would read as failed
    // until it has its own branch.
    return note.tabLabel() + separator + s.meetingTemplateNoteStatusFailed();
}

// Builds the body at once, so the texts are looked up through the parent given here. onConfirm is
// called without a check and must be set.
MeetingSharePicker::MeetingSharePicker(MeetingSharePickerModel model, std::function<void()> onCancel,
                                       std::function<void(const MeetingShareSelection &)> onConfirm, QWidget *parent)
    : QWidget(parent)
    , m_model(std::move(model))
    , m_onCancel(std::move(onCancel))
    , m_onConfirm(std::move(onConfirm))
    , m_frame(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("meeting-share-content-picker"));
    m_frame->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

// The popover hands custom content an empty panel: the picker stands on the popover surface itself.
void MeetingSharePicker::paintEvent(QPaintEvent *)
{
    paintVexoPopoverSurface(this);
}

VexoCheckbox *MeetingSharePicker::checkbox(const QString &objectName) const
{
    // Looks in the current body only: a replaced body may still await deletion, and its boxes
    // carry the same names.
    return m_body ? m_body->findChild<VexoCheckbox *>(objectName) : nullptr;
}

void MeetingSharePicker::setFacts(bool hasRealtimeInterpretation, bool hasTranslation,
                                  const QList<MeetingTemplateNote> &notes)
{
    // The model takes the new facts first, because rebuild reads everything it draws from there.
    m_model.setFacts(hasRealtimeInterpretation, hasTranslation, notes);
    rebuild();
}

void MeetingSharePicker::rebuild()
{
    // A tick rebuilds from inside the tapped box's handler: the old body goes once the event is done.
    if (m_body) {
        // Hidden right away, since the deletion waits for the event loop and the old body would
        // otherwise show beside the new one.
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = new QWidget(this);
    m_frame->addWidget(m_body);
    m_layout = new QVBoxLayout(m_body);
    m_layout->setContentsMargins(16, 16, 16, 16);
    m_layout->setSpacing(8);
    QWidget *body = m_body;
    const S s = windowTexts(this);
    m_layout->addWidget(new VexoText(s.meetingSharePickerTitle(), { .weight = VexoTextWeight::semibold }, body));
    // Names a box and appends it to the column; the name is what checkbox() searches for.
    const auto tick = [this](QWidget *box, const QString &name) { box->setObjectName(name); m_layout->addWidget(box); };
    for (const MeetingShareOption &option : m_model.options()) {
        // Copied for the click handler, which runs after the loop and its list of options are
        // gone.
        const MeetingShareModule module = option.module;
        // A locked option still shows its tick from the model but cannot be changed.
        tick(new VexoCheckbox({ .value = m_model.isModuleSelected(module), .label = shareModuleLabel(s, module),
                                .size = VexoCheckboxSize::compact, .shape = VexoCheckboxShape::circle, .enabled = !option.locked },
                              [this, module](bool) {
                                  // The box's new value is ignored. The model does the toggling
                                  // and the rebuild shows what came of it, so box and model cannot
                                  // drift apart.
                                  m_model.toggleModule(module);
                                  rebuild();
                              }, body),
             QStringLiteral("meeting-share-option-") + shareModuleName(module));
    }
    m_layout->addWidget(new VexoDivider(Qt::Horizontal, std::nullopt, body));
    if (m_model.showsTemplateMinutes()) {
        auto *heading = new VexoText(s.meetingShareSelectMinutes(), { .weight = VexoTextWeight::semibold }, body);
        heading->setObjectName(QStringLiteral("meeting-share-template-minutes"));
        m_layout->addWidget(heading);
        auto *hint = new VexoText(s.meetingShareSelectMinutesHint(), { .variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary }, body);
        hint->setWordWrap(true);
        m_layout->addWidget(hint);
        // The default minutes have a key of the same type as a note's template id, so both go
        // through the same selected and enabled checks.
        const QCborValue def = MeetingSharePickerModel::kDefaultMinutes;
        tick(new VexoCheckbox({ .value = m_model.isMinutesSelected(def), .label = s.meetingShareDefaultTemplate(),
                                .size = VexoCheckboxSize::compact, .shape = VexoCheckboxShape::circle,
                                .enabled = m_model.isMinutesEnabled(def) },
                              [this, def](bool) {
                                  m_model.toggleMinutes(def);
                                  rebuild();
                              }, body),
             QStringLiteral("meeting-share-minute-default"));
        for (const MeetingTemplateNote &note : m_model.notes()) {
            const bool selectable = m_model.isNoteSelectable(note);
            const QCborValue id = note.shareSummaryTemplateId();
            // A note that cannot be selected is drawn unticked and disabled, whatever the model
            // holds for its template id.
            tick(new VexoCheckbox({ .value = selectable && m_model.isMinutesSelected(id), .label = meetingShareMinuteLabel(s, note),
                                    .size = VexoCheckboxSize::compact, .shape = VexoCheckboxShape::circle,
                                    .enabled = selectable && m_model.isMinutesEnabled(id) },
                                  [this, note](bool) {
                                      // The handler owns a copy of the note, because setFacts may
                                      // replace the model's list while this box still exists.
                                      m_model.toggleNote(note);
                                      rebuild();
                                  }, body),
                 QStringLiteral("meeting-share-minute-") + QString::number(note.noteId));
        }
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(new VexoButton(s.meetingCancel(), m_onCancel, { .variant = VexoButtonVariant::ghost, .size = VexoControlSize::xs }, body));
    auto *confirm = new VexoButton(s.meetingSharePickerConfirm(), [this] { m_onConfirm(m_model.selection()); },
                                   { .variant = VexoButtonVariant::primary, .size = VexoControlSize::xs }, body);
    confirm->setObjectName(QStringLiteral("meeting-share-confirm"));
    buttons->addWidget(confirm);
    m_layout->addLayout(buttons);
}

} // namespace vexo
