/*
 * Shows a link in an editable field with a copy and an e-mail button, inside a dialog that reports
 * how it was closed. Copying stays in the dialog: the caller's callback receives the field's text
 * and its answer sets the copied mark, which an edit clears again. The e-mail button instead
 * closes the route with the text as a QVariant, and showVexoLinkShareDialog() turns that value
 * into the result. Callbacks that may run late hold the body or the route through a QPointer.
 */
#include "widgets/base/vexo_link_share_dialog.h"

#include "common/guarded_call.h"
#include "generated/l10n.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_text_field.h"
#include "widgets/base/window_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace vexo {

namespace {

template<typename F> void linkShareGuarded(const char *what, F &&f)
{
    runGuarded("[VexoLinkShareDialog]", what, std::forward<F>(f));
}

// A line in a text-theme style, following theme changes.
QLabel *styledLine(const QString &text, VexoTextStyle (*style)(const QWidget *), QWidget *parent)
{
    auto *label = new QLabel(text, parent); // owned by parent
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // Reads the style again on each run instead of keeping the first one, so a theme change brings
    // new fonts and colours. A style without a colour falls back to the primary text colour.
    const auto apply = [label, style] {
        const VexoTextStyle s = style(label);
        label->setFont(s.toFont());
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, s.color.value_or(vexo(label).textPrimary).toQColor());
        label->setPalette(pal);
    };
    apply();
    VexoThemeScope::follow(label, apply);
    return label;
}

// The button must exist first: it is both the icon's parent and the widget from which size and
// colour are looked up.
VexoIcon *accessoryIcon(const QString &asset, QWidget *button)
{
    auto *icon = new VexoIcon(asset, button); // owned by button
    icon->setSize(vexoIconSize(button).control());
    icon->setColor(vexo(button).textPrimary);
    return icon;
}

} // namespace

VexoLinkShareDialogBody::VexoLinkShareDialogBody(const QString &link, VexoLinkShareCopy onCopy,
                                                 std::function<void(const QString &)> onEmail, QWidget *parent)
    : QWidget(parent), m_link(link), m_onCopy(std::move(onCopy)), m_onEmail(std::move(onEmail))
{
    const auto space = vexoSpace(parent ? parent : this);
    auto *column = new QVBoxLayout(this); // owned by this
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(rounded(space.insetControl()));

    VexoTextField::Options fo;
    fo.shape = VexoTextFieldShape::rectangular;
    fo.maxLines = 1;
    m_field = new VexoTextField(fo, this);
    m_field->setObjectName(QStringLiteral("vexo-link-share-field"));
    m_field->setText(link);
    // Installed after setText(), because setCopied() uses m_copy, which is not assigned until
    // further down; nothing may edit the field before then.
    m_field->setOnChanged([this](const QString &) { setCopied(false); });
    column->addWidget(m_field);

    VexoButton::Options bo;
    bo.variant = VexoButtonVariant::secondary;
    bo.size = VexoControlSize::sm;
    bo.fullWidth = true;
    bo.accessoryPlacement = VexoButtonAccessoryPlacement::adjacent;
    auto *row = new QHBoxLayout(); // owned by column
    row->setSpacing(rounded(space.stackRelated()));
    m_copy = new VexoButton(windowTexts(this).shareSheetCopyLink(), [this] { copyLink(); }, bo, this);
    m_copy->setObjectName(QStringLiteral("vexo-link-share-copy"));
    // Reads the field at click time, so the user's edits are sent rather than the original link.
    m_email = new VexoButton(windowTexts(this).chatShareSendEmail(), [this] {
        if (m_onEmail)
            linkShareGuarded("e-mail", [&] { m_onEmail(m_field->text()); });
    }, bo, this);
    m_email->setObjectName(QStringLiteral("vexo-link-share-email"));
    m_email->setLeading(accessoryIcon(QStringLiteral("assets/icons/vexo/mail-envelope.svg"), m_email));
    row->addWidget(m_copy, 1);
    row->addWidget(m_email, 1);
    column->addLayout(row);
    // Gives the copy button its first icon; m_copied is already false here.
    setCopied(false);
}

QString VexoLinkShareDialogBody::copyIconAsset() const
{
    return m_copied ? QStringLiteral("assets/icons/vexo/check.svg") : QStringLiteral("assets/icons/vexo/copy.svg");
}

void VexoLinkShareDialogBody::setCopied(bool copied)
{
    // The slot test lets the constructor's call through: the state is unchanged, but the button
    // has no icon yet. Later calls with the same state return early, so typing does not rebuild
    // the icon on each key.
    if (copied == m_copied && m_copy->leadingSlot())
        return;
    // Must precede copyIconAsset(), which chooses the check or copy icon from m_copied.
    m_copied = copied;
    m_copy->setLabel(copied ? windowTexts(this).shareSheetCopied() : windowTexts(this).shareSheetCopyLink());
    m_copy->setLeading(accessoryIcon(copyIconAsset(), m_copy));
}

// Compares with the last link given, not with the field. If the link is "a" and the user typed
// "ab", setLink("a") keeps "ab", while setLink("c") replaces it.
void VexoLinkShareDialogBody::setLink(const QString &link)
{
    if (link == m_link)
        return;
    m_link = link;
    m_field->setText(link);
    setCopied(false);
}

// Hands over the field's current text. The mark is set when the callback answers true; an answer
// of false leaves it as it was.
void VexoLinkShareDialogBody::copyLink()
{
    if (!m_onCopy)
        return;
    QPointer<VexoLinkShareDialogBody> self(this);
    linkShareGuarded("copy", [&] {
        m_onCopy(m_field->text(), [self](bool copied) {
            // The dialog may be gone by the time the answer arrives.
            if (self && copied)
                self->setCopied(true);
        });
    });
}

// The builder creates the content under the route, and the route's closing value comes back
// through resultOf. For example, e-mail with "x" in the field closes with QVariant("x") and yields
// {email, "x"}, while the close button passes no value and yields nullopt.
VexoDialogRoute *showVexoLinkShareDialog(QWidget *context, VexoLinkShareDialogOptions options,
                                         std::function<void(std::optional<VexoLinkShareResult>)> onResult)
{
    VexoDialogOptions dialog;
    dialog.dialogWidth = VexoDesktopDialogWidth::compact;
    // The type alone decides, so e-mail with an emptied field still reports the e-mail action,
    // with an empty link.
    auto resultOf = [onResult = std::move(onResult)](std::optional<QVariant> r) {
        if (!onResult)
            return;
        // Only the e-mail button closes with a value.
        if (r && r->typeId() == QMetaType::QString)
            onResult(VexoLinkShareResult{VexoLinkShareAction::email, r->toString()});
        else
            onResult(std::nullopt);
    };
    return showVexoDialog(context, [options = std::move(options)](VexoDialogRoute *route) -> QWidget * {
        // The button callbacks below keep this instead of the raw pointer, so a click after the
        // route is gone does nothing.
        QPointer<VexoDialogRoute> weak(route);
        const auto space = vexoSpace(route);
        // Built under the route, inside the window, so every part reads the window's texts and style.
        auto *heading = new QWidget(route); // taken over by the panel
        auto *lines = new QVBoxLayout(heading); // owned by heading
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(rounded(space.inlineTight()));
        // The style lambdas capture nothing because styledLine() takes a plain function pointer;
        // they get the label as w and look the theme up from it.
        lines->addWidget(styledLine(options.title, [](const QWidget *w) {
            VexoTextStyle s = vexoText(w).titleSmall;
            s.fontWeight = 600;
            return s;
        }, heading));
        // Trimming is just for the test; the caption is shown as given.
        if (!options.caption.trimmed().isEmpty()) {
            lines->addWidget(styledLine(options.caption, [](const QWidget *w) {
                return vexoText(w).bodySmall.withColor(vexo(w).textTertiary);
            }, heading));
        }
        VexoDesktopDialogPanel::Options panel;
        panel.title = options.title;
        panel.titleWidget = heading;
        panel.onClose = [weak] {
            if (weak)
                weak->close();
        };
        panel.closeLabel = windowTexts(route).shareSheetClose();
        // The body knows nothing of the route: this callback is what makes its e-mail button close
        // the dialog.
        panel.body = new VexoLinkShareDialogBody(options.link, options.onCopy, [weak](const QString &text) {
            if (weak)
                weak->close(QVariant(text));
        }, route); // taken over by the panel
        panel.width = VexoDesktopDialogWidth::compact;
        panel.compact = true;
        auto *content = new VexoDesktopDialogPanel(std::move(panel), route); // taken over by the dialog surface
        content->setObjectName(options.key);
        return content;
    }, dialog, std::move(resultOf));
}

} // namespace vexo
