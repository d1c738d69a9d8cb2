#pragma once

#include "generated/l10n.h"
#include "models/calendar_models.h"
#include "theme/vexo_colors.h"

#include <QString>

#include <optional>

class QWidget;

namespace vexo {

// The look of one schedule wherever it is drawn (timed blocks, all-day chips, month cells):
// resolved once per schedule per build from its attendance, its lifecycle and the clock.
class CalendarEventCardStyle
{
public:
    // Blank until resolved; only resolve gives a style worth drawing.
    CalendarEventCardStyle() = default;

    // The window's colours and texts of context.
    [[nodiscard]] static CalendarEventCardStyle resolve(const QWidget *context, bool current, bool past,
                                                        const CalendarSchedule &schedule);
    [[nodiscard]] static CalendarEventCardStyle resolve(const VexoColors &colors, const S &texts, bool current,
                                                        bool past, const CalendarSchedule &schedule);

    [[nodiscard]] const VexoColor &backgroundColor() const { return m_background; }
    [[nodiscard]] const VexoColor &textColor() const { return m_text; }
    [[nodiscard]] const VexoColor &secondaryTextColor() const { return m_secondaryText; }
    [[nodiscard]] const VexoColor &borderColor() const { return m_border; }
    [[nodiscard]] const std::optional<QString> &statusLabel() const { return m_statusLabel; }
    [[nodiscard]] bool struckThrough() const { return m_struckThrough; }
    [[nodiscard]] bool unanswered() const { return m_unanswered; }
    [[nodiscard]] const QString &spokenStatus() const { return m_spokenStatus; }
    [[nodiscard]] double opacity() const { return m_opacity; }
    // The accent the stripes of an unanswered schedule are drawn in.
    [[nodiscard]] const VexoColor &accentColor() const { return m_accent; }

    // The title, then "，" and the spoken status when there is one.
    [[nodiscard]] QString semanticLabel(const QString &title) const;

    bool operator==(const CalendarEventCardStyle &) const = default;

private:
    VexoColor m_background;
    VexoColor m_text;
    VexoColor m_secondaryText;
    VexoColor m_border;
    VexoColor m_accent;
    std::optional<QString> m_statusLabel;
    bool m_struckThrough = false;
    bool m_unanswered = false;
    QString m_spokenStatus;
    double m_opacity = 1;
};

} // namespace vexo
