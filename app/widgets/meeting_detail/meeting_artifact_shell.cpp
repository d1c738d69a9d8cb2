/*
 * Builds the widgets that frame a meeting's generated content. The list and the processing panel
 * share one helper that sets up a scrolling column and hands back its layout for them to fill; the
 * other pieces are put together from the base card, banner, button and text widgets. Titles and
 * messages are read from the window's texts during construction, and whether an action was passed
 * decides if its button is enabled.
 */
#include "widgets/meeting_detail/meeting_artifact_shell.h"

#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_see_through_scroll.h"
#include "widgets/base/vexo_status.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"

#include <QFontInfo>
#include <QVBoxLayout>

#include <algorithm>

namespace vexo {

namespace {

// The page's horizontal margin, the gaps above the first child and below the last, between children.
constexpr QMargins kArtifactListMargins(24, 16, 24, 32);
constexpr int kArtifactListGap = 16;
constexpr int kArtifactSectionGap = 8;

// Sets up an empty scroll area and returns the layout of its content widget; callers add their
// children to it and end with a stretch. The area owns the content once setWidget has taken it.
QVBoxLayout *artifactScrollingColumn(QScrollArea *area, const QString &key)
{
    area->setObjectName(key);
    // Lets the content follow the viewport's width, so wrapping text reflows when the page is
    // resized.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(area);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(kArtifactListMargins);
    layout->setSpacing(kArtifactListGap);
    area->setWidget(content);
    makeScrollAreaSeeThrough(area);
    return layout;
}

} // namespace

MeetingArtifactCard::MeetingArtifactCard(QWidget *child, std::optional<QMargins> insets, QWidget *parent)
    : VexoSurface({ .variant = VexoSurfaceVariant::card, .padding = insets }, parent)
{
    setChild(child);
}

MeetingArtifactSection::MeetingArtifactSection(const QString &title, QWidget *child, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kArtifactSectionGap);
    auto *heading = new VexoText(title, { .variant = VexoTextVariant::body, .weight = VexoTextWeight::semibold }, this);
    heading->setObjectName(QStringLiteral("meeting-artifact-section-title"));
    heading->setWordWrap(true);
    heading->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(heading);
    // The section takes over the body and deletes it with itself; without a body only the heading
    // is shown.
    if (child) {
        child->setParent(this);
        column->addWidget(child);
    }
}

MeetingArtifactList::MeetingArtifactList(const QString &listKey, const QList<QWidget *> &children, QWidget *parent)
    : QScrollArea(parent)
{
    QVBoxLayout *column = artifactScrollingColumn(this, listKey);
    // Null entries are skipped, so a caller can pass optional parts without filtering them. The
    // others become children of the content widget, not of the scroll area itself, because only
    // the content scrolls.
    for (QWidget *child : children) {
        if (!child)
            continue;
        child->setParent(widget());
        column->addWidget(child);
    }
    // Takes up the spare height when the children are shorter than the viewport, so they stay at
    // the top instead of being spread out.
    column->addStretch(1);
}

MeetingArtifactProcessing::MeetingArtifactProcessing(bool retrying, bool identity, QWidget *parent)
    : QScrollArea(parent)
{
    const S s = windowTexts(parent);
    QVBoxLayout *column = artifactScrollingColumn(this, QString());
    // identity wins over retrying: with both set, the identity title is shown. The message is the
    // same in all three cases.
    const QString title = identity ? s.meetingIdentityUpdatedTitle()
        : retrying                 ? s.meetingArtifactRetryingTitle()
                                   : s.meetingArtifactGeneratingTitle();
    column->addWidget(new VexoBanner({ .title = title, .message = s.meetingArtifactGeneratingMessage(),
                                       .tone = VexoTone::accent, .icon = VexoIcons::assetPath(QStringLiteral("sparkles")) },
                                     nullptr, widget()));
    column->addStretch(1);
}

namespace {

VexoButton *artifactFailureButton(const QString &label, std::function<void()> onAction)
{
    // Read before onAction is moved into the button: a moved-from std::function is left in an
    // unspecified state, so testing it afterwards could switch off a button that has an action.
    const bool enabled = bool(onAction);
    auto *button = new VexoButton(label, std::move(onAction),
                                  { .variant = VexoButtonVariant::primary, .size = VexoControlSize::sm }, nullptr);
    button->setObjectName(QStringLiteral("meeting-artifact-regenerate"));
    button->setEnabledFlag(enabled);
    return button;
}

} // namespace

MeetingArtifactFailure::MeetingArtifactFailure(std::function<void()> onAction, const QString &actionLabel, QWidget *parent)
    : VexoEmptyState({ .icon = VexoIcons::assetPath(QStringLiteral("warning")), .title = windowTexts(parent).meetingArtifactFailedTitle() },
                     artifactFailureButton(actionLabel, std::move(onAction)), parent)
{
}

MeetingArtifactGhostButton::MeetingArtifactGhostButton(Inputs inputs, QWidget *parent)
    : VexoButton(inputs.label, inputs.onPressed, { .variant = VexoButtonVariant::ghost, .size = VexoControlSize::xs }, parent)
{
    // onPressed went to the base without a move, so it still tells here whether there is an
    // action.
    setEnabledFlag(bool(inputs.onPressed));
    setCursor(Qt::PointingHandCursor);
    if (!inputs.leadingIcon.isEmpty())
        setLeading(new VexoIcon(inputs.leadingIcon));
    if (!inputs.trailingIcon.isEmpty())
        setTrailing(new VexoIcon(inputs.trailingIcon));
}

// Joins the runs into plain text first and replaces that with one HTML paragraph only when a line
// height is set or some run is semibold. Text with neither stays as the label was built.
VexoText *meetingArtifactText(const QList<MeetingArtifactTextRun> &runs, VexoText::Options options, QWidget *parent)
{
    const bool mixed = std::any_of(runs.cbegin(), runs.cend(), [](const MeetingArtifactTextRun &run) { return run.semibold; });
    QString plain;
    for (const MeetingArtifactTextRun &run : runs)
        plain += run.text;
    // With a 14 px font and a lineHeight of 1.5, each line below gets a fixed 21 px. The size is
    // taken from QFontInfo because QFont::pixelSize() is -1 for a font set in points.
    const std::optional<double> spacing = options.lineHeight;
    auto *text = new VexoText(plain, options, parent);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (spacing || mixed) {
        // A selectable label draws its own text: the spacing and the weights go in as rich text.
        QString html = QStringLiteral("<p style=\"margin:0; white-space:pre-wrap;");
        // A fixed height per line: a proportional one grows with the fallback font of CJK text.
        if (spacing)
            html += QStringLiteral(" line-height:%1px; -qt-line-height-type:fixed;")
                        .arg(qRound(QFontInfo(text->font()).pixelSize() * *spacing));
        // Ends the style begun above, whose pre-wrap keeps the runs' own line breaks and repeated
        // spaces; ordinary HTML would fold them into single spaces.
        html += QStringLiteral("\">");
        for (const MeetingArtifactTextRun &run : runs) {
            // The runs are content, not markup: unescaped, a "<" in a sentence could be read as
            // the start of a tag and swallow the words after it.
            const QString escaped = run.text.toHtmlEscaped();
            html += run.semibold ? QStringLiteral("<span style=\"font-weight:600\">") + escaped + QStringLiteral("</span>") : escaped;
        }
        html += QStringLiteral("</p>");
        // Set before the text, so the label does not have to guess the format from the string.
        text->setTextFormat(Qt::RichText);
        text->setText(html);
    }
    return text;
}

VexoText *meetingArtifactText(const QString &text, VexoText::Options options, QWidget *parent)
{
    return meetingArtifactText(QList<MeetingArtifactTextRun> { { text, false } }, options, parent);
}

// onRegenerate is used only when stale is true; the retrying banner has no button.
QWidget *createMeetingArtifactBanner(bool stale, std::function<void()> onRegenerate, QWidget *parent)
{
    const S s = windowTexts(parent);
    if (!stale)
        return new VexoBanner({ .title = s.meetingArtifactRetryingTitle(), .message = s.meetingArtifactRetryingMessage(),
                                .tone = VexoTone::accent, .icon = VexoIcons::assetPath(QStringLiteral("sparkles")) },
                              nullptr, parent);
    auto *regenerate = new VexoButton(s.meetingRegenerate(), std::move(onRegenerate),
                                      { .variant = VexoButtonVariant::secondary, .size = VexoControlSize::xs }, nullptr);
    return new VexoBanner({ .title = s.meetingArtifactStaleTitle(), .message = s.meetingArtifactStaleMessage(),
                            .tone = VexoTone::warning, .icon = VexoIcons::assetPath(QStringLiteral("warning")) },
                          regenerate, parent);
}

} // namespace vexo
