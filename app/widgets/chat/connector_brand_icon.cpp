/*
 * Chooses between a remote picture, a packaged glyph and a drawn mark, and shows one at a time in
 * a stacked layout. An address that passes the URL check gets a picture first; if that fails, its
 * error builder queues showFallback, which the constructor otherwise calls directly. showFallback
 * empties the layout before it adds the replacement, so it works both on a new icon and on one
 * that held a picture.
 */
#include "widgets/chat/connector_brand_icon.h"

#include "theme/vexo_theme_scope.h"
#include "utils/external_url.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_media_image.h"

#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>

#include <algorithm>

namespace vexo {

namespace {

// The neutral mark: the connector glyph on a subtle rounded tile.
class ConnectorFallbackMark : public QWidget
{
public:
    ConnectorFallbackMark(double size, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("connector-brand-fallback"));
        m_glyph = new VexoIcon(QStringLiteral("assets/icons/vexo/connector.svg"), this);
        // The glyph takes three fifths of the tile: 12 in a tile of 20.
        m_glyph->setSize(size * 0.6);
        auto *layout = new QStackedLayout(this); // owned by this
        layout->addWidget(m_glyph);
        layout->setAlignment(m_glyph, Qt::AlignCenter);
        const auto restyle = [this] { m_glyph->setColor(vexo(this).textSecondary); update(); };
        restyle();
        VexoThemeScope::follow(this, restyle);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        // Held to half the width, at which a square tile is already a circle.
        const double r = std::min(vexoShape(this).detail(), width() / 2.0);
        tile.addRoundedRect(QRectF(rect()), r, r);
        p.fillPath(tile, vexo(this).backgroundSubtle.toQColor());
    }

private:
    VexoIcon *m_glyph;
};

} // namespace

ConnectorBrandIcon::ConnectorBrandIcon(const QString &iconUrl, double size, std::optional<QString> brandAsset,
                                       QWidget *parent)
    : QWidget(parent), m_brandAsset(std::move(brandAsset)), m_size(size)
{
    setObjectName(QStringLiteral("connector-brand-icon"));
    setFixedSize(rounded(size), rounded(size));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    new QStackedLayout(this); // owned by this
    const QUrl url(iconUrl.trimmed());
    if (!isOpenableExternalUrl(url)) {
        showFallback();
        return;
    }
    auto *picture = new VexoMediaImage(this);
    picture->setFit(VexoBoxFit::contain);
    // Set before the source, so it is in place when loading starts. The queued call is bound to
    // this icon and is dropped if the icon is deleted first; the blank widget fills the gap until
    // then.
    picture->setErrorBuilder([this](QWidget *errorParent, const QString &) {
        // Swapped after the image has finished reporting.
        QMetaObject::invokeMethod(this, [this] { showFallback(); }, Qt::QueuedConnection);
        return new QWidget(errorParent);
    });
    picture->setSource({.url = url.toString()});
    layout()->addWidget(picture);
}

void ConnectorBrandIcon::showFallback()
{
    auto *stack = static_cast<QStackedLayout *>(layout());
    while (QLayoutItem *item = stack->takeAt(0)) {
        // takeAt gives back the layout item alone, so the widget has to be disposed of separately.
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    QWidget *shown = nullptr;
    if (m_brandAsset) {
        auto *glyph = new VexoIcon(*m_brandAsset, this);
        glyph->setSize(m_size);
        shown = glyph;
    } else {
        shown = new ConnectorFallbackMark(m_size, this);
        m_fallbackMark = true;
    }
    stack->addWidget(shown);
    shown->show();
}

} // namespace vexo
