#pragma once

#include <QWidget>

class QVBoxLayout;

namespace vexo {

// One Markdown text as a vertical stack of formatted blocks: the body of an assistant reply
// (soft line breaks off) and each text block of the read-only minutes (soft line breaks on).
// Holds no state beyond its two inputs; every change rebuilds the blocks.
class ChatMarkdown : public QWidget
{
    Q_OBJECT

public:
    explicit ChatMarkdown(QWidget *parent = nullptr);
    ChatMarkdown(const QString &data, bool softLineBreaks, QWidget *parent = nullptr);

    void setData(const QString &data);
    void setSoftLineBreaks(bool on);
    [[nodiscard]] const QString &data() const { return m_data; }
    [[nodiscard]] bool softLineBreaks() const { return m_softLineBreaks; }

private:
    void rebuild();

    QString m_data;
    bool m_softLineBreaks = false;
    QVBoxLayout *m_layout = nullptr;
};

} // namespace vexo
