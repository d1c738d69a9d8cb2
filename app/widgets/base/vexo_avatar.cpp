/*
 * Draws round avatars and the selectable contact rows built around them. An avatar starts as
 * initials on a tone-coloured disc; a picture, either a bundled asset read in the constructor or a
 * web picture requested when the widget is shown, takes their place once it has pixels. The free
 * functions form the picture path: check the address and ask the window's cache, scale the decoded
 * image to device pixels, then paint it clipped to the circle. A contact row nests its texts in a
 * second layout beside the avatar, and restyle() finds that layout by position, so the order of
 * insertion matters.
 */
#include "widgets/base/vexo_avatar.h"

#include "theme/vexo_theme_resources.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_accessibility.h"
#include "widgets/base/vexo_image_cache.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace vexo {

double avatarDiameter(VexoAvatarSize size)
{
    // Indexed by the enum's order: sm gives 34, md 40, lg 44. A new size needs an entry at the
    // same position here and in avatarInitialsVariant(), or the index runs past the array.
    constexpr double diameters[] = {34, 40, 44};
    return diameters[int(size)];
}

VexoTextVariant avatarInitialsVariant(VexoAvatarSize size)
{
    constexpr VexoTextVariant variants[] = {VexoTextVariant::caption, VexoTextVariant::body,
                                            VexoTextVariant::titleSmall};
    return variants[int(size)];
}

QString avatarInitialOf(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("?");
    // Cuts at a grapheme boundary instead of after one QChar, so a surrogate pair or a letter with
    // a combining mark stays whole: for "e" plus U+0301 plus "va" the boundary is 2 and both units
    // come back.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = graphemes.toNextBoundary();
    return end > 0 ? name.left(end) : name.left(1);
}

bool requestAvatarPicture(QWidget *avatar, const std::optional<QString> &url, std::function<void(const QImage &)> done)
{
    const QString text = url ? url->trimmed() : QString();
    // A missing url has become empty text by now and is refused below. Strict parsing makes a
    // malformed address invalid instead of repairing it.
    const QUrl address(text, QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (text.isEmpty() || !address.isValid() || address.host().isEmpty()
        || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return false;
    VexoImageCache *cache = VexoImageCache::of(avatar);
    if (!cache)
        return false;
    // The lambda owns done, as the load may finish after this function has returned. A failed
    // result is dropped without a call, so the caller keeps what it is showing.
    cache->load(VexoStableNetworkImage(text), avatar, [done = std::move(done)](const VexoImageResult &result) {
        if (result.ok())
            done(result.image);
    });
    return true;
}

QPixmap avatarPictureFor(const QImage &image, const QWidget *avatar)
{
    // A 40 px avatar at a ratio of 1.5 needs 60 device pixels; a 300x200 image then becomes 90x60,
    // its shorter side just filling the circle.
    const QSize device = (QSizeF(avatar->size()) * avatar->devicePixelRatioF()).toSize();
    return QPixmap::fromImage(image.scaled(device, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
}

void paintAvatarPicture(QPainter &painter, const QWidget *avatar, const QPixmap &picture)
{
    const QRectF box(avatar->rect());
    QPainterPath circle;
    circle.addEllipse(box);
    // The clip and render hints set below are undone by restore(), so the caller's painter carries
    // on as it was.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipPath(circle);
    // Works in logical units from the pixmap's pixel size: a 90x60 picture in a 40 px box scales
    // to 60x40 and is drawn at x = -10, so the clip cuts 10 px from either side.
    const QSizeF scaled = QSizeF(picture.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    painter.drawPixmap(QRectF((box.width() - scaled.width()) / 2, (box.height() - scaled.height()) / 2, scaled.width(),
                              scaled.height()),
                       picture, QRectF(picture.rect()));
    painter.restore();
}

// ---- avatar ----

VexoAvatar::VexoAvatar(Options options, QWidget *parent) : QWidget(parent), m_options(std::move(options))
{
    setAccessibleName(m_options.label);
    VexoAccessibility::setRole(this, QAccessible::Graphic);
    const int d = rounded(avatarDiameter(m_options.size));
    // Qt holds back the resize event of a widget that is not yet visible, so resizeEvent() does
    // not run here, before m_initials exists.
    setFixedSize(d, d);
    if (m_options.imageAsset) {
        ensureVexoThemeResources();
        // Loaded once; a missing or broken picture leaves the initials in place.
        m_picture.load(QStringLiteral(":/") + *m_options.imageAsset);
    }
    // The inverse tone is just a starting value; restyle() replaces it with initialsTone(). The
    // text must exist before restyle() runs, which uses it unchecked.
    m_initials = new VexoText(m_options.label, {avatarInitialsVariant(m_options.size), VexoTextTone::inverse,
                                                VexoTextWeight::semibold, std::nullopt, Qt::AlignCenter, 1},
                              this);
    m_initials->setVisible(m_picture.isNull());
    VexoThemeScope::follow(this, [this] { restyle(); });
    restyle();
}

VexoColor VexoAvatar::fillColor() const
{
    // Brand leaves the switch and takes the return below it, as would a value outside the enum.
    // Keep the choices in step with initialsTone(), which picks the text colour that goes on this
    // fill.
    const VexoColors &c = vexo(this);
    switch (m_options.tone) {
    case VexoAvatarTone::neutral: return c.borderStrong;
    case VexoAvatarTone::soft: return c.actionAccentMist;
    case VexoAvatarTone::brand: break;
    }
    return c.actionAccent;
}

VexoTextTone VexoAvatar::initialsTone() const
{
    switch (m_options.tone) {
    case VexoAvatarTone::neutral: return VexoTextTone::secondary;
    case VexoAvatarTone::soft: return VexoTextTone::accent;
    case VexoAvatarTone::brand: break;
    }
    return VexoTextTone::inverse;
}

void VexoAvatar::restyle()
{
    VexoText::Options o = m_initials->options();
    o.tone = initialsTone();
    m_initials->setOptions(o);
    // A theme change can alter the text's height without resizing the avatar, so the centring is
    // redone by a direct call. The handler ignores its argument, which makes null acceptable.
    resizeEvent(nullptr);
    update();
}

void VexoAvatar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    loadImageUrl();
}

void VexoAvatar::loadImageUrl()
{
    // Asked once, when shown: only then does the avatar sit in its window, beside the window's cache.
    if (m_urlRequested || !m_options.imageUrl || !m_picture.isNull())
        return;
    // Takes the result of the request: a refusal leaves the flag false and the next show tries
    // again, while an accepted load that later fails is not repeated. An asset picture that loaded
    // has already ruled the url out above.
    m_urlRequested = requestAvatarPicture(this, m_options.imageUrl, [this](const QImage &image) {
        m_picture = avatarPictureFor(image, this); // a stored picture is up to 512 px
        m_initials->hide();
        update();
    });
}

void VexoAvatar::resizeEvent(QResizeEvent *)
{
    // One line, centred both ways; the text's own height keeps it off the top edge.
    const int h = std::min({height(), m_initials->sizeHint().height(), m_initials->maximumHeight()});
    // In a 40 px avatar a text 18 px high lands at y = 11. Capping h at the text's maximum height
    // matters because setGeometry() would otherwise clamp it after y was worked out, leaving the
    // line off centre.
    m_initials->setGeometry(0, (height() - h) / 2, width(), h);
}

void VexoAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()));
    // The disc is painted even under a picture, so transparent parts of the picture show the
    // tone's colour. The initials are a child widget and paint themselves on top.
    p.fillPath(circle, fillColor().toQColor());
    if (!m_picture.isNull())
        paintAvatarPicture(p, this, m_picture);
}

// ---- contact row ----

QString VexoCompactContactRow::semanticLabelOf(const Options &options)
{
    QStringList parts{options.name};
    if (options.detail)
        parts.append(*options.detail);
    if (options.trailing)
        parts.append(*options.trailing);
    return parts.join(QChar(0xFF0C));
}

VexoCompactContactRow::VexoCompactContactRow(Options options, std::function<void()> onTap, QWidget *avatar,
                                             QWidget *parent)
    : VexoPressable(parent), m_options(std::move(options))
{
    // A disabled row hands over an empty handler, so onTap is dropped here and not kept for later.
    setOnTap(m_options.disabled ? std::function<void()>() : std::move(onTap));
    setEnabledFlag(!m_options.disabled);
    setSelectedState(m_options.selected);
    setCheckedState(m_options.selected);
    setSemanticLabel(semanticLabelOf(m_options));
    VexoAccessibility::setRole(this, QAccessible::ListItem);
    VexoAccessibility::setSelected(this, m_options.selected);
    setCursor(isInteractive() ? Qt::PointingHandCursor : Qt::ArrowCursor);

    auto *row = new QHBoxLayout(this); // owned by this
    // A given avatar is reparented and so destroyed with the row; otherwise a small one is made
    // from the name's first character.
    if (avatar) {
        avatar->setParent(this);
        m_avatar = avatar;
    } else {
        m_avatar = new VexoAvatar({avatarInitialOf(m_options.name), VexoAvatarSize::sm, m_options.avatarTone},
                                  this);
    }
    row->addWidget(m_avatar, 0, Qt::AlignVCenter);
    auto *texts = new QHBoxLayout(); // owned by row
    texts->setContentsMargins(0, 0, 0, 0);
    m_name = new VexoText(m_options.name, {VexoTextVariant::body, VexoTextTone::primary, VexoTextWeight::semibold,
                                           std::nullopt, std::nullopt, 1, true},
                          this);
    // Lets the layout squeeze the name below its natural width, so a long one does not force the
    // whole row wider.
    m_name->setMinimumWidth(1);
    texts->addWidget(m_name, 0, Qt::AlignBaseline);
    if (m_options.detail && !m_options.detail->isEmpty()) {
        m_detail = new VexoText(*m_options.detail, {VexoTextVariant::caption, VexoTextTone::secondary,
                                                    VexoTextWeight::regular, std::nullopt, std::nullopt, 1, true},
                                this);
        m_detail->setMinimumWidth(1);
        texts->addWidget(m_detail, 0, Qt::AlignBaseline);
    }
    // The stretch takes the spare width, keeping name and detail together at the start and the
    // trailing note at the far end.
    texts->addStretch(1);
    // Must stay the second item, after the avatar: restyle() reaches this layout through
    // itemAt(1).
    row->addLayout(texts, 1);
    if (m_options.trailing && !m_options.trailing->isEmpty()) {
        m_trailing = new VexoText(*m_options.trailing, {VexoTextVariant::caption, VexoTextTone::tertiary,
                                                        VexoTextWeight::regular, std::nullopt, std::nullopt, 1},
                                  this);
        row->addWidget(m_trailing, 0, Qt::AlignVCenter);
    }
    VexoThemeScope::follow(this, [this] { restyle(); });
    restyle();
}

bool VexoCompactContactRow::isHighlighted() const { return m_options.selected || hovered(); }

VexoColor VexoCompactContactRow::fillColor() const
{
    return isHighlighted() ? vexo(this).actionAccentSoft : vexo(this).backgroundTransparent;
}

double VexoCompactContactRow::contentOpacity() const
{
    // Disabled is tested first, so a disabled row keeps its inactive opacity even while pressed.
    if (m_options.disabled)
        return kVexoOpacityInactive;
    return pressed() ? kVexoOpacityPressed : 1.0;
}

void VexoCompactContactRow::restyle()
{
    const auto space = vexoSpace(this);
    auto *row = static_cast<QHBoxLayout *>(layout());
    const int h = rounded(space.insetControl());
    const int v = rounded(space.stackRelated());
    const int divider = m_options.showDivider ? rounded(vexoStroke(this).dividerSubtle()) : 0;
    // The divider's thickness is added to the bottom margin so the content does not sit on the
    // line: with v = 8 and a 1 px divider the bottom margin is 9.
    row->setContentsMargins(h, v, h, v + divider);
    row->setSpacing(v);
    static_cast<QHBoxLayout *>(row->itemAt(1)->layout())->setSpacing(rounded(space.inlineTight()));
    setMinimumHeight(rounded(vexoGeometry(this).controlCompact()));
    onPressableStateChanged();
}

void VexoCompactContactRow::onPressableStateChanged()
{
    // The note exists only when non-empty trailing text was given. Its tone follows the same
    // isHighlighted() test as the fill, so both change together.
    if (m_trailing) {
        VexoText::Options o = m_trailing->options();
        o.tone = isHighlighted() ? VexoTextTone::accent : VexoTextTone::tertiary;
        m_trailing->setOptions(o);
    }
    setDrawOpacity(contentOpacity());
    update();
}

void VexoCompactContactRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), fillColor().toQColor());
    if (m_options.showDivider) {
        // Painted after the fill so a highlight does not cover it, and at least 1 px thick so a
        // stroke that rounds to 0 still shows.
        const int w = std::max(1, rounded(vexoStroke(this).dividerSubtle()));
        p.fillRect(QRect(0, height() - w, width(), w), vexo(this).borderDefault.toQColor());
    }
}

} // namespace vexo
