#pragma once

#include "models/meeting_detail.h"

#include <QWidget>

namespace vexo {

// The knowledge drawn from a meeting: its facts, decisions and key viewpoints, each group a card,
// then the plain items, then the feedback prompt; a centred empty state when there is none.
// Stateless: the page builds it again for a change.
class MeetingDetailKnowledgeTab : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        MeetingKnowledge knowledge;
        QWidget *feedback = nullptr; // taken over; not shown on the empty state
    };

    explicit MeetingDetailKnowledgeTab(Inputs inputs, QWidget *parent = nullptr);
};

} // namespace vexo
