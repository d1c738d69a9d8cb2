/*
 * Renders markdown into a mind map picture and shows that, a spinner, a failure text with a retry
 * link, or nothing. New text, changed colours and retry share one start step, which raises a
 * generation number, drops the old picture and queues the render; the finish step goes on only
 * while its number is the latest. Phase changes go through one setter that swaps the child widget
 * and fits the height. A result is held in the ready phase only, and the height calculation relies
 * on that.
 */
#include "widgets/minutes/meeting_mind_map_image.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/minutes/meeting_mind_map_fullscreen.h"

#include <QDebug>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace vexo {

namespace {

constexpr int mindMapStateBoxHeight = 220;

// The picture in a canvas-coloured, bordered, rounded frame, scaled to fit.
class MindMapPreviewFrame : public QWidget
{
public:
    MindMapPreviewFrame(const QPixmap &picture, QWidget *parent)
        : QWidget(parent)
        , m_picture(picture)
    {
        setObjectName(QStringLiteral("meeting-mind-map-preview"));
        auto *image = new QWidget(this); // owned by this; names the picture's area
        image->setObjectName(QStringLiteral("meeting-mind-map-image"));
        // The child draws nothing itself: its geometry tells paintEvent() where the picture goes,
        // and mouse events pass through it to the frame.
        image->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_image = image;
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // A 400 x 200 picture in a 600 x 360 frame is fitted to 600 x 300 and centred with 30
        // above and below.
        QSizeF fitted = QSizeF(m_picture.deviceIndependentSize()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        m_image->setGeometry(QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted).toRect());
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        const double radius = vexoShape(this).containerCard();
        // Half a pixel inwards, the 1 wide border covers whole pixels and is not cut off at the
        // widget's edge.
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath clip;
        clip.addRoundedRect(frame, radius, radius);
        painter.fillPath(clip, vexo(this).backgroundCanvas.toQColor());
        painter.save();
        painter.setClipPath(clip);
        painter.drawPixmap(QRectF(m_image->geometry()), m_picture, QRectF(m_picture.rect()));
        // The clip has to go before the border is drawn, or it would cut away the outer half of
        // the line, which runs along the same path.
        painter.restore();
        painter.setPen(QPen(vexo(this).borderDefault.toQColor(), 1));
        painter.drawPath(clip);
    }

private:
    QPixmap m_picture;
    QWidget *m_image = nullptr;
};

} // namespace

MeetingMindMapImage::MeetingMindMapImage(const QString &markdown, QWidget *parent)
    : QWidget(parent)
    , m_markdown(markdown)
{
    auto *layout = new QVBoxLayout(this); // owned by this
    layout->setContentsMargins(0, 0, 0, 0);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    VexoThemeScope::follow(this, [this] { followColors(); });
    // Takes the current colours and starts the first render. The phase signal this emits comes
    // before anyone can connect, so a creator reads phase() instead.
    followColors();
}

MeetingMindMapImage::~MeetingMindMapImage() = default;

void MeetingMindMapImage::setMarkdown(const QString &markdown)
{
    if (markdown == m_markdown)
        return;
    m_markdown = markdown;
    if (m_colors)
        startRender();
}

void MeetingMindMapImage::followColors()
{
    const VexoColors &colors = vexo(this);
    // A theme notice that leaves the colours equal keeps the picture and does not render again.
    if (m_colors && *m_colors == colors)
        return;
    m_colors = colors;
    startRender();
}

void MeetingMindMapImage::startRender()
{
    // If the text changes twice before the event loop turns, renders 5 and 6 are both queued; 5
    // finds the number at 6 and returns, so only one is drawn.
    const quint64 generation = ++m_generation;
    m_result.reset();
    m_picture = QPixmap();
    // Nothing is queued for blank text, and a render queued earlier drops out because its number
    // is now old.
    if (m_markdown.trimmed().isEmpty()) {
        setPhase(MeetingMindMapImagePhase::empty);
        return;
    }
    setPhase(MeetingMindMapImagePhase::loading);
    // Drawn on the next turn so the spinner shows first; the timer dies with the view.
    QTimer::singleShot(0, this, [this, generation] { finishRender(generation); });
}

void MeetingMindMapImage::finishRender(quint64 generation)
{
    if (generation != m_generation)
        return;
    MeetingMindMapRenderOutcome outcome;
    try {
        outcome = MeetingMindMapRenderer::render(m_markdown.trimmed(), m_colors, vexoText(this).bodyMedium.toFont());
    } catch (const std::exception &error) {
        // An exception becomes an error text, so it takes the same path as a failure the renderer
        // reports.
        outcome.error = QString::fromUtf8(error.what());
    }
    // Should a newer start have come in while the render ran, this picture is dropped and the
    // newer one's timer delivers its own.
    if (generation != m_generation)
        return;
    if (!outcome.error.isEmpty())
        qWarning().noquote() << "[MindMap] render failed:" << outcome.error;
    // An error text is only logged; the phase depends on whether there is a result and its PNG
    // loads.
    if (outcome.result && m_picture.loadFromData(outcome.result->png, "PNG")) {
        // With a scale of 2, a pixmap 1600 pixels wide counts as 800. It is set before the phase
        // changes because the preview frame takes its copy of the pixmap then.
        m_picture.setDevicePixelRatio(outcome.result->scale);
        m_result = std::move(outcome.result);
        setPhase(MeetingMindMapImagePhase::ready);
        return;
    }
    m_result.reset();
    setPhase(MeetingMindMapImagePhase::failure);
}

void MeetingMindMapImage::setPhase(MeetingMindMapImagePhase phase)
{
    // The phase comes first because the child and the height are both chosen by it; the signal
    // comes last so that listeners find both in place.
    m_phase = phase;
    rebuildChrome();
    fitHeight();
    emit phaseChanged(phase);
}

void MeetingMindMapImage::rebuildChrome()
{
    if (m_chrome) {
        m_chrome->hide();
        // The retry link sits inside this box and its click leads here, so deleting at once would
        // destroy the link while its handler still runs. Hiding removes the box from view until
        // then.
        m_chrome->deleteLater();
        m_chrome = nullptr;
    }
    const S texts = windowTexts(this);
    switch (m_phase) {
    case MeetingMindMapImagePhase::empty:
        // No child is wanted, and leaving here keeps the null m_chrome away from the layout call
        // below.
        return;
    case MeetingMindMapImagePhase::loading: {
        auto *box = new QWidget(this);
        box->setObjectName(QStringLiteral("meeting-mind-map-loading"));
        auto *column = new QVBoxLayout(box);
        auto *spinner = new VexoSpinner(box);
        spinner->setColor(vexo(this).actionAccent);
        column->addWidget(spinner, 0, Qt::AlignCenter);
        m_chrome = box;
        break;
    }
    case MeetingMindMapImagePhase::failure: {
        auto *box = new QWidget(this);
        box->setObjectName(QStringLiteral("meeting-mind-map-failure"));
        auto *column = new QVBoxLayout(box);
        column->addStretch(1);
        column->addWidget(new VexoText(texts.mindMapGenerateFailed(), { VexoTextVariant::body, VexoTextTone::secondary }, box), 0,
            Qt::AlignHCenter);
        column->addSpacing(static_cast<int>(vexoSpace(this).stackRelated()));
        auto *retryButton = new VexoTextLink(texts.commonRetry(), [this] { retry(); }, {}, box);
        retryButton->setObjectName(QStringLiteral("meeting-mind-map-retry"));
        column->addWidget(retryButton, 0, Qt::AlignHCenter);
        column->addStretch(1);
        m_chrome = box;
        break;
    }
    case MeetingMindMapImagePhase::ready:
        m_chrome = new MindMapPreviewFrame(m_picture, this);
        break;
    }
    layout()->addWidget(m_chrome);
    m_chrome->show();
}

void MeetingMindMapImage::fitHeight()
{
    // A fixed height for the current width: the tab's column then gives the picture its room.
    const int wanted = heightForWidth(width());
    // setFixedHeight() can resize the widget and lead back here through resizeEvent(). The height
    // depends only on phase, picture and width, so at the same width the second pass finds it
    // right and stops.
    if (minimumHeight() != wanted || maximumHeight() != wanted)
        setFixedHeight(wanted);
}

void MeetingMindMapImage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitHeight();
}

int MeetingMindMapImage::heightForWidth(int width) const
{
    switch (m_phase) {
    case MeetingMindMapImagePhase::empty:
        return 0;
    case MeetingMindMapImagePhase::loading:
    case MeetingMindMapImagePhase::failure:
        return mindMapStateBoxHeight;
    case MeetingMindMapImagePhase::ready:
        break;
    }
    const QSizeF picture = m_result->size;
    const double available = width > 0 ? width : picture.width();
    // A 1200 x 600 picture gets 250 at width 500. At width 300 the 150 is raised to 180, and at
    // width 1000 the 500 is cut to 360, where the frame shows canvas beside the picture.
    return static_cast<int>(std::clamp(available * picture.height() / picture.width(), 180.0, 360.0));
}

QSize MeetingMindMapImage::sizeHint() const
{
    const int width = m_result ? static_cast<int>(m_result->size.width()) : 0;
    return { width, heightForWidth(this->width() > 0 ? this->width() : width) };
}

VexoDialogRoute *MeetingMindMapImage::openFullscreen()
{
    if (!m_result)
        return nullptr;
    // The page makes its own copy of the picture, so a later render here does not change one that
    // is already open.
    return openMeetingMindMapFullscreen(this, *m_result);
}

} // namespace vexo
