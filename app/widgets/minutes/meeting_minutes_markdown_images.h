#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTextObjectInterface>

class QTextDocument;
class QTextEdit;

namespace vexo {

// The pictures of a read-only minutes view, drawn inside its document: an https picture through
// the window's image loader, a bundled asset, or the "could not load" box. At most 300 px high,
// scaled to fit the text width and kept at the start edge. A remote picture takes no room until it
// has loaded; then the document lays the picture out at its size and the view grows. UI thread.
class MeetingMinutesMarkdownImages : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    static constexpr int kObjectType = QTextFormat::UserObject + 41;
    static constexpr int kUrlProperty = QTextFormat::UserProperty + 41;
    static constexpr double kMaxHeight = 300;

    // view owns this; its document gets the handler.
    explicit MeetingMinutesMarkdownImages(QTextEdit *view);

    // Puts a picture object into every image block of the rendered document and starts the loads
    // it needs.
    void placeInto(QTextDocument &document);

    [[nodiscard]] QSizeF intrinsicSize(QTextDocument *document, int position, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int position,
                    const QTextFormat &format) override;

signals:
    // A picture arrived or failed: the document's layout changed.
    void resized();

private:
    struct Picture
    {
        enum class State { loading, shown, failed };
        State state = State::loading;
        QImage image;
    };

    [[nodiscard]] Picture &pictureFor(const QString &url);
    void settle(const QString &url, const QImage &image);

    QPointer<QTextEdit> m_view;
    QHash<QString, Picture> m_pictures;
};

} // namespace vexo
