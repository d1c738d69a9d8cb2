/*
 * Shows a text field as a label, a bordered box and a message in a column, with a one-line or
 * multi-line Qt editor inside the box. rebuild() picks the editor from the options, carries the
 * text over and refills the box's row, then ends in restyle(), which applies metrics() and the
 * theme. At most one of the two editors exists at a time, and text and focus are read from that
 * one. The border colour is kept as state: restyle() sets it at once, focus changes glide it, and
 * the box reads it on each paint.
 */
#include "widgets/base/vexo_text_field.h"

#include "theme/vexo_theme.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/start_edge_plain_text_edit.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_text.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

constexpr int kBorderAnimationMs = 180;

// The box paints its own fill and border; the editor inside is bare.
class FieldBox : public QWidget
{
public:
    explicit FieldBox(VexoTextField *field) : QWidget(field), m_field(field) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VexoTextFieldMetrics m = m_field->metrics();
        // Capped at half the height, so a pill radius gives round ends: a box 36 high gets at most
        // 18.
        const double r = std::min(m.radius, height() / 2.0);
        p.setPen(QPen(m_field->currentBorderColor().toQColor(), 1));
        p.setBrush(m_field->options().fillColor.value_or(vexo::vexo(this).backgroundSurface).toQColor());
        // A 1px pen is centred on its path, so the path sits half a pixel inside; on the edge
        // itself the outer half of the stroke would be clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    }

private:
    VexoTextField *m_field;
};

} // namespace

void styleVexoBareEditor(QWidget *editor, const VexoTextStyle &textStyle, VexoColor hintColor, int paddingVertical,
                         int paddingRight)
{
    const VexoColors &c = vexo::vexo(editor);
    // The left padding is 0 because the box's row already insets the editor on that side; %2 fills
    // both the top and the bottom.
    const QString css = QStringLiteral("background: transparent; border: none; color: %1; padding: %2px %3px %2px 0;"
                                       " selection-background-color: %4; selection-color: %5;")
                            .arg(vexoCssColor(c.textPrimary))
                            .arg(paddingVertical)
                            .arg(paddingRight)
                            .arg(vexoCssColor(c.backgroundSelection), vexoCssColor(c.textSelection));
    editor->setFont(textStyle.toFont());
    editor->setStyleSheet(css);
    // The sheet has no colour for the placeholder, so the hint gets its own through the palette,
    // set after the sheet so that applying the sheet cannot replace it.
    QPalette pal = editor->palette();
    pal.setColor(QPalette::PlaceholderText, hintColor.toQColor());
    pal.setColor(QPalette::Text, c.textPrimary.toQColor());
    editor->setPalette(pal);
}

VexoTextField::VexoTextField(Options options, QWidget *parent) : QWidget(parent), m_options(std::move(options))
{
    auto *column = new QVBoxLayout(this); // owned by this
    column->setContentsMargins(0, 0, 0, 0);
    m_label = new VexoText(QString(), {VexoTextVariant::label, VexoTextTone::primary, VexoTextWeight::medium}, this);
    m_box = new FieldBox(this);
    m_message = new VexoText(QString(), {VexoTextVariant::caption, VexoTextTone::tertiary}, this);
    column->addWidget(m_label);
    column->addWidget(m_box);
    column->addWidget(m_message);
    auto *row = new QHBoxLayout(m_box); // owned by the box
    row->setContentsMargins(0, 0, 0, 0);

    m_borderAnimation.setDuration(kBorderAnimationMs);
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.2, 0.0), QPointF(0.0, 1.0), QPointF(1.0, 1.0));
    m_borderAnimation.setEasingCurve(curve);
    // Each step stores the colour in m_border before asking for a repaint, so stopping midway
    // leaves the shown colour there as the start of the next glide.
    connect(&m_borderAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const QColor c = v.value<QColor>();
        m_border = VexoColor{c.alphaF(), c.redF(), c.greenF(), c.blueF()};
        m_box->update();
    });

    VexoThemeScope::follow(this, [this] { restyle(); });
    // Comes last, since it needs the box's row and, through restyle(), the label and the message.
    // No editor exists before this call.
    rebuild();
}

void VexoTextField::setOptions(const Options &options)
{
    const bool wasMultiline = isMultiline();
    // Taken before the restyle below, which puts m_border straight at its new target.
    const VexoColor shown = m_border;
    const bool wasVisible = isVisible();
    m_options = options;
    // Only a change between one line and several replaces the editor; other option changes restyle
    // the one in use.
    if (wasMultiline != isMultiline())
        rebuild();
    else
        restyle();
    // An error given or taken away on screen glides to its border as focus does; a theme change jumps.
    if (wasVisible && shown != m_border) {
        // Goes back to the colour last shown, so the glide has a start that differs from its
        // target.
        m_border = shown;
        animateBorder();
    }
}

bool VexoTextField::isMultiline() const
{
    // No line limit counts as multi-line, so only a field that does not expand and has maxLines of
    // 1 or less gets the line editor.
    return m_options.expands || !m_options.maxLines || *m_options.maxLines >= 2;
}

VexoTextFieldMetrics VexoTextField::metrics() const
{
    const bool multi = isMultiline();
    // The compact and auth sizes count only for a single line; a multi-line field ignores them and
    // takes the standard values.
    const bool compact = !multi && m_options.size == VexoTextFieldSize::compact;
    const bool auth = !multi && m_options.size == VexoTextFieldSize::auth;
    const VexoColors &c = vexo::vexo(this);
    const VexoSpaceMetrics space = vexoSpace(this);
    const VexoShapeMetrics shape = vexoShape(this);
    const VexoGeometryMetrics geometry = vexoGeometry(this);
    VexoTextFieldMetrics m;
    m.minHeight = compact ? geometry.controlCompact() : auth ? geometry.navigationMinimal() : multi ? 82 : 36;
    m.radius = (compact || multi) ? shape.containerCard() : shape.statusPill();
    // Overrides the radius chosen just above, whatever the size or line count.
    if (m_options.shape == VexoTextFieldShape::rectangular)
        m.radius = shape.controlDefault();
    m.paddingLeft = compact ? space.insetControl() : space.insetCard();
    // A multi-line box has no right padding, which lets the scrollbar reach the box's edge;
    // textPaddingRight keeps the text off the bar instead.
    m.paddingRight = compact ? space.insetControl() : multi ? 0 : space.insetCard();
    m.textPaddingVertical = compact ? space.inlineTight() : space.stackRelated();
    m.textPaddingRight = multi ? space.insetCard() : 0;
    m.textStyle = compact ? vexoType(this).controlLabel() : vexoType(this).bodyDefault();
    m.hintColor = compact ? c.textDisabled : c.textTertiary;
    m.idleBorder = compact ? c.borderStrong : c.borderDefault;
    m.slotsCentred = !multi;
    m.gap = compact ? space.inlineTight() : space.stackRelated();
    return m;
}

QWidget *VexoTextField::editor() const
{
    // Null until the first rebuild() has made an editor, hence the check in hasEditorFocus().
    return m_line ? static_cast<QWidget *>(m_line) : static_cast<QWidget *>(m_multi);
}

bool VexoTextField::hasEditorFocus() const { return editor() && editor()->hasFocus(); }

// An error outranks focus, so a field with an error keeps the danger colour while it is being
// typed in.
VexoColor VexoTextField::targetBorderColor() const
{
    if (m_options.errorText)
        return vexo::vexo(this).statusDanger;
    if (hasEditorFocus())
        return vexo::vexo(this).borderFocus;
    return metrics().idleBorder;
}

QString VexoTextField::text() const
{
    if (m_line)
        return m_line->text();
    // Empty while there is no editor, which is what rebuild() reads on its first run.
    return m_multi ? m_multi->toPlainText() : QString();
}

void VexoTextField::setText(const QString &text)
{
    if (m_line)
        m_line->setText(text);
    else if (m_multi)
        m_multi->setPlainText(text);
}

void VexoTextField::setPrefix(QWidget *prefix)
{
    // The replaced widget is deleted here, so callers must not hold on to it. Passing the same
    // widget again keeps it, and null removes the slot.
    if (m_prefix && m_prefix != prefix)
        m_prefix->deleteLater();
    m_prefix = prefix;
    rebuild();
}

void VexoTextField::setSuffix(QWidget *suffix)
{
    if (m_suffix && m_suffix != suffix)
        m_suffix->deleteLater();
    m_suffix = suffix;
    rebuild();
}

void VexoTextField::rebuild()
{
    // Read first, because the editor holding the text may be deleted below.
    const QString kept = text();
    auto *row = static_cast<QHBoxLayout *>(m_box->layout());
    while (row->count() > 0)
        delete row->takeAt(0); // layout items only; widgets stay with their owners
    // An editor of the right kind is kept, so a new prefix or suffix only lays the row out again.
    if (isMultiline() && !m_multi) {
        delete m_line;
        m_line = nullptr;
        m_multi = new StartEdgePlainTextEdit(m_box); // owned by the box
        m_multi->setFrameShape(QFrame::NoFrame);
        // The scrollbar stays visible so long text shows it can scroll.
        m_multi->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_multi->installEventFilter(this);
        connect(m_multi, &QPlainTextEdit::textChanged, this, [this] {
            if (m_onChanged)
                m_onChanged(text());
        });
    } else if (!isMultiline() && !m_line) {
        delete m_multi;
        m_multi = nullptr;
        m_line = new QLineEdit(m_box); // owned by the box
        m_line->setFrame(false);
        m_line->installEventFilter(this);
        // textEdited reports the user's edits only, so putting the kept text back below does not
        // call m_onChanged from a line editor.
        connect(m_line, &QLineEdit::textEdited, this, [this](const QString &t) {
            if (m_onChanged)
                m_onChanged(t);
        });
        connect(m_line, &QLineEdit::returnPressed, this, [this] {
            if (m_onSubmitted)
                m_onSubmitted(m_line->text());
        });
    }
    setText(kept);
    const Qt::Alignment slotAlign = isMultiline() ? Qt::AlignTop : Qt::AlignVCenter;
    if (m_prefix) {
        m_prefix->setParent(m_box);
        row->addWidget(m_prefix, 0, slotAlign);
    }
    // Only the editor stretches; prefix and suffix keep their own width.
    row->addWidget(editor(), 1);
    if (m_suffix) {
        m_suffix->setParent(m_box);
        row->addWidget(m_suffix, 0, slotAlign);
    }
    // A new editor has no style, hint or enabled state until this runs.
    restyle();
}

void VexoTextField::restyle()
{
    const VexoTextFieldMetrics m = metrics();
    const VexoColors &c = vexo::vexo(this);
    auto *column = static_cast<QVBoxLayout *>(layout());
    column->setSpacing(rounded(m.gap));
    auto *row = static_cast<QHBoxLayout *>(m_box->layout());
    row->setSpacing(rounded(vexoSpace(this).stackRelated()));
    // Vertical padding is applied once: around the editor for several lines, where it stays put
    // while the text scrolls, and inside the editor's own sheet for a single line.
    const int vpad = isMultiline() ? rounded(m.textPaddingVertical) : 0;
    row->setContentsMargins(rounded(m.paddingLeft), vpad, rounded(m.paddingRight), vpad);
    VexoIconTheme::set(m_box, {vexoIconSize(this).control(), c.textTertiary});

    m_label->setText(m_options.label.value_or(QString()));
    m_label->setVisible(m_options.label.has_value());
    const bool error = m_options.errorText.has_value();
    // An error takes the helper text's place; with neither, the message is hidden and takes no
    // room.
    const std::optional<QString> message = error ? m_options.errorText : m_options.helperText;
    VexoText::Options messageOptions{VexoTextVariant::caption, error ? VexoTextTone::danger : VexoTextTone::tertiary};
    m_message->setOptions(messageOptions);
    m_message->setText(message.value_or(QString()));
    m_message->setVisible(message.has_value());

    QWidget *ed = editor();
    styleVexoBareEditor(ed, m.textStyle, m.hintColor, rounded(isMultiline() ? 0 : m.textPaddingVertical),
                        rounded(m.textPaddingRight));
    // Read after the styling above, as its height stands in when the text style has no line
    // height.
    const QFont font = ed->font();
    if (m_line) {
        m_line->setPlaceholderText(m_options.hintText.value_or(QString()));
        m_line->setEchoMode(m_options.password ? QLineEdit::Password : QLineEdit::Normal);
    } else {
        // Built as a start-edge field in rebuild(), for a hint that keeps to the start edge.
        static_cast<StartEdgePlainTextEdit *>(m_multi)->setHintText(m_options.hintText.value_or(QString()));
        // A whole sheet: the bar styles itself, with no window sheet to fill in its arrows.
        m_multi->verticalScrollBar()->setStyleSheet(
            QStringLiteral("QScrollBar:vertical { width: %1px; margin: %2px; background: transparent; }"
                           "QScrollBar::handle:vertical { background: %3; border-radius: %4px; min-height: 24px; }"
                           "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }"
                           "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
                .arg(rounded(vexoSpace(this).stackRelated()) + 2 * rounded(vexoSpace(this).inlineTight()))
                .arg(rounded(vexoSpace(this).inlineTight()))
                .arg(vexoCssColor(c.borderStrong))
                .arg(rounded(std::min(vexoShape(this).containerCard(), vexoSpace(this).stackRelated() / 2))));
    }
    ed->setEnabled(m_options.enabled);
    ed->setFocusPolicy(m_options.enabled ? Qt::StrongFocus : Qt::NoFocus);

    // Minimum height of the box; an expanding field takes what its parent gives.
    if (m_options.expands) {
        m_box->setMinimumHeight(0);
        m_box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        column->setStretchFactor(m_box, 1);
    } else {
        m_box->setMinimumHeight(rounded(m.minHeight));
        m_box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Without maxLines the box is at least 4 lines high, or minLines if that is more: 6 gives
        // 6.
        const int lines = m_options.maxLines.value_or(std::max(4, m_options.minLines.value_or(4)));
        const double lineHeight = m.textStyle.lineHeightPx().value_or(QFontMetricsF(font).height());
        // The larger of the two limits counts, and the minimum height still holds. With a line
        // height of 20 and padding of 8, 3 lines want 3 * 20 + 16 = 76 and get the minimum of 82,
        // while 4 lines get 96.
        const int wanted = isMultiline() ? rounded(lineHeight * std::max(lines, m_options.minLines.value_or(1)) +
                                                   2 * m.textPaddingVertical)
                                         : rounded(m.minHeight);
        m_box->setFixedHeight(std::max(rounded(m.minHeight), wanted));
    }

    if (m_options.enabled) {
        // Removing the effect also deletes it, and setting a new one deletes the one before, so
        // repeated restyles do not pile them up.
        setGraphicsEffect(nullptr);
    } else {
        auto *effect = new QGraphicsOpacityEffect(this); // owned through setGraphicsEffect
        effect->setOpacity(kVexoOpacityInactive);
        setGraphicsEffect(effect);
    }
    // Stopped before the colour is set, or the next step of a running glide would write over it.
    m_borderAnimation.stop();
    m_border = targetBorderColor();
    m_box->update();
}

void VexoTextField::animateBorder()
{
    const VexoColor target = targetBorderColor();
    if (target == m_border)
        return;
    m_borderAnimation.stop();
    // Starts from the colour now shown, not from the idle one, so focus lost halfway through a
    // glide turns back without a jump.
    m_borderAnimation.setStartValue(m_border.toQColor());
    m_borderAnimation.setEndValue(target.toQColor());
    m_borderAnimation.start();
}

bool VexoTextField::eventFilter(QObject *watched, QEvent *event)
{
    // Only watches: the event goes on to the editor through the base class's answer.
    if (watched == editor() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        animateBorder();
    return QWidget::eventFilter(watched, event);
}

void VexoTextField::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Focus is taken once, so hiding and showing the field again does not pull it back. A field
    // disabled at its first show leaves the flag clear and can still take focus at a later show
    // once enabled.
    if (m_options.autofocus && !m_autofocusDone && m_options.enabled) {
        m_autofocusDone = true;
        editor()->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace vexo
