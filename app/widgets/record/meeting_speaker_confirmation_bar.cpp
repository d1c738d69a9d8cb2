/*
 * Shows a title above candidate buttons, a name field and an apply button, and reports the choice
 * through two callbacks. The children are placed by hand: layoutRow both measures for
 * heightForWidth and sizeHint and places after a resize, a direction change or new buttons, so the
 * two agree on where the row wraps. A language switch renews the texts, the field's width and the
 * buttons in one go. Typed text passes the formatter first, and applying it empties the field for
 * the next name.
 */
#include "widgets/record/meeting_speaker_confirmation_bar.h"

#include "services/meeting/meeting_speaker_name.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_text_field.h"
#include "widgets/base/window_texts.h"

#include <QEvent>
#include <QStyle>

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

constexpr int kSpeakerBarTitleGap = 8;
constexpr int kSpeakerBarItemGap = 8;
constexpr int kSpeakerBarButtonSlack = 4;

} // namespace

MeetingSpeakerConfirmationBar::MeetingSpeakerConfirmationBar(
    QList<MeetingSpeakerCandidate> candidates, std::function<void(const MeetingSpeakerCandidate &)> onCandidateSelected,
    std::function<void(const QString &)> onManualName, QWidget *parent)
    : QWidget(parent)
    , m_onCandidateSelected(std::move(onCandidateSelected))
    , m_onManualName(std::move(onManualName))
{
    setObjectName(QStringLiteral("meeting-speaker-confirmation-bar"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_title = new VexoText(QString(), {.variant = VexoTextVariant::body, .weight = VexoTextWeight::semibold}, this);
    m_nameField = new VexoTextField({.size = VexoTextFieldSize::compact}, this);
    m_nameField->setObjectName(QStringLiteral("meeting-speaker-bar-name-field"));
    m_nameField->setOnChanged([this](const QString &text) { onNameChanged(text); });
    m_nameField->setOnSubmitted([this](const QString &) { applyManual(); });
    m_apply = new VexoButton(QString(), [this] { applyManual(); },
                             {.variant = VexoButtonVariant::primary, .size = VexoControlSize::xs}, this);
    m_apply->setObjectName(QStringLiteral("meeting-speaker-bar-apply"));
    // The list is in place before the binding below, whose callback builds the buttons from it.
    m_candidates = std::move(candidates);
    // The bar stays on screen across a language switch of its window: every text follows it.
    bindWindowTexts(this, [this](const S &s) {
        m_title->setText(s.meetingConfirmSpeakerTitle());
        VexoTextField::Options field = m_nameField->options();
        field.hintText = s.meetingSpeakerNamePlaceholder();
        m_nameField->setOptions(field);
        // Measured after the new placeholder is set, since the width is taken from the field's
        // options; rebuildButtons then places the row with it.
        m_fieldWidth = fieldWidthForPlaceholder();
        m_nameField->setFixedWidth(m_fieldWidth);
        m_apply->setLabel(s.meetingApplySpeakerName());
        rebuildButtons(); // the self label
    });
    refreshApply();
}

void MeetingSpeakerConfirmationBar::setCandidates(QList<MeetingSpeakerCandidate> candidates)
{
    m_candidates = std::move(candidates);
    rebuildButtons();
}

void MeetingSpeakerConfirmationBar::rebuildButtons()
{
    // A candidate's own press callback may lead here through setCandidates, so the old buttons are
    // deleted later rather than while one of them is still handling its press. Hiding them keeps
    // them off the screen until then.
    for (VexoButton *button : std::as_const(m_candidateButtons)) {
        button->hide();
        button->deleteLater();
    }
    m_candidateButtons.clear();
    const S s = windowTexts(this);
    for (const MeetingSpeakerCandidate &candidate : std::as_const(m_candidates)) {
        const QString label =
            candidate.kind == QLatin1String("CURRENT_USER") ? s.onboardingVoiceSelfLabel() : candidate.speakerName;
        // The candidate is copied into the callback, so the button does not depend on m_candidates
        // staying as it is.
        auto *button = new VexoButton(label, [this, candidate] {
            if (m_onCandidateSelected)
                m_onCandidateSelected(candidate);
        }, {.variant = VexoButtonVariant::secondary, .size = VexoControlSize::xs}, this);
        button->setObjectName(QStringLiteral("meeting-speaker-bar-candidate"));
        // A child added to a parent that is already visible stays hidden until it is shown.
        button->show();
        m_candidateButtons.append(button);
    }
    // The parent layout is told of the new hint, but it may keep the bar's size, and then no
    // resize event would place the new buttons; hence the direct call.
    updateGeometry();
    layoutRow(width(), true);
}

void MeetingSpeakerConfirmationBar::onNameChanged(const QString &text)
{
    const MeetingSpeakerNameEdit shown = MeetingSpeakerNameInputFormatter::formatEditUpdate(
        {m_lastText, 0, 0, false}, {text, int(text.size()), int(text.size()), false});
    // Remembered before setText, so if that reports a change in turn, the nested call starts from
    // the accepted text and not from the rejected one.
    m_lastText = shown.text;
    if (shown.text != text)
        m_nameField->setText(shown.text);
    refreshApply();
}

void MeetingSpeakerConfirmationBar::refreshApply()
{
    m_apply->setEnabled(isMeetingSpeakerNameWithinLimit(m_nameField->text()));
}

void MeetingSpeakerConfirmationBar::applyManual()
{
    const QString name = m_nameField->text().trimmed();
    // Enter in the field gets here without the apply button, so its enabled state is no guard and
    // the limit is checked again. A name of spaces only is dropped.
    if (name.isEmpty() || !isMeetingSpeakerNameWithinLimit(name))
        return;
    if (m_onManualName)
        m_onManualName(name);
    // Reset along with the field, so the next edit is compared with an empty text and not with the
    // name just applied.
    m_lastText.clear();
    m_nameField->setText(QString());
    refreshApply();
}

int MeetingSpeakerConfirmationBar::layoutRow(int width, bool apply) const
{
    // A title that gives no height for this width is measured by its size hint.
    const int titleHeight = m_title->heightForWidth(width) > 0 ? m_title->heightForWidth(width) : m_title->sizeHint().height();
    if (apply)
        m_title->setGeometry(0, 0, width, titleHeight);
    QList<QWidget *> items;
    for (VexoButton *button : m_candidateButtons)
        items.append(button);
    items << m_nameField << m_apply;
    // Lines first, so that the items of one line can share its middle.
    QList<QList<QPair<QWidget *, QSize>>> lines(1);
    int x = 0;
    for (QWidget *item : std::as_const(items)) {
        // Buttons get a little room beyond their hint, whose label advance is rounded and would elide.
        const QSize hint = item == m_nameField ? QSize(m_fieldWidth, item->sizeHint().height())
                                               : item->sizeHint() + QSize(kSpeakerBarButtonSlack, 0);
        // The test on x keeps an item wider than the whole row from leaving an empty line before
        // it. In a 300 px row, items of 100 and 90 px bring x to 108 and then 206; a 200 px field
        // would end at 406, so it opens the next line.
        if (x > 0 && x + hint.width() > width) {
            lines.emplaceBack();
            x = 0;
        }
        lines.last().append({item, hint});
        x += hint.width() + kSpeakerBarItemGap;
    }
    int y = titleHeight + kSpeakerBarTitleGap;
    for (const auto &line : std::as_const(lines)) {
        int lineHeight = 0;
        for (const auto &[item, hint] : line)
            lineHeight = std::max(lineHeight, hint.height());
        int left = 0;
        for (const auto &[item, hint] : line) {
            // Each line runs from the start edge: from the right in a right-to-left window.
            const QRect logical(left, y + (lineHeight - hint.height()) / 2, hint.width(), hint.height());
            // Only the horizontal extent of the outer rectangle matters for mirroring, so a height
            // of 1 will do. In a 300 px right-to-left row, an item 100 px wide at left 0 lands at
            // 200.
            if (apply)
                item->setGeometry(QStyle::visualRect(layoutDirection(), QRect(0, 0, width, 1), logical));
            left += hint.width() + kSpeakerBarItemGap;
        }
        y += lineHeight + kSpeakerBarItemGap;
    }
    // The loop adds a gap after the last line too, which is taken off here.
    return y - kSpeakerBarItemGap;
}

int MeetingSpeakerConfirmationBar::fieldWidthForPlaceholder() const
{
    // The field's paddings, its box's 1 px borders and the 2 px its line keeps at each side.
    const VexoTextFieldMetrics m = m_nameField->metrics();
    QWidget *editor = m_nameField->editor();
    editor->ensurePolished(); // its style sheet gives it the field's font
    const QFontMetricsF font(editor->font());
    const double needed = font.horizontalAdvance(m_nameField->options().hintText.value_or(QString())) + m.paddingLeft + m.paddingRight
                          + m.textPaddingRight + 2 + 4;
    // Rounded up, then held between one and two standard widths: 120 gives 200, 237.2 gives 238
    // and 450 gives 400.
    return std::clamp(int(std::ceil(needed)), nameFieldWidth, 2 * nameFieldWidth);
}

int MeetingSpeakerConfirmationBar::heightForWidth(int width) const
{
    return layoutRow(width, false);
}

QSize MeetingSpeakerConfirmationBar::sizeHint() const
{
    int width = 0;
    for (VexoButton *button : m_candidateButtons)
        width += button->sizeHint().width() + kSpeakerBarItemGap;
    width += m_fieldWidth + kSpeakerBarItemGap + m_apply->sizeHint().width();
    width = std::max(width, m_title->sizeHint().width());
    return {width, layoutRow(width, false)};
}

void MeetingSpeakerConfirmationBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutRow(width(), true);
}

void MeetingSpeakerConfirmationBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A change of direction need not change the size, so no resize event can be relied on to move
    // the items to the other edge.
    if (event->type() == QEvent::LayoutDirectionChange)
        layoutRow(width(), true);
}

} // namespace vexo
