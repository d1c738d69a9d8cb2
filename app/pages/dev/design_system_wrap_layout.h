#pragma once

#include <QLayout>
#include <QList>

namespace vexo {

// Lays its items out left to right (right to left in a mirrored window) and wraps them onto new
// lines when the width runs out, with fixed gaps between items and between lines.
class DsWrapLayout : public QLayout
{
public:
    DsWrapLayout(int horizontalGap, int verticalGap, QWidget *parent = nullptr);
    ~DsWrapLayout() override;

    void addItem(QLayoutItem *item) override;
    [[nodiscard]] int count() const override { return int(m_items.size()); }
    [[nodiscard]] QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    [[nodiscard]] Qt::Orientations expandingDirections() const override { return {}; }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize minimumSize() const override;
    [[nodiscard]] QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    int m_hGap;
    int m_vGap;
};

} // namespace vexo
