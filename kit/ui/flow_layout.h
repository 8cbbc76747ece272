#pragma once

#include <QLayout>
#include <QList>

namespace kit::ui {

// Lays its items out left to right and starts a new line when the next one would not fit; each line at
// the start of the area, or centred in it.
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
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
    int m_horizontalSpacing;
    int m_verticalSpacing;
    bool m_centered = false;
};

} // namespace kit::ui
