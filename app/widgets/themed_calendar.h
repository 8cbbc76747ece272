#pragma once

#include <QCalendarWidget>
#include <QDate>

namespace vorlin {

// A month calendar whose days are painted in the theme's colours: the chosen day on an accent disc,
// today marked, days of the neighbouring months faint and days outside the range disabled.
class ThemedCalendar : public QCalendarWidget {
public:
    // How today is marked: an accent ring, or an accent tint behind bold accent text.
    enum class TodayLook { ring, tint };

    explicit ThemedCalendar(QWidget* parent = nullptr, TodayLook today = TodayLook::ring);

    // Keeps `pixels` at the bottom of each day free of the day's disc, for paintMarks.
    void setMarkRoom(int pixels) { m_markRoom = pixels; }

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void paintCell(QPainter* painter, const QRect& rect, QDate date) const override;

    // Whether `date` is drawn as chosen; by default the calendar's selected date.
    virtual bool isChosen(QDate date) const;
    // Paints what a day carries besides its number; nothing by default.
    virtual void paintMarks(QPainter* painter, const QRect& rect, QDate date) const;

private:
    bool daysHaveFocus() const;
    // The week-day and header texts in the palette's colours.
    void applyTextColours();

    TodayLook m_today;
    int m_markRoom = 0;
};

} // namespace vorlin
