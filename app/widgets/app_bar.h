#pragma once

#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLineEdit;

namespace kit::state {
class ConsumerWidget;
template <class T> class StateProvider;
} // namespace kit::state

namespace vorlin {

class IconButton;
class StyledText;

// A page's bar, 56 high: a back arrow, then the title (or, while searching, a search field in its
// place), then the actions at the end. The back arrow is either given (always shown) or automatic:
// shown while the router can pop, and popping it.
class AppBar : public QWidget {
    Q_OBJECT

public:
    explicit AppBar(const QString& title = {}, QWidget* parent = nullptr);

    static constexpr int height = 56;

    QString title() const;
    void setTitle(const QString& title);
    StyledText* titleText() const { return m_title; }
    // Shown in place of the title text (a logo with a name, say); the bar takes it over.
    void setTitleWidget(QWidget* widget);

    // A back arrow that always shows and runs `onBack`.
    void setOnBack(std::function<void()> onBack);
    // A back arrow shown while the router of this bar can pop; it pops.
    void setAutoBack(bool automatic);
    // Null until a back arrow is asked for.
    IconButton* backButton() const { return m_back; }

    // A one-pixel line in `line` along the bottom edge (off by default).
    void setBottomLine(bool line);

    // Adds a button or other widget after the earlier ones, at the bar's end.
    void addAction(QWidget* action);

    // Gives the bar a search: a toggle button (search icon, or close while searching) before the
    // actions, and a field with `hint` that takes the title's place while searching.
    void enableSearch(const QString& hint);
    QLineEdit* searchField() const { return m_search; }
    IconButton* searchToggle() const { return m_searchToggle; }
    bool isSearching() const { return m_searching; }
    // Shows or hides the field; turning it on focuses it. Emits searchingChanged when it changes.
    void setSearching(bool searching);

signals:
    void searchingChanged(bool searching);
    void searchTextChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ensureBack();
    void updateAutoBack();

    QHBoxLayout* m_row;
    QHBoxLayout* m_actions;
    QWidget* m_backSlot;
    IconButton* m_back = nullptr;
    StyledText* m_title;
    QWidget* m_titleWidget = nullptr;
    QLineEdit* m_search = nullptr;
    IconButton* m_searchToggle = nullptr;
    std::function<void()> m_onBack;
    bool m_autoBack = false;
    bool m_searching = false;
    bool m_bottomLine = false;
    QMetaObject::Connection m_routerConnection;
};

// A row of chips that scrolls sideways, also under a vertical wheel; 44 high.
class ChipStrip : public QScrollArea {
    Q_OBJECT

public:
    explicit ChipStrip(QWidget* parent = nullptr);

    void addChip(QWidget* chip);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The cues at the ends ("chipStripMoreLeft", "chipStripMoreRight") show while chips lie beyond them.
    void placeCues();

    QHBoxLayout* m_row;
    QWidget* m_moreLeft = nullptr;
    QWidget* m_moreRight = nullptr;
};

// "7 actions", "1 action", or "2 of 7 actions" when some are filtered out.
QString countLine(int shown, int total, const QString& singular, const QString& plural);

// The small line above a list that holds its countLine, in a box with the list's margins (the text's
// parent, which the caller lays out).
StyledText* countLineText(const QString& objectName, QWidget* parent);

// Keeps the search of `screen`'s bar in `query`, in lower case: each edit stores the field's text in
// lower case, and closing the search clears the field and the stored text.
void keepSearchIn(AppBar* bar, kit::state::ConsumerWidget* screen,
                  const kit::state::StateProvider<QString>& query);
// Fills the bar's field from `query` and opens the search when it holds text, as a list does when it
// opens again.
void restoreSearch(AppBar* bar, kit::state::ConsumerWidget* screen,
                   const kit::state::StateProvider<QString>& query);

} // namespace vorlin
