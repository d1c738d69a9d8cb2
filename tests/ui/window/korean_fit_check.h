#pragma once

// Whether the texts of a window fit on screen, and where its renders go when asked for.

#include <QAbstractButton>
#include <QLabel>
#include <QStringList>
#include <QWidget>

namespace vexo::test {

// One-line labels and buttons on screen whose text needs more width than they were given.
inline QStringList koreanClippedTexts(const QWidget &window)
{
    QStringList clipped;
    for (const QLabel *label : window.findChildren<QLabel *>()) {
        if (!label->isVisible() || label->wordWrap() || label->text().isEmpty() || !label->pixmap().isNull())
            continue;
        if (label->fontMetrics().horizontalAdvance(label->text()) > label->contentsRect().width() + 1)
            clipped << label->text();
    }
    for (const QAbstractButton *button : window.findChildren<QAbstractButton *>()) {
        if (button->isVisible() && !button->text().isEmpty() && button->sizeHint().width() > button->width() + 1)
            clipped << button->text();
    }
    return clipped;
}

inline void saveKoreanShot(QWidget &window, const QString &name)
{
    const QByteArray dir = qgetenv("VEXO_KOREAN_SNAPSHOT");
    if (!dir.isEmpty())
        window.grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace vexo::test
