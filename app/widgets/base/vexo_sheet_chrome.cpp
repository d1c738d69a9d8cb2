/*
 * Provides the parts sheets share: a pressable scrim behind the panel and a header row with a
 * title and a round close button. Both take a label for assistive technology and a callback, and
 * leave the closing itself to that callback. The close button paints its circle from its hover,
 * focus and appearance state, while its icon is a child widget that restyle() sizes, colours and
 * centres.
 */
#include "widgets/base/vexo_sheet_chrome.h"

#include "common/guarded_call.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_accessibility.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_text.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace vexo {

namespace {

// The round close button: transparent (plain) or filled in the subtle background.
class SheetCloseButton : public VexoPressable
{
public:
    SheetCloseButton(const QString &label, std::function<void()> onClose, VexoSheetCloseAppearance appearance,
                     QWidget *parent)
        : VexoPressable(parent), m_appearance(appearance)
    {
        VexoAccessibility::setRole(this, QAccessible::Button);
        setSemanticLabel(label);
        setOnTap(std::move(onClose));
        // The size is fixed before restyle() runs, because the icon is centred by width() and
        // height(); the icon must exist by then too, as restyle() uses it unchecked.
        const int d = rounded(vexoGeometry(parent).minimumTarget());
        setFixedSize(d, d);
        m_icon = new VexoIcon(QStringLiteral("assets/icons/vexo/close.svg"), this);
        // Presses on the icon fall through to the button beneath it.
        m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        restyle();
        VexoThemeScope::follow(this, [this] { restyle(); });
    }

protected:
    // The repaint also serves hover, which paintEvent() reads for the plain button's circle.
    void onPressableStateChanged() override
    {
        setDrawOpacity(pressed() ? kVexoOpacityPressed : 1.0);
        update();
    }
    // The focus ring is drawn from hasFocus(), so gaining or losing the focus has to repaint.
    void focusInEvent(QFocusEvent *e) override
    {
        VexoPressable::focusInEvent(e);
        update();
    }
    void focusOutEvent(QFocusEvent *e) override
    {
        VexoPressable::focusOutEvent(e);
        update();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VexoColors &c = vexo(this);
        // The ring's 1.5 pen reaches 0.75 beyond the circle, which the inset of 1 keeps inside the
        // widget.
        const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
        // A filled button shows its circle at all times and in one colour; a plain one shows it
        // only while hovered.
        if (m_appearance == VexoSheetCloseAppearance::filled || hovered()) {
            p.setPen(Qt::NoPen);
            p.setBrush((m_appearance == VexoSheetCloseAppearance::filled ? c.backgroundSubtle : c.backgroundMark)
                           .toQColor());
            p.drawEllipse(circle);
        }
        if (hasFocus()) {
            p.setPen(QPen(c.borderFocus.toQColor(), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(circle);
        }
    }
    void resizeEvent(QResizeEvent *) override { restyle(); }

private:
    void restyle()
    {
        const int s = rounded(vexoIconSize(this).inlineSize());
        m_icon->setSize(s);
        m_icon->setColor(vexo(this).textSecondary);
        // A button 44 wide with an icon of 20 puts the icon at 12; an odd pixel left over falls to
        // the right and bottom.
        m_icon->setGeometry((width() - s) / 2, (height() - s) / 2, s, s);
    }

    VexoSheetCloseAppearance m_appearance;
    VexoIcon *m_icon;
};

} // namespace

VexoSheetScrim::VexoSheetScrim(const QString &label, std::function<void()> onTap, QWidget *parent)
    : VexoPressable(parent)
{
    VexoAccessibility::setRole(this, QAccessible::Button);
    setSemanticLabel(label);
    setOnTap(std::move(onTap));
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus); // Esc closes the sheet; the scrim is no stop in the tab order
}

// Plays a Return key into the handler directly, so it works although the scrim takes no focus. The
// call is synchronous, which lets the event live on the stack.
void VexoSheetScrim::accessiblePress()
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    keyPressEvent(&press);
}

VexoSheetHeader::VexoSheetHeader(Options options, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this); // owned by this
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(rounded(vexoSpace(parent ? parent : this).stackRelated()));
    VexoText::Options t{VexoTextVariant::titleSmall, VexoTextTone::primary, VexoTextWeight::semibold};
    if (options.titleAlign == VexoSheetTitleAlign::center)
        t.textAlign = Qt::AlignCenter;
    m_title = new VexoText(options.title, t, this);
    // The wrapper accepts an empty callback, so a header without onClose has a button that does
    // nothing. Only onClose is moved out; the other options are still read below.
    auto onClose = [cb = std::move(options.onClose)] {
        if (cb)
            runGuarded("[VexoSheet]", "close", cb);
    };
    m_close = new SheetCloseButton(options.closeLabel, std::move(onClose), options.closeAppearance, this);
    // This has to stand between making the button, whose fixed width is already known unshown, and
    // adding the title, which the spacer must precede.
    if (options.titleAlign == VexoSheetTitleAlign::center) {
        // A spacer as wide as the button keeps the title centred over the whole row.
        row->addSpacing(m_close->width());
    }
    // The title takes all spare width, which pushes the button to the row's end.
    row->addWidget(m_title, 1);
    row->addWidget(m_close, 0, Qt::AlignVCenter);
}

} // namespace vexo
