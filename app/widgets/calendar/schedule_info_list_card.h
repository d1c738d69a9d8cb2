#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vexo {

enum class ScheduleInfoListItemKind { file, meeting, multiSelect };

struct ScheduleInfoListItem
{
    QString title;
    ScheduleInfoListItemKind kind = ScheduleInfoListItemKind::file;
    bool ticked = false;
    QString icon;
    std::optional<QString> trailing;
    std::function<void()> onTap; // none: the row ignores the pointer
};

// Compact rows on one rounded card, a hairline between rows: resources, tasks, a checklist.
class ScheduleInfoListCard : public QWidget
{
    Q_OBJECT

public:
    explicit ScheduleInfoListCard(QList<ScheduleInfoListItem> items, QWidget *parent = nullptr);

    [[nodiscard]] int rowCount() const { return int(m_rows.size()); }
    [[nodiscard]] QWidget *row(int index) const { return m_rows.value(index); }

private:
    QList<QWidget *> m_rows;
};

} // namespace vexo
