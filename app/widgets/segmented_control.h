#pragma once

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

namespace vorlin {

// A row of joined segments, each an icon and a label, exactly one of them selected. The selected segment
// is filled with the accent tint and shows no check mark. Choosing another segment selects it and emits
// selectionChanged.
class SegmentedControl : public QWidget {
    Q_OBJECT

public:
    struct Segment {
        QString label;
        QString icon; // an embedded icon's name (core/icons.h)
    };

    explicit SegmentedControl(const QList<Segment>& segments, int selected = 0, QWidget* parent = nullptr);

    int count() const { return static_cast<int>(m_buttons.size()); }
    int selectedIndex() const { return m_selected; }
    // Selects without emitting selectionChanged.
    void setSelectedIndex(int index);
    QString selectedLabel() const;
    // The segment's button (its text is the label), for tests and focus.
    QAbstractButton* segment(int index) const { return m_buttons.value(index); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int height = 40;

Q_SIGNALS:
    void selectionChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Button;

    int segmentWidth() const;
    void layoutButtons();
    void keyGroup();

    QList<Segment> m_segments;
    QList<QAbstractButton*> m_buttons;
    int m_selected;
};

} // namespace vorlin
