#pragma once

#include "models/meeting_service_records.h"

#include <QList>
#include <QWidget>

#include <functional>

namespace vexo {

class VexoButton;
class VexoText;
class VexoTextField;

// Under the live transcript while the transcript tab shows: who spoke the latest sentence? One
// button per candidate speaker, then a name field (held to the speaker-name limit while typing)
// and its apply button, enabled only for a name within the limit. Texts from the window's
// catalogue. UI thread only.
class MeetingSpeakerConfirmationBar : public QWidget
{
    Q_OBJECT

public:
    // The name field's width; a language whose placeholder needs more widens it, up to twice this.
    static constexpr int nameFieldWidth = 200;

    MeetingSpeakerConfirmationBar(QList<MeetingSpeakerCandidate> candidates,
                                  std::function<void(const MeetingSpeakerCandidate &)> onCandidateSelected,
                                  std::function<void(const QString &)> onManualName, QWidget *parent = nullptr);

    void setCandidates(QList<MeetingSpeakerCandidate> candidates);
    [[nodiscard]] const QList<MeetingSpeakerCandidate> &candidates() const { return m_candidates; }
    [[nodiscard]] const QList<VexoButton *> &candidateButtons() const { return m_candidateButtons; }
    [[nodiscard]] VexoTextField *nameField() const { return m_nameField; }
    [[nodiscard]] VexoButton *applyButton() const { return m_apply; }
    // The field's name, when it is within the limit: handed on, then the field is cleared.
    void applyManual();

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuildButtons();
    void onNameChanged(const QString &text);
    void refreshApply();
    // Places the row's items from the start edge, wrapping; answers the height used.
    int layoutRow(int width, bool apply) const;
    [[nodiscard]] int fieldWidthForPlaceholder() const;

    QList<MeetingSpeakerCandidate> m_candidates;
    std::function<void(const MeetingSpeakerCandidate &)> m_onCandidateSelected;
    std::function<void(const QString &)> m_onManualName;
    VexoText *m_title = nullptr;
    QList<VexoButton *> m_candidateButtons;
    VexoTextField *m_nameField = nullptr;
    int m_fieldWidth = nameFieldWidth;
    VexoButton *m_apply = nullptr;
    QString m_lastText;
};

} // namespace vexo
