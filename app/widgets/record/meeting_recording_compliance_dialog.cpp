/*
 * Asks for consent before a recording and answers with a bool. show() builds the body inside a
 * dialog panel, hands the panel's primary button to bindStartButton and then suspends until the
 * outcome is known. The checkbox feeds setTicked, which gives the button its press callback or
 * takes it away, so Start can answer true only while the tick is set.
 */
#include "widgets/record/meeting_recording_compliance_dialog.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_selection.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/record/meeting_record_dialog_outcome.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace vexo {

namespace {

// An icon and a secondary-tone text, top-aligned.
QWidget *complianceNoticeRow(const QString &icon, const QString &text, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row); // owned by row
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(rounded(vexoSpace(parent).insetControl()));
    auto *glyph = new VexoIcon(icon, row);
    glyph->setSize(vexoIconSize(parent).inlineSize());
    glyph->setColor(vexo(parent).textTertiary);
    layout->addWidget(glyph, 0, Qt::AlignTop);
    auto *label = new VexoText(text, {VexoTextVariant::body, VexoTextTone::secondary}, row);
    label->setWordWrap(true);
    // The label takes all the width the icon leaves, which is the width its text wraps in.
    layout->addWidget(label, 1);
    return row;
}

} // namespace

MeetingRecordingComplianceDialog::MeetingRecordingComplianceDialog(std::function<void()> openPrivacy, QWidget *parent)
    : QWidget(parent), m_openPrivacy(std::move(openPrivacy))
{
    // The texts are read once, so this body keeps the language it was built with.
    const S s = windowTexts(parent ? parent : this);
    setAccessibleName(s.meetingRecordComplianceAccessibility());
    auto *column = new QVBoxLayout(this); // owned by this
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(rounded(vexoSpace(this).stackRelated()));

    auto *notices = new VexoSurface({.variant = VexoSurfaceVariant::subtle}, this);
    auto *noticeColumnHost = new QWidget(notices);
    auto *noticeColumn = new QVBoxLayout(noticeColumnHost); // owned by the host
    noticeColumn->setContentsMargins(0, 0, 0, 0);
    noticeColumn->setSpacing(rounded(vexoSpace(this).stackRelated()));
    noticeColumn->addWidget(complianceNoticeRow(QStringLiteral("assets/icons/vexo/person.svg"),
                                                s.meetingRecordComplianceNotice(), noticeColumnHost));
    noticeColumn->addWidget(complianceNoticeRow(QStringLiteral("assets/icons/vexo/shield.svg"),
                                                s.meetingRecordComplianceDecline(), noticeColumnHost));
    notices->setChild(noticeColumnHost);
    column->addWidget(notices);

    auto *consentRow = new QHBoxLayout(); // owned by column
    consentRow->setSpacing(rounded(vexoSpace(this).insetControl()));
    m_checkbox = new VexoCheckbox({.value = false, .label = s.meetingRecordComplianceCheckbox(),
                                   .shape = VexoCheckboxShape::square},
                                  [this](bool value) { setTicked(value); }, this);
    m_checkbox->setObjectName(QStringLiteral("meeting-record-compliance-checkbox"));
    consentRow->addWidget(m_checkbox, 1);
    auto *privacy = new VexoButton(s.meetingRecordCompliancePrivacy(),
                                   [this] {
                                       // Pressing this leaves the dialog's outcome alone; without
                                       // a callback it does nothing.
                                       if (m_openPrivacy)
                                           m_openPrivacy();
                                   },
                                   {.variant = VexoButtonVariant::ghost, .size = VexoControlSize::xs}, this);
    privacy->setObjectName(QStringLiteral("meeting-record-compliance-privacy"));
    consentRow->addWidget(privacy, 0, Qt::AlignVCenter);
    column->addLayout(consentRow);
}

// Both the checkbox and callers in code come through here, so m_ticked, the box and the Start
// button stay in step.
void MeetingRecordingComplianceDialog::setTicked(bool ticked)
{
    m_ticked = ticked;
    VexoCheckbox::Options options = m_checkbox->options();
    // The options are written back only when the box shows another value, so a click whose value
    // the box already holds does not set it a second time.
    if (options.value != ticked) {
        options.value = ticked;
        m_checkbox->setOptions(options);
    }
    // There is no button until bindStartButton has run; a tick set earlier waits in m_ticked.
    // Unticked, the button gets an empty function in place of m_onStart.
    if (m_start)
        m_start->setOnPressed(ticked ? m_onStart : std::function<void()>());
}

void MeetingRecordingComplianceDialog::bindStartButton(VexoButton *start, std::function<void()> onStart)
{
    // Both members are stored before setTicked, which reads them. Passing the current tick applies
    // it to the new button at once, so an unticked box leaves Start without an action from the
    // beginning. The button is not owned and must outlive later calls of setTicked.
    m_start = start;
    m_onStart = std::move(onStart);
    setTicked(m_ticked);
}

QCoro::Task<bool> MeetingRecordingComplianceDialog::show(QWidget *context, std::function<void()> openPrivacy)
{
    // A local of the coroutine, so it lives in the coroutine's frame and survives the suspension
    // below.
    MeetingRecordDialogOutcome outcome;
    const S s = windowTexts(context);
    VexoDialogRoute *route = showVexoDialog(
        context,
        [&](VexoDialogRoute *r) -> QWidget * {
            // The callback is moved out of the coroutine's parameter, so this builder is good for
            // a single run.
            auto *body = new MeetingRecordingComplianceDialog(std::move(openPrivacy), r);
            VexoDesktopDialogPanel::Options panel;
            panel.title = s.meetingRecordComplianceTitle();
            panel.message = s.meetingRecordComplianceIntro();
            panel.onClose = outcome.closer(r, false);
            panel.closeLabel = s.meetingRecordComplianceClose();
            panel.body = body;
            panel.secondaryAction = VexoDesktopDialogAction{s.meetingRecordComplianceCancel(), outcome.closer(r, false),
                                                            VexoButtonVariant::secondary};
            panel.secondaryAction->buttonKey = QStringLiteral("meeting-record-compliance-cancel");
            // The action is empty at first: the button exists only once the panel is built, and
            // bindStartButton then installs the callback that depends on the tick.
            panel.primaryAction = VexoDesktopDialogAction{s.meetingRecordComplianceStart(), {}};
            panel.primaryAction->buttonKey = QStringLiteral("meeting-record-compliance-start");
            auto *built = new VexoDesktopDialogPanel(std::move(panel), r);
            body->bindStartButton(built->primaryButton(), outcome.closer(r, true));
            return built;
        },
        {.barrierDismissible = false, .dialogWidth = VexoDesktopDialogWidth::standard}, outcome.resultCallback());
    outcome.watch(route);
    const std::optional<QVariant> value = co_await outcome.result();
    // No value means that the dialog ended without an answer and counts as a refusal, just like a
    // stored false; only a stored true lets the recording start.
    co_return value && value->toBool();
}

} // namespace vexo
