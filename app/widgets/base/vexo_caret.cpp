/*
 * Hides the native caret of a line or plain-text editor and draws another on a transparent
 * overlay. Editor signals and filtered events call restartBlink, which lights the caret and runs
 * the timer while wanted() holds; each timeout flips m_lit and repaints. The caret's place is
 * worked out afresh from the editor at each paint, so no stored position can go stale.
 */
#include "widgets/base/vexo_caret.h"

#include "theme/vexo_style.h"
#include "theme/vexo_theme_scope.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QStyleHints>

#include <cmath>

namespace vexo {

namespace {

constexpr double kFallbackFontSize = 14;

// A line edit reads its caret's width from its style only: this one gives none.
class ZeroWidthCaretStyle : public QProxyStyle
{
public:
    ZeroWidthCaretStyle() : QProxyStyle(new VexoStyle()) {} // the field still looks as the app's style draws it
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_TextCursorWidth)
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

QStyle *zeroWidthCaretStyle()
{
    // One style serves all line edits, because setStyle takes no ownership. The QPointer turns
    // null when the application deletes the style, so a later call makes a new one.
    static QPointer<ZeroWidthCaretStyle> style;
    if (!style) {
        style = new ZeroWidthCaretStyle();
        style->setParent(qApp); // lives as long as the widgets that use it
    }
    return style;
}

} // namespace

VexoCaret::VexoCaret(QWidget *editor, double heightFactor)
    : QWidget(nullptr), m_editor(editor), m_surface(editor), m_heightFactor(heightFactor)
{
    auto *line = qobject_cast<QLineEdit *>(editor);
    auto *plain = qobject_cast<QPlainTextEdit *>(editor);
    if (plain)
        m_surface = plain->viewport(); // scrolls and clips with the text
    // As a child of the surface, the overlay is clipped to it and deleted with it.
    setParent(m_surface);
    // Clicks must reach the editor below, which the overlay covers completely.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(m_surface->rect());
    m_surface->installEventFilter(this);
    // A plain-text editor's viewport reports the resizes, while focus, font and enabled changes
    // arrive at the editor itself. For a line edit both are the same object.
    if (m_surface != editor)
        editor->installEventFilter(this);

    if (line) {
        line->setStyle(zeroWidthCaretStyle());
        connect(line, &QLineEdit::cursorPositionChanged, this, &VexoCaret::restartBlink);
        connect(line, &QLineEdit::textChanged, this, &VexoCaret::restartBlink);
        connect(line, &QLineEdit::selectionChanged, this, &VexoCaret::restartBlink);
    } else if (plain) {
        plain->setCursorWidth(0);
        connect(plain, &QPlainTextEdit::cursorPositionChanged, this, &VexoCaret::restartBlink);
        connect(plain, &QPlainTextEdit::textChanged, this, &VexoCaret::restartBlink);
        connect(plain, &QPlainTextEdit::selectionChanged, this, &VexoCaret::restartBlink);
        // Scrolling moves the caret on screen without a cursorPositionChanged, so the overlay also
        // follows the editor's repaint requests.
        connect(plain, &QPlainTextEdit::updateRequest, this, [this] { update(); });
    }
    connect(&m_blink, &QTimer::timeout, this, [this] {
        m_lit = !m_lit;
        update();
    });
    show();
    raise();
    restartBlink();
}

bool VexoCaret::wanted() const
{
    if (!m_editor || !m_editor->isEnabled() || !m_editor->hasFocus())
        return false;
    if (const auto *line = qobject_cast<const QLineEdit *>(m_editor.data()))
        return !line->isReadOnly() && !line->hasSelectedText();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(m_editor.data()))
        return !plain->isReadOnly() && !plain->textCursor().hasSelection();
    return false;
}

QPointF VexoCaret::cursorPoint() const
{
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(m_editor.data())) {
        const QRect at = plain->cursorRect(); // the viewport's coordinates
        // Mapped from the viewport to the editor, so that both branches return the same
        // coordinates.
        return plain->viewport()->mapTo(plain, QPointF(at.left(), at.top() + at.height() / 2.0));
    }
    // A line edit's cursor rectangle reaches five pixels before its caret, for repainting.
    const QRect at = m_editor->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    return {double(at.left() + 5), at.top() + at.height() / 2.0};
}

QRectF VexoCaret::caretRect() const
{
    if (!wanted())
        return {};
    const int fontSize = m_editor->font().pixelSize();
    // pixelSize() is -1 for a font set in points, hence the fallback. With 14 px and a factor of
    // 1.1, 15.4 rounds to 15; a line middle at 20 then puts the top at 12.5, rounded to 13.
    const double height = std::round(m_heightFactor * (fontSize > 0 ? fontSize : kFallbackFontSize));
    // Asks the application's style, since a line edit's own style now answers 0 for this metric.
    const int width = std::max(1, QApplication::style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, m_editor));
    const QPointF at = cursorPoint();
    return {at.x(), std::round(at.y() - height / 2), double(width), height};
}

void VexoCaret::restartBlink()
{
    // Starting in the lit phase keeps the caret visible while the user types or moves it.
    m_lit = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    // The flash time spans both phases: 1000 ms gives 500 lit and 500 dark. At 0 blinking is off,
    // and the stopped timer leaves a wanted caret steadily lit.
    if (wanted() && flash > 1)
        m_blink.start(flash / 2);
    else
        m_blink.stop();
    update();
}

bool VexoCaret::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
        if (watched == m_surface)
            setGeometry(m_surface->rect());
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::ReadOnlyChange:
    case QEvent::EnabledChange:
    case QEvent::FontChange:
        // The same events from the viewport are ignored, because wanted() looks at the editor
        // alone.
        if (watched == m_editor)
            restartBlink();
        break;
    default:
        break;
    }
    // The base filter returns false, so the editor still handles each event itself.
    return QWidget::eventFilter(watched, event);
}

void VexoCaret::paintEvent(QPaintEvent * /*event*/)
{
    if (!isLit())
        return;
    const QRectF caret = caretRect();
    QPainter painter(this);
    // caretRect() is in the editor's coordinates, but painting is in the overlay's. With a
    // viewport at (1,1) in the editor, a caret at x = 31 is drawn at x = 30.
    painter.fillRect(caret.translated(mapFrom(m_editor, QPointF(0, 0))), vexo::vexo(this).actionAccent.toQColor());
}

} // namespace vexo
