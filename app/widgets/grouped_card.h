#pragma once

#include <QList>
#include <QWidget>

namespace vorlin {

// A card (surface, 1-pixel line border, corner radius 10) holding widgets stacked in order, with a
// divider indented 16 from the left between each two neighbours. The rounded corners clip the content.
class GroupedCard : public QWidget {
    Q_OBJECT

public:
    explicit GroupedCard(const QList<QWidget*>& items = {}, QWidget* parent = nullptr);

    // Replaces the items; the former ones are deleted.
    void setItems(const QList<QWidget*>& items);
    void addItem(QWidget* item);
    QList<QWidget*> items() const { return m_items; }
    int dividerCount() const;

    static constexpr int radius = 10;
    static constexpr int dividerIndent = 16;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Frame;
    class Divider;

    QList<QWidget*> m_items;
    QList<QWidget*> m_dividers;
    Frame* m_frame;
};

} // namespace vorlin
