/*
 * Takes a numeric code through a line edit with transparent text and paints the code as a row of
 * boxes above it. Typed text is filtered and reported to the owner, but the boxes draw the value
 * in the options, so a digit shows only once the owner has passed it back through setOptions().
 * Focus belongs to the line edit; its focus events, watched by a filter, start and stop the caret
 * animation, whose value the cells read while painting. Changes of options and theme go through
 * restyle(), which sizes the cells and the widget around them.
 */
#include "widgets/base/vexo_otp_field.h"

#include "generated/l10n.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vexo {

// The picture of the code; a tap focuses the hidden input.
class VexoOtpCells : public VexoPressable
{
public:
    explicit VexoOtpCells(VexoOtpField *field) : VexoPressable(field), m_field(field)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus); // focus belongs to the hidden input
    }

    [[nodiscard]] QSize sizeHint() const override
    {
        const QSizeF cell = m_field->cellSize();
        const int n = std::max(0, m_field->options().length);
        // n cells have n - 1 gaps between them, and the auth layout widens the row to at least
        // 360. Six cells of 50 with gaps of 10 make 300 + 50 = 350, so the hint is 360 and
        // painting at that width starts 5 in from the left.
        const double rowWidth = n * cell.width() + std::max(0, n - 1) * m_field->cellGap();
        const double width = m_field->options().authLayout ? std::max(360.0, rowWidth) : rowWidth;
        return {int(std::ceil(width)), int(std::ceil(cell.height()))};
    }
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VexoColors &c = vexo(this);
        const QSizeF cell = m_field->cellSize();
        const int n = m_field->options().length;
        const double gap = m_field->cellGap();
        const double rowWidth = n * cell.width() + std::max(0, n - 1) * gap;
        double x = m_field->options().authLayout ? (width() - rowWidth) / 2.0 : 0.0;
        const double radius = vexoShape(this).containerCard();
        const VexoTypeScale &type = vexoType(this);
        const double digitSize = type.headingPage().fontSize.value_or(18);
        VexoTextStyle digitStyle = type.bodyDefault();
        digitStyle.fontFamily = type.monoFamily;
        digitStyle.fontFamilyFallback = VexoFontFallbacks::mono();
        digitStyle.fontSize = digitSize;
        const QFont font = digitStyle.toFont();
        for (int i = 0; i < n; ++i, x += cell.width() + gap) {
            const QRectF box(x, 0, cell.width(), cell.height());
            p.setPen(QPen(m_field->cellBorderColor(i).toQColor(), 1));
            p.setBrush(c.backgroundSurface.toQColor());
            p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
            if (i < m_field->filled()) {
                p.setFont(font);
                p.setPen(m_field->digitColor().toQColor());
                p.drawText(box, Qt::AlignCenter, m_field->options().value.mid(i, 1));
            } else if (m_field->cellShowsCaret(i)) {
                const double h = digitSize + 2;
                QColor caret = c.actionAccent.toQColor();
                caret.setAlphaF(caret.alphaF() * m_field->caretOpacity());
                p.fillRect(QRectF(box.center().x() - 0.5, box.center().y() - h / 2, 1, h), caret);
            }
        }
    }

private:
    VexoOtpField *m_field;
};

namespace {
constexpr int kCaretHalfBlinkMs = 500;
}

VexoOtpField::VexoOtpField(Options options, std::function<void(const QString &)> onChanged, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)), m_onChanged(std::move(onChanged))
{
    m_options.value = filterCode(m_options.value, m_options.length);
    auto *column = new QVBoxLayout(this); // owned by this
    column->setContentsMargins(0, 0, 0, 0);
    column->setSizeConstraint(QLayout::SetMinimumSize);

    auto *stack = new QWidget(this);
    m_editor = new QLineEdit(stack);
    // The input is needed only for focus, keys and input methods; the cells, created later in the
    // same parent, lie on top of it.
    m_editor->setGeometry(0, 0, 1, 1);
    m_editor->setFrame(false);
    m_editor->setText(m_options.value);
    m_editor->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    m_editor->setAccessibleName(QString());
    m_cells = new VexoOtpCells(this);
    m_cells->setParent(stack);
    m_cells->move(0, 0);
    m_cells->setOnTap([this] { m_editor->setFocus(Qt::MouseFocusReason); });
    m_cells->setAccessibleDescription(QString());
    m_error = new VexoText(QString(), {VexoTextVariant::caption, VexoTextTone::danger, VexoTextWeight::regular}, this);
    column->addWidget(stack, 0, Qt::AlignLeft);
    column->addWidget(m_error, 0, Qt::AlignLeft);
    setFocusProxy(m_editor);

    // The input lies under the cells; the stack is as big as the cell row.
    m_stack = stack;
    m_lastReported = m_options.value;

    // One loop fades from 0 to 1 and back within 1000 ms, so the caret is at half strength after
    // 250 ms and full after 500.
    m_caret.setStartValue(0.0);
    m_caret.setKeyValueAt(0.5, 1.0);
    m_caret.setEndValue(0.0);
    m_caret.setDuration(2 * kCaretHalfBlinkMs);
    m_caret.setLoopCount(-1);
    connect(&m_caret, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_caretOpacity = v.toDouble();
        m_cells->update();
    });

    // textEdited reports the user's edits only; the setText() calls in onEdited() and setOptions()
    // do not come back through here.
    connect(m_editor, &QLineEdit::textEdited, this, [this](const QString &t) { onEdited(t); });
    m_editor->installEventFilter(this);
    VexoThemeScope::follow(this, [this] { restyle(); });
    restyle();
}

QWidget *VexoOtpField::cells() const { return m_cells; }

// Only the ASCII digits 0 to 9 pass: with length 6, "12 3-4a" becomes "1234" and "12345678"
// becomes "123456". A length of 0 or less gives an empty code.
QString VexoOtpField::filterCode(const QString &text, int length)
{
    QString digits;
    for (QChar ch : text) {
        if (ch >= u'0' && ch <= u'9' && digits.size() < length)
            digits.append(ch);
    }
    return digits;
}

void VexoOtpField::onEdited(const QString &text)
{
    const QString code = filterCode(text, m_options.length);
    if (code != text)
        m_editor->setText(code); // refused characters never stay in the input
    // A refused character ends here: typing a letter after "12" gives "12" again, and the owner
    // hears nothing.
    if (code == m_lastReported)
        return;
    // Noted before the call, since the owner may answer with setOptions() from inside it; noting
    // it afterwards would overwrite what that call has stored.
    m_lastReported = code;
    if (m_onChanged)
        m_onChanged(code);
}

void VexoOtpField::setOptions(const Options &options)
{
    const Options previous = m_options;
    m_options = options;
    m_options.value = filterCode(options.value, options.length);
    // An equal text is not set again, because that would move the cursor to the end while the user
    // edits in the middle.
    if (m_editor->text() != m_options.value) {
        m_editor->setText(m_options.value);
        m_editor->setCursorPosition(int(m_options.value.size()));
    }
    m_lastReported = m_editor->text();
    // A code counts as rejected when one call both empties it and brings the first error: "123456"
    // without an error, followed by an empty value with one. Clearing and error in two separate
    // calls do not refocus.
    const bool rejected = !previous.value.isEmpty() && m_options.value.isEmpty() && m_options.errorText.has_value()
        && !previous.errorText.has_value();
    if (rejected) {
        QTimer::singleShot(0, this, [this] { m_editor->setFocus(Qt::OtherFocusReason); });
    }
    restyle();
}

bool VexoOtpField::isFocused() const { return m_editor->hasFocus(); }

bool VexoOtpField::isCellActive(int index) const
{
    if (!isFocused())
        return false;
    const int n = m_options.length;
    // With 3 of 6 digits the active cell is index 3, the next to fill; with all 6 it is index 5,
    // as there is no next one.
    return filled() < n ? index == filled() : index == n - 1;
}

bool VexoOtpField::cellShowsCaret(int index) const
{
    // A full code shows no caret, though its last cell stays active.
    return isFocused() && filled() < m_options.length && index == filled();
}

VexoColor VexoOtpField::cellBorderColor(int index) const
{
    const VexoColors &c = vexo(this);
    // An error colours all cells alike, whichever one is active.
    if (m_options.errorText)
        return c.statusDanger;
    return isCellActive(index) ? c.borderFocus : c.borderDefault;
}

VexoColor VexoOtpField::digitColor() const
{
    const VexoColors &c = vexo(this);
    return m_options.errorText ? c.statusDangerText : c.textPrimary;
}

QSizeF VexoOtpField::cellSize() const
{
    if (m_options.authLayout)
        return {50, 58};
    return {vexoSpace(this).sectionSpacious(), vexoGeometry(this).navigationMinimal()};
}

double VexoOtpField::cellGap() const
{
    return m_options.authLayout ? vexoSpace(this).insetControl() : vexoSpace(this).stackRelated();
}

void VexoOtpField::onFocusChanged()
{
    // Reads the focus as it is now, not what the event said, so a loss followed at once by a gain
    // ends in the right state.
    if (isFocused()) {
        if (m_caret.state() != QAbstractAnimation::Running)
            m_caret.start();
    } else {
        m_caret.stop();
        m_caretOpacity = 0;
    }
    m_cells->update();
}

bool VexoOtpField::eventFilter(QObject *watched, QEvent *event)
{
    // Put off to a later turn of the event loop, so that the line edit has handled the focus event
    // first; the filter does not consume it.
    if (watched == m_editor && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        QTimer::singleShot(0, this, [this] { onFocusChanged(); });
    return QWidget::eventFilter(watched, event);
}

void VexoOtpField::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_editor->styleSheet().isEmpty()) {
        // Set as the field first shows: a sheet with a font, polished on a hidden field (the
        // sign-in page's code step), reads that font at a start that never draws it.
        m_editor->setStyleSheet(QStringLiteral("background: transparent; color: transparent; border: none;"
                                               "selection-background-color: transparent; font-size: 1px;"));
    }
    // Autofocus works once per field; hiding and showing it again does not take the focus back.
    if (m_options.autofocus && !m_autofocusDone) {
        m_autofocusDone = true;
        QTimer::singleShot(0, this, [this] { m_editor->setFocus(Qt::OtherFocusReason); });
    }
}

void VexoOtpField::restyle()
{
    // The label gets the number of digits entered and the length, not the digits themselves.
    m_cells->setSemanticLabel(windowTexts(this).otpA11yProgress(filled(), m_options.length));
    m_cells->adjustSize();
    // The stack has no layout for its children, so its size is pinned to the cells' hint; this
    // keeps the column from squeezing the row.
    m_stack->setFixedSize(m_cells->sizeHint());
    m_cells->setGeometry(QRect(QPoint(0, 0), m_cells->sizeHint()));
    m_error->setVisible(m_options.errorText.has_value());
    m_error->setText(m_options.errorText.value_or(QString()));
    layout()->setSpacing(int(std::lround(vexoSpace(this).stackRelated())));
    m_cells->update();
}

} // namespace vexo
