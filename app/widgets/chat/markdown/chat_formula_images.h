#pragma once

#include <QCache>
#include <QColor>
#include <QImage>
#include <QObject>

#include <functional>
#include <optional>

class QWidget;

namespace vexo {

class ChatFormulaEngine;

// How a formula is drawn: the em size of the surrounding text, the screen's pixel ratio and the
// text colour (its alpha becomes the formula's opacity).
struct ChatFormulaLook
{
    double fontPx = 16;
    qreal devicePixelRatio = 1;
    QColor color = Qt::black;

    bool operator==(const ChatFormulaLook &) const = default;
};

// The typeset formulas of one window as images, per formula, look and kind (inline or display).
// It sits on the window's root widget, which owns it; the markdown views find it through their
// parents. Each formula's SVG comes from the window's ChatFormulaEngine once and is drawn again
// only for a new size, pixel ratio or colour. UI thread only.
class ChatFormulaImages : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kMaxKeptBytes = 32LL << 20;

    explicit ChatFormulaImages(QWidget *root);
    ~ChatFormulaImages() override;

    // The images at or above widget; none when no ancestor carries them.
    [[nodiscard]] static ChatFormulaImages *of(const QWidget *widget);

    [[nodiscard]] ChatFormulaEngine &engine() { return *m_engine; }

    // The image drawn before for this formula and look.
    [[nodiscard]] std::optional<QImage> find(const QString &tex, bool display, const ChatFormulaLook &look) const;
    // Typesets and draws the formula; done gets a null image when it cannot be typeset. done runs
    // later, on the UI thread, and only while receiver lives.
    void request(const QString &tex, bool display, const ChatFormulaLook &look, QObject *receiver,
                 std::function<void(const QImage &)> done);

    // SVG markup as MathJax writes it (1,000 units to the em, drawn in currentColor) as an image
    // for look; a null image when the markup cannot be drawn.
    [[nodiscard]] static QImage draw(const QString &svg, const ChatFormulaLook &look);

private:
    [[nodiscard]] static QString imageKey(const QString &tex, bool display, const ChatFormulaLook &look);

    ChatFormulaEngine *m_engine;
    QCache<QString, QImage> m_images;
};

} // namespace vexo
