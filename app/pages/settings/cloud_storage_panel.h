#pragma once

#include "services/private_cloud/cloud_file_list.h"

#include <QPointer>
#include <QWidget>

namespace vexo {

class AppContext;
class VexoChip;
class VexoText;

// The user's private cloud space: the usage card (amounts, percent, category bar and legend),
// the type filter and the stored file groups. A filter choice reloads the list.
class CloudStoragePanel : public QWidget
{
    Q_OBJECT

public:
    explicit CloudStoragePanel(AppContext &context, QWidget *parent = nullptr);

    [[nodiscard]] CloudTypeFilter filter() const { return m_filter; }
    [[nodiscard]] VexoText *percentText() const { return m_percent; }
    [[nodiscard]] QList<QWidget *> fileRows() const { return m_rows; }
    [[nodiscard]] VexoChip *filterChip(CloudTypeFilter filter) const;
    void chooseFilter(CloudTypeFilter filter);

private:
    void render();
    void replaceBody(QWidget *body);
    QWidget *buildUsageCard(QWidget *parent);
    QWidget *buildFiles(QWidget *parent);

    AppContext &m_context;
    CloudTypeFilter m_filter = CloudTypeFilter::all;
    CloudFileSort m_sort = CloudFileSort::dateDesc;
    QPointer<QWidget> m_body;
    VexoText *m_percent = nullptr;
    QList<VexoChip *> m_chips;
    QList<QWidget *> m_rows;
};

} // namespace vexo
