/*
 * Shows the explanation of a selected piece of transcript: a chip with the quoted selection on
 * top, then a scrolling body with the result, a loading row and an error. The panel holds no
 * result of its own; refresh() reads the controller and decides which body rows are visible. Theme
 * and language changes go through restyle(), which ends in refresh() because the error's markup
 * contains colours and translated text. Close and retry are handed to the callbacks given at
 * construction.
 */
#include "widgets/record/meeting_word_interpret_panel.h"

#include "generated/l10n.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/window_texts.h"
#include "widgets/record/meeting_transcript_line_painter.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace vexo {

namespace {

constexpr int kWordDotsIntervalMs = 400;
constexpr int kWordDotSize = 4;

} // namespace

// Content is independent of the other two flags, so partial text can stand above the loading row
// while streaming, or above an error after a failure. A failed status overrides isLoading: failed
// with isLoading still true gives busy = false, so the dots and the error are not shown together.
MeetingWordInterpretResultMode MeetingWordInterpretResultMode::of(const QString &content, MeetingWordInterpretStatus status,
                                                                  bool isLoading)
{
    MeetingWordInterpretResultMode mode;
    mode.hasContent = !content.trimmed().isEmpty();
    mode.failed = status == MeetingWordInterpretStatus::failed;
    mode.busy = status == MeetingWordInterpretStatus::streaming || (isLoading && !mode.failed);
    return mode;
}

// Trims the text and puts curly quotes around it unless it already has a pair: word becomes
// “word”, while “word” comes back as it is. Blank input gives an empty string, not an empty pair
// of quotes.
QString meetingQuotedSelection(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return trimmed;
    const bool curly = trimmed.startsWith(QChar(0x201C)) && trimmed.endsWith(QChar(0x201D));
    // A lone straight quote both starts and ends the string, hence the length check. The curly
    // marks are two different characters, so one alone cannot pass their test.
    const bool ascii = trimmed.size() >= 2 && trimmed.startsWith(QLatin1Char('"')) && trimmed.endsWith(QLatin1Char('"'));
    if (curly || ascii)
        return trimmed;
    return QChar(0x201C) + trimmed + QChar(0x201D);
}

// A server message wins when it has more than whitespace, and is returned untrimmed; otherwise the
// text comes from the error kind in the window's language.
QString meetingWordInterpretErrorText(const S &s, const WordInterpretController &controller)
{
    if (controller.serverMessage() && !controller.serverMessage()->trimmed().isEmpty())
        return *controller.serverMessage();
    return WordInterpretController::errorMessage(s, controller.errorKind());
}

MeetingWordInterpretLoadingDots::MeetingWordInterpretLoadingDots(QWidget *parent) : QWidget(parent)
{
    m_timer.setInterval(kWordDotsIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // The highlighted dot runs 0, 1, 2 and back to 0, so a full round takes 1200 ms.
        m_index = (m_index + 1) % 3;
        update();
    });
}

QSize MeetingWordInterpretLoadingDots::sizeHint() const
{
    const int side = int(vexoIconSize(this).prominent());
    return {side, side};
}

void MeetingWordInterpretLoadingDots::showEvent(QShowEvent *)
{
    // The timer is tied to visibility: refresh() hiding the loading row also stops the ticking,
    // and showing it resumes from the last dot.
    m_timer.start();
}

void MeetingWordInterpretLoadingDots::hideEvent(QHideEvent *)
{
    m_timer.stop();
}

void MeetingWordInterpretLoadingDots::paintEvent(QPaintEvent *)
{
    const VexoColors &c = vexo(this);
    const double gap = vexoSpace(this).inlineTight();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The row is centred from its full width: with a gap of 4 that is 3 * 4 + 2 * 4 = 20 px, and
    // each dot starts 8 px after the previous one.
    const double total = 3 * kWordDotSize + 2 * gap;
    const QPointF start((width() - total) / 2, (height() - kWordDotSize) / 2.0);
    for (int i = 0; i < 3; ++i) {
        p.setBrush(i == m_index ? c.textPrimary.toQColor() : c.textSecondary.toQColor());
        p.drawEllipse(QRectF(start + QPointF(i * (kWordDotSize + gap), 0), QSizeF(kWordDotSize, kWordDotSize)));
    }
}

MeetingSelectedTextChip::MeetingSelectedTextChip(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    bindWindowTexts(this, [this](const S &s) {
        m_caption = s.meetingSelectedContent();
        updateGeometry();
        update();
    });
}

void MeetingSelectedTextChip::setSelection(const QString &text)
{
    const QString quoted = meetingQuotedSelection(text);
    // Compares the quoted forms, so a refresh with an unchanged selection causes neither a new
    // layout pass nor a repaint.
    if (quoted == m_quoted)
        return;
    m_quoted = quoted;
    updateGeometry();
    update();
}

QFont MeetingSelectedTextChip::textFont() const
{
    return vexoType(this).bodyDefault().toFont();
}

QFont MeetingSelectedTextChip::captionFont() const
{
    return vexoType(this).controlLabel().toFont();
}

// Wraps the quoted text into at most kMaxLines strings. Both the height calculation and the
// painting call it, so they agree on the number of lines for a given width.
QStringList MeetingSelectedTextChip::linesFor(int width) const
{
    // The floor of 20 px keeps a usable line width when the chip is narrower than its own insets,
    // as before its first layout.
    const double inner = std::max(20.0, width - 2 * vexoSpace(this).insetCard());
    QStringList lines;
    QTextLayout layout(m_quoted, textFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int consumed = 0;
    while (lines.size() < kMaxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(inner);
        lines.append(m_quoted.mid(line.textStart(), line.textLength()));
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    // Text left over after the last permitted line is joined to that line and cut with an
    // ellipsis. If the lines end at character 30 of 50, characters 30 to 49 are appended before
    // eliding, which makes the line too wide and so brings out the dots.
    if (consumed < m_quoted.size() && !lines.isEmpty())
        lines.last() = QFontMetricsF(textFont()).elidedText(lines.last() + m_quoted.mid(consumed), Qt::ElideRight, inner);
    return lines;
}

int MeetingSelectedTextChip::heightForWidth(int width) const
{
    const VexoSpaceMetrics space = vexoSpace(this);
    const double textLine = std::ceil(vexoType(this).bodyDefault().lineHeightPx().value_or(22));
    const double captionLine = std::ceil(vexoType(this).controlLabel().lineHeightPx().value_or(19));
    // Must add up the same parts as paintEvent, with the same rounding up. With an inset of 12, a
    // caption of 19, a gap of 8 and two lines of 22 it gives 24 + 19 + 8 + 44 = 95. An empty
    // selection still reserves one line.
    return int(2 * space.insetCard() + captionLine + space.stackRelated() + std::max<qsizetype>(1, linesFor(width).size()) * textLine);
}

QSize MeetingSelectedTextChip::sizeHint() const
{
    // The height is worked out for the current width, but never for less than 240 px, so a chip
    // not yet laid out does not ask for the height of a very narrow column.
    return {240, heightForWidth(std::max(240, width()))};
}

void MeetingSelectedTextChip::paintEvent(QPaintEvent *)
{
    const VexoColors &c = vexo(this);
    const VexoSpaceMetrics space = vexoSpace(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(meetingSoftAccentOnSurface(this));
    const double radius = vexoShape(this).detail();
    p.drawRoundedRect(QRectF(rect()), radius, radius);
    const double captionLine = std::ceil(vexoType(this).controlLabel().lineHeightPx().value_or(19));
    const double textLine = std::ceil(vexoType(this).bodyDefault().lineHeightPx().value_or(22));
    const double x = space.insetCard();
    double y = space.insetCard();
    p.setFont(captionFont());
    p.setPen(c.textSecondary.toQColor());
    p.drawText(QRectF(x, y, width() - 2 * x, captionLine), Qt::AlignLeft | Qt::AlignVCenter, m_caption);
    // From here y is the top of the next text line; the caption and the gap take exactly what
    // heightForWidth counted for them.
    y += captionLine + space.stackRelated();
    p.setFont(textFont());
    p.setPen(c.textPrimary.toQColor());
    for (const QString &line : linesFor(width())) {
        p.drawText(QRectF(x, y, width() - 2 * x, textLine), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += textLine;
    }
}

// Builds the fixed widget tree once; later updates only change texts, styles and visibility. The
// content, loading and error widgets start without a parent and are moved into the scrolled body
// below. The loading label takes m_loading as its parent, so m_loading has to be initialised
// first.
MeetingWordInterpretPanel::MeetingWordInterpretPanel(WordInterpretController *controller, MeetingWordInterpretPanelVariant variant,
                                                     std::function<void()> onClose, std::function<void()> onRetry, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_variant(variant), m_onClose(std::move(onClose)), m_onRetry(std::move(onRetry)),
      m_title(new QLabel(this)), m_chip(new MeetingSelectedTextChip(this)), m_scroll(new QScrollArea(this)),
      m_content(new QLabel), m_loading(new QWidget), m_loadingLabel(new QLabel(m_loading)), m_error(new QLabel)
{
    setObjectName(variant == MeetingWordInterpretPanelVariant::floating ? QStringLiteral("meetingWordPanelFloating")
                                                                        : QStringLiteral("meetingWordPanelDocked"));
    const S s = windowTexts(this);
    auto *layout = new QVBoxLayout(this); // owned by the panel
    layout->setSpacing(0);
    auto *header = new QHBoxLayout; // owned by layout
    header->setSpacing(int(vexoSpace(this).stackRelated()));
    m_docIcon = new VexoIcon(VexoIcons::assetPath(QStringLiteral("doc")), this);
    m_docIcon->setSize(vexoIconSize(this).control());
    header->addWidget(m_docIcon);
    header->addWidget(m_title, 1);
    auto *close = new VexoIconButton(VexoIcons::assetPath(QStringLiteral("close")), s.commonCloseDialog(),
                                     [this] {
                                         if (m_onClose)
                                             m_onClose();
                                     },
                                     {false, false, VexoControlSize::xs, std::nullopt}, this);
    close->setObjectName(QStringLiteral("meeting-record-word-panel-close"));
    m_close = close;
    header->addWidget(close);
    layout->addLayout(header);
    layout->addSpacing(int(vexoSpace(this).sectionSpacious()));
    layout->addWidget(m_chip);
    layout->addSpacing(int(vexoSpace(this).pageGutter()));

    auto *body = new QWidget; // owned by the scroll area
    auto *bodyLayout = new QVBoxLayout(body); // owned by body
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(int(vexoSpace(this).pageGutter()));
    m_content->setParent(body);
    m_content->setWordWrap(true);
    // Plain text makes any markup in the explanation appear literally instead of being
    // interpreted.
    m_content->setTextFormat(Qt::PlainText);
    m_content->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_content->setObjectName(QStringLiteral("meetingWordPanelContent"));
    bodyLayout->addWidget(m_content);
    auto *loadingLayout = new QHBoxLayout(m_loading); // owned by the loading row
    loadingLayout->setContentsMargins(0, 0, 0, 0);
    loadingLayout->setSpacing(int(vexoSpace(this).stackRelated()));
    loadingLayout->addWidget(new MeetingWordInterpretLoadingDots(m_loading));
    loadingLayout->addWidget(m_loadingLabel, 1);
    m_loading->setParent(body);
    bodyLayout->addWidget(m_loading);
    m_error->setParent(body);
    m_error->setWordWrap(true);
    // Rich text is needed for the retry link inside the message, so everything put into this label
    // has to be escaped first, as refresh() does.
    m_error->setTextFormat(Qt::RichText);
    m_error->setObjectName(QStringLiteral("meetingWordPanelError"));
    connect(m_error, &QLabel::linkActivated, this, [this] { triggerRetry(); });
    bodyLayout->addWidget(m_error);
    // The stretch takes up the spare height, so short results stay at the top of the body.
    bodyLayout->addStretch(1);
    m_scroll->setWidget(body);
    // The body follows the viewport's width, which is what makes the labels wrap; with no
    // horizontal scroll bar, wider content would be cut off.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget, which switches the body's background fill on. With both fills
    // off, the card painted by paintEvent shows through the scroll area.
    body->setAutoFillBackground(false);
    layout->addWidget(m_scroll, 1);
    restyle();
    VexoThemeScope::follow(this, [this] { restyle(); });
    followWindowTexts(this, [this] { restyle(); });
}

void MeetingWordInterpretPanel::restyle()
{
    const VexoColors &c = vexo(this);
    const VexoSpaceMetrics space = vexoSpace(this);
    const S s = windowTexts(this);
    // Only the floating card needs side insets, since it paints its own border; docked, the panel
    // uses the full width and keeps just a bottom margin.
    if (m_variant == MeetingWordInterpretPanelVariant::floating)
        layout()->setContentsMargins(int(space.insetControl()), int(space.insetCard()), int(space.insetControl()), int(space.insetCard()));
    else
        layout()->setContentsMargins(0, 0, 0, int(space.insetControl()));
    QFont title = vexoText(this).titleMedium.toFont();
    m_title->setFont(title);
    m_title->setText(s.meetingWordInterpret());
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(c.textPrimary.toQColor().name()));
    m_docIcon->setColor(c.textPrimary); // here, not at construction: the panel is built before it joins its window
    QFont content = vexoType(this).bodyDefault().toFont();
    // Fixes the size at 14 px whatever the type style says; the other fonts keep their style's
    // size.
    content.setPixelSize(14);
    m_content->setFont(content);
    m_content->setStyleSheet(QStringLiteral("color: %1;").arg(c.textPrimary.toQColor().name()));
    m_loadingLabel->setFont(vexoType(this).bodyDefault().toFont());
    m_loadingLabel->setStyleSheet(QStringLiteral("color: %1;").arg(c.textSecondary.toQColor().name()));
    m_loadingLabel->setText(s.meetingInterpreting());
    m_error->setFont(vexoType(this).bodyDefault().toFont());
    refresh();
}

// Brings every row in line with the controller's present state and can be called repeatedly.
// Without a controller the chip is emptied and all three body rows are hidden.
void MeetingWordInterpretPanel::refresh()
{
    if (!m_controller) {
        m_chip->setSelection({});
        m_content->hide();
        m_loading->hide();
        m_error->hide();
        return;
    }
    const WordInterpretController &controller = *m_controller;
    const S s = windowTexts(this);
    const VexoColors &c = vexo(this);
    m_chip->setSelection(controller.selectedText());
    const auto mode = MeetingWordInterpretResultMode::of(controller.content(), controller.status(), controller.isLoading());
    m_content->setVisible(mode.hasContent);
    // Unchanged text is not set again, so a refresh caused by a theme or language change leaves
    // the reader's selection in the label alone.
    if (mode.hasContent && m_content->text() != controller.content())
        m_content->setText(controller.content());
    m_loading->setVisible(mode.busy);
    const bool showError = mode.failed;
    m_error->setVisible(showError);
    m_retryOffered = showError && controller.canRetry();
    if (showError) {
        QString message = meetingWordInterpretErrorText(s, controller);
        // Escaping turns a message such as a < b into a &lt; b, so it is displayed as written.
        // Both values go in with one arg call, so a %1 inside the message is not taken for a
        // placeholder.
        QString html = QStringLiteral("<span style=\"color:%1\">%2</span>")
                           .arg(c.textSecondary.toQColor().name(), message.toHtmlEscaped());
        if (m_retryOffered) {
            // The link is set off by one space, unless the message already ends with one.
            if (!message.endsWith(QLatin1Char(' ')))
                html += QLatin1Char(' ');
            html += QStringLiteral("<a href=\"retry\" style=\"color:%1; text-decoration:none\">%2</a>")
                        .arg(c.statusWarningText.toQColor().name(), s.meetingRetry().toHtmlEscaped());
        }
        m_error->setText(html);
        // Keeps the message without markup or retry link, which shownError() returns.
        m_error->setProperty("plainMessage", message);
    }
    update();
}

QString MeetingWordInterpretPanel::chipText() const
{
    return m_controller ? meetingQuotedSelection(m_controller->selectedText()) : QString();
}

bool MeetingWordInterpretPanel::showsLoading() const
{
    // isHidden() reflects what refresh() set on the row itself, while isVisible() would also be
    // false whenever the panel or one of its ancestors is not shown. The content and error queries
    // below rely on the same distinction.
    return !m_loading->isHidden();
}

bool MeetingWordInterpretPanel::showsContent() const
{
    return !m_content->isHidden();
}

QString MeetingWordInterpretPanel::shownContent() const
{
    return showsContent() ? m_content->text() : QString();
}

bool MeetingWordInterpretPanel::showsError() const
{
    return !m_error->isHidden();
}

QString MeetingWordInterpretPanel::shownError() const
{
    return showsError() ? m_error->property("plainMessage").toString() : QString();
}

bool MeetingWordInterpretPanel::offersRetry() const
{
    return m_retryOffered;
}

void MeetingWordInterpretPanel::triggerRetry()
{
    // Reached from the link and open to direct calls, so it checks again that retry is on offer;
    // without a callback it does nothing.
    if (m_retryOffered && m_onRetry)
        m_onRetry();
}

void MeetingWordInterpretPanel::paintEvent(QPaintEvent *)
{
    if (m_variant != MeetingWordInterpretPanelVariant::floating)
        return;
    // The floating card: the surface with the container corner radius; the host draws the shadow.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(vexo(this).borderSubtle.toQColor(), 1));
    p.setBrush(vexo(this).backgroundSurface.toQColor());
    const double radius = vexoShape(this).containerCard();
    // The half-pixel inset centres the 1 px border on whole pixels, which keeps its straight edges
    // sharp and inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

} // namespace vexo
