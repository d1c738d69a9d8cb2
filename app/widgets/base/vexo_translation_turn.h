#pragma once

#include "theme/design_style/vexo_css_color.h"

#include <QWidget>

namespace vexo {

class VexoAvatar;
class VexoText;

// One source-and-translation turn of a bilingual transcript: two equal columns over a line. The
// left column heads the source with the speaker's avatar initial and name, the right one the
// translation with its label; the translation is drawn in the given colour.
class VexoTranslationTurn : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeaderHeight = 34;

    VexoTranslationTurn(const QString &speakerName, const QString &sourceText, const QString &translationText,
                        const QString &translationLabel, VexoColor translationColor, QWidget *parent = nullptr);

    [[nodiscard]] VexoAvatar *avatar() const { return m_avatar; }
    [[nodiscard]] VexoText *speakerText() const { return m_speaker; }
    [[nodiscard]] VexoText *sourceText() const { return m_source; }
    [[nodiscard]] VexoText *translationLabelText() const { return m_label; }
    [[nodiscard]] VexoText *translationText() const { return m_translation; }
    [[nodiscard]] QWidget *sourceHeader() const { return m_sourceHeader; }
    [[nodiscard]] QWidget *translationHeader() const { return m_translationHeader; }

    // Shows another translation in place (a streamed row arriving): the turn is not rebuilt.
    void setTranslation(const QString &text, VexoColor color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VexoAvatar *m_avatar;
    VexoText *m_speaker;
    VexoText *m_source;
    VexoText *m_label;
    VexoText *m_translation;
    QWidget *m_sourceHeader;
    QWidget *m_translationHeader;
};

} // namespace vexo
