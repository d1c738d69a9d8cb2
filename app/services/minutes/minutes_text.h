#pragma once

#include <QFlags>
#include <QList>
#include <QString>

namespace vexo {

enum class MinutesTextFormat {
    bold = 0x1,
    italic = 0x2,
    strikethrough = 0x4,
    underline = 0x8,
    code = 0x10,
    formula = 0x20,
    // Markdown the editor keeps as written (pictures, titled links, HTML, footnote references,
    // hard line breaks): shown as its source and written back unchanged.
    raw = 0x40,
};
Q_DECLARE_FLAGS(MinutesTextFormats, MinutesTextFormat)
Q_DECLARE_OPERATORS_FOR_FLAGS(MinutesTextFormats)

// A stretch of text with one set of inline formats; a non-empty href makes it a link.
struct MinutesTextRun
{
    QString text;
    MinutesTextFormats formats;
    QString href;

    [[nodiscard]] bool sameStyle(const MinutesTextRun &other) const
    {
        return formats == other.formats && href == other.href;
    }
    bool operator==(const MinutesTextRun &) const = default;
};

// The inline-formatted text of one block. Runs are kept merged: no empty run, and no two
// neighbours with the same style, so equal texts compare equal.
class MinutesText
{
public:
    MinutesText() = default;
    explicit MinutesText(const QString &plain);

    void append(const MinutesTextRun &run);
    void append(const MinutesText &other);

    [[nodiscard]] const QList<MinutesTextRun> &runs() const { return m_runs; }
    [[nodiscard]] QString plainText() const;
    [[nodiscard]] qsizetype length() const;
    [[nodiscard]] bool isEmpty() const { return m_runs.isEmpty(); }
    // Characters [from, to) with their formats; offsets are clamped to the text.
    [[nodiscard]] MinutesText slice(qsizetype from, qsizetype to) const;

    bool operator==(const MinutesText &) const = default;

private:
    QList<MinutesTextRun> m_runs;
};

} // namespace vexo
