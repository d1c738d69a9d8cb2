#pragma once

#include <QMouseEvent>
#include <QString>

namespace vexo {

// A link opens on a left press and release over that same link; every other press, release or drag
// is the widget's own. The widget passes the link under the pointer with each event.
class ChatMarkdownLinkPress
{
public:
    // True when the press went to a link and is taken.
    bool press(const QMouseEvent &event, const QString &link)
    {
        m_pressed = event.button() == Qt::LeftButton ? link : QString();
        return !m_pressed.isEmpty();
    }
    // The link to open, empty when this release does not end a press on it.
    [[nodiscard]] QString release(const QMouseEvent &event, const QString &link)
    {
        const bool same = event.button() == Qt::LeftButton && !link.isEmpty() && link == m_pressed;
        m_pressed.clear();
        return same ? link : QString();
    }
    [[nodiscard]] static Qt::CursorShape cursorOver(const QString &link)
    {
        return link.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor;
    }

private:
    QString m_pressed;
};

} // namespace vexo
