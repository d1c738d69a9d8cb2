/*
 * Offers a link to copy, e-mail or hand to the system's share, in a panel over the window.
 * showVexoShareSheet() finds the window's overlay root, wraps the caller's onClose in one that
 * also hides and deletes the sheet, then puts the focus in the link field. The sheet covers its
 * parent, and its scrim, close button and Escape all end in requestClose(). The body inside the
 * panel passes the field's current text to the caller's callbacks. Labels go through resolve()
 * first, because they are dereferenced unchecked afterwards.
 */
#include "widgets/base/vexo_common.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_share_sheet.h"

#include "common/guarded_call.h"
#include "generated/l10n.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_accessibility.h"
#include "widgets/base/vexo_anchor_follower.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_sheet_chrome.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_text_field.h"
#include "widgets/base/window_texts.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

// The caller's callbacks run through here, so runGuarded() gets the same tag for each and what
// tells them apart.
template<typename F> void shareSheetGuarded(const char *what, F &&f)
{
    runGuarded("[VexoShareSheet]", what, std::forward<F>(f));
}

// In logical pixels; relayout() goes below it only when the parent less its margins is narrower.
constexpr int kPanelMaxWidth = 560;

// The rounded panel in the surface colour.
class SheetPanel : public QWidget
{
public:
    // Colour and corner radius are read afresh in paintEvent(), so a theme change needs no more
    // than a repaint.
    explicit SheetPanel(QWidget *parent) : QWidget(parent) { VexoThemeScope::follow(this, [this] { update(); }); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double r = vexoShape(this).overlayDialog();
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), r, r);
        p.fillPath(path, vexo(this).backgroundSurface.toQColor());
    }
    // An ignored press would travel up to the sheet and on to the widget it covers; accepting it
    // ends it at the panel.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
};

} // namespace

// Every field of the result holds a value, which is what lets the constructors write
// *copy.closeLabel without a check. A label that is present but empty counts as given and is kept:
// only an absent one takes the catalogue's text.
VexoShareSheetCopy VexoShareSheetCopy::resolve(const S &t) const
{
    VexoShareSheetCopy r;
    r.closeLabel = closeLabel.value_or(t.shareSheetClose());
    r.otherWaysLabel = otherWaysLabel.value_or(t.shareSheetOtherWays());
    r.linkLabel = linkLabel.value_or(t.shareSheetLink());
    r.copiedLabel = copiedLabel.value_or(t.shareSheetCopied());
    r.copyLinkLabel = copyLinkLabel.value_or(t.shareSheetCopyLink());
    r.emailLabel = emailLabel.value_or(t.shareSheetEmail());
    r.systemShareLabel = systemShareLabel.value_or(t.shareSheetSystem());
    return r;
}

// m_options is declared before m_copy and so is filled first; the initialiser of m_copy reads the
// moved-in options, not the emptied parameter.
VexoShareSheetBody::VexoShareSheetBody(Options options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)), m_copy(m_options.copy.resolve(windowTexts(this)))
{
    const auto space = vexoSpace(parent ? parent : this);
    auto *column = new QVBoxLayout(this); // owned by this
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(rounded(space.insetCard()));

    // A blank label leaves the line out altogether, and otherWaysLabel() then returns null.
    if (!m_copy.otherWaysLabel->trimmed().isEmpty()) {
        m_otherWays = new VexoMonoLabel(*m_copy.otherWaysLabel, VexoTextTone::secondary, VexoTextWeight::medium,
                                        std::nullopt, this);
        column->addWidget(m_otherWays);
    }

    VexoTextField::Options fo;
    fo.label = m_copy.linkLabel;
    fo.maxLines = 1;
    m_field = new VexoTextField(fo, this);
    m_field->setText(m_options.link); // taken once; a later link does not replace what the user sees
    VexoButton::Options ghost;
    ghost.variant = VexoButtonVariant::ghost;
    ghost.size = VexoControlSize::xs;
    m_copyButton = new VexoButton(*m_copy.copyLinkLabel, [this] { copyLink(); }, ghost, m_field);
    m_field->setSuffix(m_copyButton);
    column->addWidget(m_field);

    VexoButton::Options half;
    half.variant = VexoButtonVariant::secondary;
    half.size = VexoControlSize::sm;
    half.fullWidth = true;
    auto *row = new QHBoxLayout(); // owned by column
    row->setSpacing(rounded(space.insetControl()));
    // The field is read at the press, not when the button is made, so an edited link goes out as
    // edited.
    m_email = new VexoButton(*m_copy.emailLabel, [this] {
        if (m_options.onEmail)
            shareSheetGuarded("e-mail", [&] { m_options.onEmail(m_field->text()); });
    }, half, this);
    m_email->setLeading(new VexoIcon(QStringLiteral("assets/icons/vexo/mail-envelope.svg"), m_email));
    m_system = new VexoButton(*m_copy.systemShareLabel, [this] {
        if (m_options.onSystemShare)
            shareSheetGuarded("system share", [&] { m_options.onSystemShare(m_field->text()); });
    }, half, this);
    m_system->setLeading(new VexoIcon(QStringLiteral("assets/icons/vexo/share.svg"), m_system));
    // Equal stretch gives both buttons the same share of the row, however long their labels are.
    row->addWidget(m_email, 1);
    row->addWidget(m_system, 1);
    column->addLayout(row);

    // As with the label above, blank text makes no widget and expiryLabel() stays null.
    if (!m_options.expiryText.trimmed().isEmpty()) {
        VexoText::Options eo{VexoTextVariant::caption, VexoTextTone::tertiary, VexoTextWeight::regular};
        eo.textAlign = Qt::AlignHCenter;
        m_expiry = new VexoText(m_options.expiryText, eo, this);
        column->addWidget(m_expiry);
    }
}

// Putting the link on the clipboard is left to onCopy; this method reports the text and then
// changes the button's label.
void VexoShareSheetBody::copyLink()
{
    const QString text = m_field->text();
    // onCopy may close and destroy the sheet, this body with it. The guarded pointer turns null in
    // that case, and the members below are left alone.
    QPointer<VexoShareSheetBody> self(this);
    if (m_options.onCopy)
        shareSheetGuarded("copy", [&] { m_options.onCopy(text); });
    if (!self)
        return;
    // Once copied it stays so for the life of the sheet.
    m_copied = true;
    m_copyButton->setLabel(*m_copy.copiedLabel);
}

// parent must not be null: its theme spacing is read and the event filter is installed on it.
// relayout() comes last because it uses both the scrim and the panel.
VexoShareSheet::VexoShareSheet(Options options, QWidget *parent) : QWidget(parent), m_options(std::move(options))
{
    const VexoShareSheetCopy copy = m_options.copy.resolve(windowTexts(this));
    const auto space = vexoSpace(parent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    VexoAccessibility::setRole(this, QAccessible::Dialog);
    setAccessibleName(windowTexts(this).shareSheetTitle());

    m_scrim = new VexoSheetScrim(*copy.closeLabel, [this] { requestClose(); }, this);
    // Made after the scrim, the panel stacks above it, so a press on the panel does not reach the
    // scrim and close the sheet.
    m_panel = new SheetPanel(this);
    auto *column = new QVBoxLayout(m_panel); // owned by m_panel
    const int inset = rounded(space.insetCard());
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(inset);
    m_header = new VexoSheetHeader({windowTexts(this).shareSheetTitle(), [this] { requestClose(); }, *copy.closeLabel,
                                    VexoSheetTitleAlign::start, VexoSheetCloseAppearance::plain},
                                   m_panel);
    column->addWidget(m_header);
    // The values go in by position, and the three callbacks share one type: a swapped pair would
    // still compile. The copy is passed unresolved, and the body resolves it for itself.
    m_body = new VexoShareSheetBody({m_options.link, windowTexts(this).shareSheetExpires(), m_options.copy, m_options.onCopy,
                                     m_options.onEmail, m_options.onSystemShare},
                                    m_panel);
    column->addWidget(m_body);
    // The sheet sits in no layout of its parent, so it learns of a new size by watching the
    // parent's resize events.
    parent->installEventFilter(this);
    relayout();
}

void VexoShareSheet::requestClose()
{
    if (m_options.onClose)
        shareSheetGuarded("close", m_options.onClose);
}

// Covers the parent, then centres the panel in what the margins leave. With a margin of 16, a
// parent 1000 wide leaves 968 and the panel gets 560; a parent 400 wide leaves 368 and the panel
// gets 368.
void VexoShareSheet::relayout()
{
    if (!parentWidget())
        return;
    setGeometry(parentWidget()->rect());
    m_scrim->setGeometry(rect());
    const int margin = rounded(vexoSpace(this).overlayInset());
    const QRect area = rect().adjusted(margin, margin, -margin, -margin);
    const int w = std::min({kPanelMaxWidth, area.width(), std::max(m_panel->sizeHint().width(), kPanelMaxWidth)});
    // The height follows from the width, as wrapped text grows taller in a narrow panel. A layout
    // without height-for-width answers -1, and the size hint stands in. Either way the area's
    // height is the limit.
    const int h = std::min(area.height(), m_panel->layout()->totalHeightForWidth(w) > 0
                                              ? m_panel->layout()->totalHeightForWidth(w)
                                              : m_panel->sizeHint().height());
    m_panel->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, QSize(w, h), area));
}

bool VexoShareSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        relayout();
    return QWidget::eventFilter(watched, event);
}

// The dimming is painted by the sheet itself, beneath its children.
void VexoShareSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), vexo(this).backgroundScrim.toQColor());
}

// Escape arrives here from a focused child that leaves the key unhandled, since Qt passes ignored
// keys up to the parent.
void VexoShareSheet::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        requestClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool VexoShareSheet::focusNextPrevChild(bool next)
{
    // Tab stays in the sheet; what lies under the scrim is out of reach.
    return cycleVexoFocusWithin(m_panel, next) || QWidget::focusNextPrevChild(next);
}

VexoShareSheet *showVexoShareSheet(QWidget *context, VexoShareSheet::Options options)
{
    // Inside the window's overlay root: its theme scope, below its toasts.
    QWidget *window = VexoOverlayRoot::of(context);
    if (!window)
        return nullptr;
    auto callerClose = std::move(options.onClose);
    // The close callback has to exist before the sheet it closes, so it holds this shared slot,
    // filled once the sheet is built.
    auto holder = std::make_shared<QPointer<VexoShareSheet>>();
    // Taken before the sheet claims the focus, and guarded because that widget may be gone by the
    // time the sheet closes.
    QPointer<QWidget> previousFocus = QApplication::focusWidget();
    options.onClose = [holder, callerClose, previousFocus] {
        QPointer<VexoShareSheet> sheet = *holder;
        if (!sheet || sheet->isHidden())
            return; // closes once
        sheet->hide();
        // The close usually starts in a handler of the sheet's own children, so deletion waits for
        // the event loop; hiding first is what makes a second close return early.
        sheet->deleteLater();
        if (previousFocus)
            previousFocus->setFocus(Qt::OtherFocusReason);
        // Runs after the focus has gone back, so a caller that moves the focus itself has the last
        // word.
        if (callerClose)
            callerClose();
    };
    auto *sheet = new VexoShareSheet(std::move(options), window); // owned by the overlay root
    *holder = sheet;
    sheet->raise();
    sheet->show();
    sheet->body()->linkField()->setFocus(Qt::OtherFocusReason);
    if (QWidget *editor = sheet->body()->linkField()->editor())
        editor->setFocus(Qt::OtherFocusReason);
    return sheet;
}

} // namespace vexo
