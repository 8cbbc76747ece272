#pragma once

#include "models/education.h"
#include "screens/profile/profile_widgets.h"

#include <optional>

namespace vorlin {

// The "Education" tab: the entries as cards, added and edited through their dialog.
class EducationTab : public ProfileEntryTab {
    Q_OBJECT

public:
    explicit EducationTab(QWidget* parent = nullptr);

protected:
    void rebuild() override;
    void addPressed() override;
    void retry() override;

private:
    void showDialog(const std::optional<Education>& entry);
    QWidget* makeTile(const Education& entry);
};

} // namespace vorlin
