#pragma once

#include "services/speech/translation_records.h"

#include <QWidget>

class QToolButton;

namespace vexo {

// One side of the face-to-face transcript: a header with the panel's language, then every
// utterance in that language with a "Me" or "You" badge from its reader's point of view, newest at
// the bottom. The upper panel is drawn turned by half a turn for the person across the desk.
// Painted, so a long conversation costs only the rows on screen.
class FaceToFacePanel : public QWidget
{
    Q_OBJECT

public:
    FaceToFacePanel(bool mine, QWidget *parent = nullptr);

    void setLanguage(const TranslationLanguage &language);
    void setRows(const QList<AsrTextData> *rows);
    void rowsChanged();
    void scrollToBottom();
    [[nodiscard]] bool atBottom() const { return m_offset <= 10; }
    [[nodiscard]] bool jumpVisible() const;
    // The badge and text a row shows in this panel.
    [[nodiscard]] static QPair<QString, QString> rowContent(const AsrTextData &row, const TranslationLanguage &language, const S &s);

signals:
    void jumpRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] int contentHeight(int width) const;
    void updateJump();

    bool m_mine;
    TranslationLanguage m_language = TranslationLanguage::chinese;
    const QList<AsrTextData> *m_rows = nullptr;
    int m_offset = 0; // pixels scrolled up from the bottom
    QToolButton *m_jump = nullptr;
};

} // namespace vexo
