#pragma once

#include "core/app_theme.h"
#include "screens/profile/resume_import_rules.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace vorlin {

class StyledText;

// The pieces the resume import's steps are built of.
namespace resume_import {

QLabel* iconLabel(const QString& name, int size, const QColor& color, QWidget* parent);
// A wrapping text, named `name` when one is given.
StyledText* text(const QString& value, TextRole role, QWidget* parent, const QString& name = {});
QPushButton* button(const QString& label, const QString& icon, const QString& name, QWidget* parent);
// A vertically scrolling column around `content`.
QScrollArea* scrolling(QWidget* content, QWidget* parent);
// A card's title, in line with the rows below it.
void addTitle(QVBoxLayout* column, QWidget* title);
QFrame* card(QWidget* parent, const QString& name);

// A header row: a tick, the field's name, "Parsed: …" and, when the profile has one, "Current: …".
class TickRow : public QWidget {
public:
    TickRow(const QString& title, const QString& parsed, const QString& current, bool ticked,
            std::function<void(bool)> onChange, QWidget* parent);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QCheckBox* m_box;
    std::function<void(bool)> m_onChange;
};

// An extracted entry: its title and subtitle, the duplicate it looks like, and its Skip, Add (and
// Replace, with a duplicate) choice.
QWidget* entryRow(const QString& title, const QString& subtitle, ImportAction action,
                  const std::optional<QString>& duplicate, std::function<void(ImportAction)> onChange,
                  QWidget* parent);

} // namespace resume_import

} // namespace vorlin
