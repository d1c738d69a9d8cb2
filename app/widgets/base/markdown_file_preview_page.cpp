/*
 * Reads a Markdown file off the UI thread and shows it over the whole window, with a spinner until
 * the text or a failure note takes its place. showMarkdownFilePreviewPage drives the flow: it puts
 * the page into a dialog route, awaits the read, hands the result to showText and then waits for
 * the route to close. The page leaves its reading state once, and the state at the press of the
 * close button decides what the route reports. The route's callback and the coroutine share one
 * outcome record, so a close that comes before the read ends is not lost.
 */
#include "widgets/base/markdown_file_preview_page.h"

#include "common/guarded_call.h"
#include "common/next_signal.h"
#include "common/one_shot_signal.h"
#include "generated/l10n.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_document_dialog.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_markdown_view.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/desktop_url_launcher.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QStringDecoder>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <memory>

namespace vexo {

std::optional<QString> readUtf8TextFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(file.readAll());
    // readAll cannot report a failure itself, so the file is asked afterwards; a read broken off
    // midway must not pass for the whole text. An empty file passes both checks and gives an empty
    // string, not none.
    if (decoder.hasError() || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return text;
}

MarkdownFilePreviewPage::MarkdownFilePreviewPage(const QString &displayName, std::function<void(bool read)> onClose,
                                                 QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("markdown-file-preview"));
    setAccessibleName(displayName);
    const auto space = vexoSpace(parent ? parent : this);

    m_frame = new QWidget(this);
    auto *column = new QVBoxLayout(m_frame); // owned by the frame
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout(); // owned by column
    header->setContentsMargins(rounded(space.pageGutter()), rounded(space.insetCard()), rounded(space.pageGutter()),
                               rounded(space.insetCard()));
    header->setSpacing(rounded(space.insetControl()));
    VexoIconButton::Options closeLook;
    closeLook.size = VexoControlSize::xs;
    m_close = new VexoIconButton(VexoIcons::assetPath(QStringLiteral("close")), QString(),
                                 [this, onClose = std::move(onClose)] {
                                     // The state is read at the press, not when the button is
                                     // made: closing while the spinner still turns reports false.
                                     if (onClose)
                                         runGuarded("[FilePreview]", "close", [&] { onClose(m_state == State::shown); });
                                 },
                                 closeLook, m_frame);
    m_close->setObjectName(QStringLiteral("markdown-file-preview-close"));
    header->addWidget(m_close, 0, Qt::AlignVCenter);
    VexoText::Options titleLook{VexoTextVariant::titleSmall, VexoTextTone::primary, VexoTextWeight::semibold};
    titleLook.maxLines = 1;
    titleLook.ellipsis = true;
    m_title = new VexoText(displayName, titleLook, m_frame);
    m_title->setObjectName(QStringLiteral("markdown-file-preview-title"));
    header->addWidget(m_title, 1);
    column->addLayout(header);
    column->addWidget(new VexoDivider(Qt::Horizontal, std::nullopt, m_frame));

    auto *body = new QWidget(m_frame);
    m_body = new QStackedLayout(body);
    auto *reading = new QWidget(body);
    auto *readingColumn = new QVBoxLayout(reading); // owned by reading
    readingColumn->addWidget(new VexoSpinner(reading), 0, Qt::AlignCenter);
    // A stacked layout shows the first widget added to it, so the spinner must go in before the
    // failure note.
    m_body->addWidget(reading);
    m_failure = new VexoText(QString(), {.variant = VexoTextVariant::body, .tone = VexoTextTone::secondary,
                                         .textAlign = Qt::AlignCenter},
                             body);
    m_failure->setObjectName(QStringLiteral("markdown-file-preview-failed"));
    m_failure->setAlignment(Qt::AlignCenter);
    m_body->addWidget(m_failure);
    column->addWidget(body, 1);

    // The close label and the failure note are created empty and get their words here, so both
    // widgets must exist before this call.
    bindWindowTexts(this, [this](const S &s) {
        m_close->setSemanticLabel(s.commonClose());
        m_failure->setText(s.filePreviewReadFailed());
    });
}

void MarkdownFilePreviewPage::showText(const std::optional<QString> &text)
{
    // Only the first outcome counts; a second call would otherwise stack another document view.
    if (m_state != State::reading)
        return;
    if (!text) {
        m_state = State::readFailed;
        m_body->setCurrentWidget(m_failure);
        return;
    }
    m_state = State::shown;
    const ExternalUrlLauncher launcher = desktopUrlLauncher();
    m_view = new VexoMarkdownView(*text, [launcher](const QString &href) {
        // A file's links leave the app only as web addresses.
        runGuarded("[FilePreview]", "link", [&] { handleProtocolMarkdownLinkTap(launcher, href); });
    }, m_body->parentWidget());
    m_view->setObjectName(QStringLiteral("markdown-file-preview-document"));
    // The margin belongs to the document rather than to a layout around the view, so it scrolls
    // with the text.
    m_view->document()->setDocumentMargin(vexoSpace(this).sectionDefault());
    m_body->addWidget(m_view);
    m_body->setCurrentWidget(m_view);
}

QSize MarkdownFilePreviewPage::sizeHint() const
{
    return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
}

void MarkdownFilePreviewPage::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), vexo(this).backgroundCanvas.toQColor());
}

void MarkdownFilePreviewPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout of the page manages the frame, so it follows the page's size only through this
    // call.
    m_frame->setGeometry(rect());
}

// path and displayName are taken by value because the coroutine outlives the caller's arguments;
// context is used only before the first suspension.
QCoro::Task<bool> showMarkdownFilePreviewPage(QWidget *context, QString path, QString displayName)
{
    QWidget *window = context ? VexoOverlayRoot::of(context) : nullptr;
    if (!window)
        co_return false;
    struct Outcome
    {
        OneShotSignal closed;
        bool read = false;
    };
    auto outcome = std::make_shared<Outcome>();
    auto *route = new VexoDialogRoute(window, true, [outcome](std::optional<QVariant> result) {
        // A route closed without a result counts as not read. The flag is set before the signal
        // fires, since firing may resume the waiting coroutine.
        outcome->read = result && result->toBool();
        outcome->closed.fire();
    }); // owned by window
    const auto closeWith = [weak = QPointer<VexoDialogRoute>(route)](bool read) {
        if (weak)
            weak->close(QVariant(read));
    };
    QPointer<MarkdownFilePreviewPage> page = new MarkdownFilePreviewPage(displayName, closeWith, route);
    route->setContent(page, QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));

    // Held in a local: g++ 12 mishandles a temporary future that lives across the suspension.
    QFuture<std::optional<QString>> reading = QtConcurrent::run([path] { return readUtf8TextFile(path); });
    const std::optional<QString> text = co_await reading;
    // The route can close during the read and take the page with it; the guarded pointer is then
    // null and the text is dropped.
    if (page)
        page->showText(text);
    // If the route closed during the read, the signal has already fired and waiting for it would
    // never end.
    if (!outcome->closed.done())
        co_await nextSignal(&outcome->closed, &OneShotSignal::fired);
    co_return outcome->read;
}

} // namespace vexo
