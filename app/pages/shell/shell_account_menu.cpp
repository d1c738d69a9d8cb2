/*
 * Lays a child widget over the whole window, with a card of rows built from a data snapshot, and
 * turns a press on an entry into a signal for the owner. The constructor and each change of data
 * end in a rebuild, which recreates the rows and then places the card; a resize of the window only
 * places it again. Entries close the menu first and emit their own signal after that. Closing
 * happens once: focus goes back, the menu hides, the closed signal goes out and deletion is left
 * to the event loop.
 */
#include "pages/shell/shell_account_menu.h"

#include "generated/l10n.h"
#include "pages/shell/shell_sidebar.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_avatar.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace vexo {

namespace {

// The avatar: the nickname's first letter in a round mark. Drawn here: the kit's avatar has neither
// this size nor the neutral mark fill with primary text.
class AvatarMark : public QWidget
{
public:
    AvatarMark(QString initial, std::optional<QString> pictureUrl, QWidget *parent)
        : QWidget(parent), m_initial(std::move(initial)), m_pictureUrl(std::move(pictureUrl))
    {
        setObjectName(QStringLiteral("shellAccountAvatar"));
        setFixedSize(36, 36);
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        // The exchange returns the old value, so the first show asks for the picture and later
        // shows stop here.
        if (std::exchange(m_asked, true))
            return;
        requestAvatarPicture(this, m_pictureUrl, [this](const QImage &image) {
            m_picture = avatarPictureFor(image, this);
            setProperty("showsPicture", true); // read by automation
            update();
        });
    }

    void paintEvent(QPaintEvent *) override
    {
        const VexoColors &c = vexo(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c.backgroundMark.toQColor());
        p.drawEllipse(rect());
        // Until a picture has arrived, and for good when none does, the pixmap is null and the
        // initial is drawn on the mark instead.
        if (!m_picture.isNull()) {
            paintAvatarPicture(p, this, m_picture);
            return;
        }
        p.setFont(shellInterfaceFont(this, 15, 600));
        p.setPen(c.textPrimary.toQColor());
        p.drawText(rect(), Qt::AlignCenter, m_initial);
    }

private:
    QString m_initial;
    std::optional<QString> m_pictureUrl;
    QPixmap m_picture;
    bool m_asked = false;
};

} // namespace

// One line of the menu: a label and, for value rows, the value at the right. Entries are pressable
// unless their screen is not there yet: then they show disabled and say so in their tooltip.
class ShellAccountMenuRow : public VexoPressable
{
public:
    struct Entry
    {
        std::function<void()> onPressed; // none: a value row
    };

    ShellAccountMenuRow(QString label, QString value, Entry entry, bool danger, QWidget *parent)
        : VexoPressable(parent), m_label(std::move(label)), m_value(std::move(value)),
          m_onPressed(std::move(entry.onPressed)), m_danger(danger)
    {
        setFixedHeight(isEntry() ? 36 : 30);
        setSemanticLabel(text());
        setOnTap(m_onPressed);
    }
    [[nodiscard]] QString text() const { return m_value.isEmpty() ? m_label : m_label + QLatin1Char(' ') + m_value; }
    [[nodiscard]] const QString &label() const { return m_label; }
    // Asks the base class whether the row reacts now, while isEntry() only asks whether it has a
    // callback. So entry() can find a disabled row that press() refuses.
    [[nodiscard]] bool pressable() const { return isInteractive(); }
    [[nodiscard]] bool isEntry() const { return bool(m_onPressed); }
    void press()
    {
        if (isInteractive())
            m_onPressed();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VexoColors &c = vexo(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (hovered() || (isInteractive() && hasFocus())) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.backgroundInactive.toQColor());
            // One pixel is left off at the top and bottom: the highlight of a 36 pixel entry is 34
            // high, so neighbours don't touch.
            p.drawRoundedRect(QRectF(rect()).adjusted(0, 1, 0, -1), 8, 8);
        }
        const bool entryLine = isInteractive();
        p.setFont(shellInterfaceFont(this, entryLine ? 14 : 13, 400));
        // Danger wins over the other two colours; after it, interactive rows get the primary
        // colour and value rows the secondary one.
        const VexoColor &fg = m_danger ? c.statusDanger : entryLine ? c.textPrimary : c.textSecondary;
        p.setPen(fg.toQColor());
        const QRect area = rect().adjusted(10, 0, -10, 0);
        p.drawText(area, Qt::AlignVCenter | Qt::AlignLeft, m_label);
        if (!m_value.isEmpty()) {
            p.setPen(c.textPrimary.toQColor());
            p.drawText(area, Qt::AlignVCenter | Qt::AlignRight, m_value);
        }
    }

private:
    QString m_label;
    QString m_value;
    std::function<void()> m_onPressed; // kept for press(), which menu callers use without a click
    bool m_danger = false;
};

ShellAccountMenu::ShellAccountMenu(QWidget *window, QWidget *anchor, Data data)
    : QWidget(window), m_anchor(anchor), m_data(std::move(data))
{
    setObjectName(QStringLiteral("shellAccountMenu"));
    setAccessibleName(windowTexts(this).shellCloseAccountMenu()); // the barrier closes the menu
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(window->rect());
    // Qt does not resize a child along with its parent, so the menu watches the window for resizes
    // and follows in eventFilter().
    window->installEventFilter(this);
    // Canvas fill, hairline border, rounded; the rows sit straight in its padding.
    m_card = new VexoSurface({.variant = VexoSurfaceVariant::outline, .padding = QMargins(8, 12, 8, 8), .radius = 12},
                             this);
    m_card->setObjectName(QStringLiteral("shellAccountMenuCard"));
    m_card->setAccessibleName(windowTexts(this).shellAccountMenuLabel());
    m_card->setFixedWidth(kCardWidth);
    m_card->layout()->setSpacing(2);
    VexoThemeScope::follow(this, [this] { update(); });
    rebuild();
    raise();
    show();
    // Read before setFocus(), which would make the menu itself the answer and leave dismiss()
    // nothing to return to.
    m_previousFocus = QApplication::focusWidget();
    setFocus();
}

// Every row is deleted and made again, so pointers got from entry() earlier are invalid
// afterwards. Don't call this from inside a row's callback: the row would be destroyed while its
// function still runs.
void ShellAccountMenu::setData(const Data &data)
{
    m_data = data;
    rebuild();
}

void ShellAccountMenu::rebuild()
{
    const S s = windowTexts(this);
    auto *layout = static_cast<QVBoxLayout *>(m_card->layout());
    // A layout item does not own its widget, so both are deleted. Deleting at once, not later,
    // keeps old rows from showing beside the new ones.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            delete w;
        delete item;
    }
    m_rows.clear();

    auto *header = new QWidget(m_card);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(10, 0, 10, 6);
    headerRow->setSpacing(10);
    const QString name = m_data.nickname.trimmed();
    headerRow->addWidget(new AvatarMark(avatarInitialOf(name).toUpper(), m_data.avatarUrl, header));
    auto *nickname =
        new VexoText(name, {VexoTextVariant::body, VexoTextTone::primary, VexoTextWeight::semibold}, header);
    nickname->setObjectName(QStringLiteral("shellAccountNickname"));
    headerRow->addWidget(nickname, 1);
    layout->addWidget(header);

    const auto addRow = [&](const QString &label, const QString &value, ShellAccountMenuRow::Entry entry,
                            bool danger = false) {
        auto *row = new ShellAccountMenuRow(label, value, std::move(entry), danger, m_card);
        layout->addWidget(row);
        m_rows << row;
    };
    const auto addDivider = [&] {
        // A plain widget that paints nothing: with the layout's spacing of 2 on both sides, it
        // leaves a gap of 13 pixels.
        auto *line = new QWidget(m_card);
        line->setFixedHeight(9);
        line->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(line);
    };
    if (m_data.plan)
        addRow(s.shellSubscription(), *m_data.plan, {});
    if (m_data.recordingDuration)
        addRow(s.shellRecordingDuration(), *m_data.recordingDuration, {});
    if (m_data.modelCalls)
        addRow(s.shellModelCalls(), *m_data.modelCalls, {});
    if (m_data.cloudStorage)
        addRow(s.shellCloudStorage(), *m_data.cloudStorage, {});
    addDivider();
    // The key is captured by value because the callback outlives this call. After dismiss() the
    // menu is hidden but not yet deleted, so it can still emit.
    const auto openSettings = [this](std::optional<AccountMenuKey> key) {
        return ShellAccountMenuRow::Entry{[this, key] {
            dismiss();
            emit settingsRequested(key);
        }};
    };
    addRow(s.shellSettings(), {}, openSettings(std::nullopt));
    // Names the row just added, so this must stay directly after its addRow().
    m_rows.constLast()->setObjectName(QStringLiteral("shellAccountMenuSettings"));
    addRow(s.shellSubscription(), {}, openSettings(AccountMenuKey::subscriptionUsage));
    addRow(s.shellUsage(), {}, openSettings(AccountMenuKey::subscriptionUsage));
    addRow(s.m16Upgrade(), {}, {[this] {
               dismiss();
               emit upgradeRequested();
           }});
    addDivider();
    addRow(s.shellSignOut(), {}, {[this] {
               dismiss();
               emit signOutRequested();
           }},
           true);
    m_rows.constLast()->setObjectName(QStringLiteral("shellAccountMenuSignOut"));
    // New children of a visible card only show on a later turn; the size is needed now.
    for (int i = 0; i < layout->count(); ++i) {
        if (QWidget *w = layout->itemAt(i)->widget())
            w->show();
    }
    // Drops the cached sizes and lays out now, because place() reads the card's size hint next.
    layout->invalidate();
    layout->activate();
    place();
}

void ShellAccountMenu::place()
{
    if (QWidget *host = parentWidget())
        setGeometry(host->rect());
    const QSize size = m_card->sizeHint().expandedTo(QSize(kCardWidth, 0));
    // Used when the anchor is gone: the bottom left corner, 12 pixels in. A card 300 high in a
    // window 800 high gets y = 488.
    QPoint at(12, height() - size.height() - 12);
    if (m_anchor) {
        // Geometry is in screen order: right to left, the card hangs from the anchor's right edge.
        const QRect anchor(m_anchor->mapTo(parentWidget(), QPoint(0, 0)), m_anchor->size());
        const int x = isRightToLeft() ? anchor.x() + anchor.width() - size.width() : anchor.x();
        at = QPoint(x, anchor.y() - size.height() - 6);
    }
    // Keeps 8 pixels free at the right: in a window 1000 wide, a 264 wide card goes no further
    // than x 728. The outer max wins in a window too narrow for that, so the card then starts at
    // 0.
    at.setX(std::max(0, std::min(at.x(), width() - size.width() - 8)));
    // With the anchor at y 300 and a card 400 high, y would be -106; it becomes 8, and the card
    // then covers the anchor.
    at.setY(std::max(8, at.y()));
    m_card->setGeometry(QRect(at, size));
}

QStringList ShellAccountMenu::rowTexts() const
{
    QStringList texts;
    for (const ShellAccountMenuRow *row : m_rows)
        texts << row->text();
    return texts;
}

QWidget *ShellAccountMenu::entry(const QString &label) const
{
    for (ShellAccountMenuRow *row : m_rows) {
        // The label alone is not unique: the plan's value row and the subscription entry share
        // one, and the value row comes first. press() skips it in the same way.
        if (row->isEntry() && row->label() == label)
            return row;
    }
    return nullptr;
}

bool ShellAccountMenu::press(const QString &label)
{
    for (ShellAccountMenuRow *row : m_rows) {
        if (row->pressable() && row->label() == label) {
            row->press();
            // Returns right after the press, so the loop never goes on over rows the callback may
            // have changed.
            return true;
        }
    }
    return false;
}

void ShellAccountMenu::dismiss()
{
    if (m_dismissed)
        return;
    // Set before the focus moves and signals go out, so a call coming back in from either ends at
    // the check above.
    m_dismissed = true;
    // Hidden with the focus, the menu would pass it on in tab order, as if Tab had been pressed: onto the
    // sidebar's first entry, with a keyboard ring after a mouse click. It goes back where it was instead.
    if (m_previousFocus && m_previousFocus != this && !isAncestorOf(m_previousFocus))
        m_previousFocus->setFocus(Qt::OtherFocusReason);
    else if (hasFocus() || isAncestorOf(QApplication::focusWidget()))
        QApplication::focusWidget()->clearFocus();
    hide();
    emit closed();
    // Deferred because this often runs inside a row's callback or the menu's own event handler,
    // which still use the object.
    deleteLater();
}

void ShellAccountMenu::mousePressEvent(QMouseEvent *event)
{
    // Presses the card's children leave unhandled can bubble up to here, so only those outside the
    // card close the menu.
    if (!m_card->geometry().contains(event->position().toPoint()))
        dismiss();
}

void ShellAccountMenu::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        dismiss();
    else
        QWidget::keyPressEvent(event);
}

bool ShellAccountMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    // The resize is passed on, not consumed, so the window still handles it itself.
    return QWidget::eventFilter(watched, event);
}

} // namespace vexo
