#pragma once

#include <QLayout>
#include <QList>

namespace kit::ui {

// Lays its items out left to right and starts a new line when the next one would not fit; each line at
// the start of the area, or centred in it. An item wider than the area gets a line of its own, as wide
// as the area.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, int horizontalSpacing = 8, int verticalSpacing = 8);
    ~FlowLayout() override;

    void setHorizontalSpacing(int spacing);
    int horizontalSpacing() const { return m_horizontalSpacing; }
    void setVerticalSpacing(int spacing);
    int verticalSpacing() const { return m_verticalSpacing; }
    void setCentered(bool centered);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // An item's width never sets the row's least width beyond its widget's own least width, whatever the
    // widget's size policy says: a row narrower than an item cuts the item to the row.
    static QSize leastSize(const QLayoutItem* item);
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
    int m_horizontalSpacing;
    int m_verticalSpacing;
    bool m_centered = false;
};

} // namespace kit::ui
