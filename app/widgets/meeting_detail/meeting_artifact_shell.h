#pragma once

#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_empty_state.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"

#include <QList>
#include <QMargins>
#include <QScrollArea>
#include <QString>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace vexo {

// The frame every generated tab of the detail page shows its content in: cards, titled sections,
// a padded list, the panels of content still generating or failed, a borderless action button.
// All are stateless: they draw what they were built with; the page builds them again for a change.

// A surface card holding one view inside insets; none means the card inset on every side.
class MeetingArtifactCard : public VexoSurface
{
    Q_OBJECT

public:
    MeetingArtifactCard(QWidget *child, std::optional<QMargins> insets, QWidget *parent = nullptr);
};

// A heading in the body style, semibold, a small gap, then the body; both full width.
class MeetingArtifactSection : public QWidget
{
    Q_OBJECT

public:
    MeetingArtifactSection(const QString &title, QWidget *child, QWidget *parent = nullptr);
};

// A vertically scrolling column keyed listKey: every child full width inside the page's margin,
// one gap between children, a gap above the first and a larger one below the last.
class MeetingArtifactList : public QScrollArea
{
    Q_OBJECT

public:
    MeetingArtifactList(const QString &listKey, const QList<QWidget *> &children, QWidget *parent = nullptr);
};

// Content still being generated: one accent banner in a scrollable area. The identity variant
// tells that the insight is being rewritten for a changed identity.
class MeetingArtifactProcessing : public QScrollArea
{
    Q_OBJECT

public:
    explicit MeetingArtifactProcessing(bool retrying, bool identity = false, QWidget *parent = nullptr);
};

// Generation failed: the warning picture, the failed title and one button; without an action the
// button is switched off.
class MeetingArtifactFailure : public VexoEmptyState
{
    Q_OBJECT

public:
    MeetingArtifactFailure(std::function<void()> onAction, const QString &actionLabel, QWidget *parent = nullptr);
};

// An extra-small ghost button with optional icons at its edges (asset paths, empty for none);
// without an action it is switched off.
class MeetingArtifactGhostButton : public VexoButton
{
    Q_OBJECT

public:
    struct Inputs
    {
        QString label;
        std::function<void()> onPressed;
        QString leadingIcon;
        QString trailingIcon;
    };

    explicit MeetingArtifactGhostButton(Inputs inputs, QWidget *parent = nullptr);
};

// A card's selectable, wrapping text. Reading text (lineHeight set) keeps its lines that many
// times the font size apart; runs of it may be semibold (the lead of a viewpoint).
struct MeetingArtifactTextRun
{
    QString text;
    bool semibold = false;
};
[[nodiscard]] VexoText *meetingArtifactText(const QList<MeetingArtifactTextRun> &runs, VexoText::Options options,
                                            QWidget *parent = nullptr);
[[nodiscard]] VexoText *meetingArtifactText(const QString &text, VexoText::Options options, QWidget *parent = nullptr);

// The banner above content that is being regenerated, or out of date with its regenerate button.
[[nodiscard]] QWidget *createMeetingArtifactBanner(bool stale, std::function<void()> onRegenerate, QWidget *parent);

} // namespace vexo
