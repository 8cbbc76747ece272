#pragma once

#include "models/volunteer_work.h"
#include "screens/profile/profile_widgets.h"

#include <optional>

namespace vorlin {

// The "Volunteer" tab: the entries as cards, added and edited through their dialog.
class VolunteerTab : public ProfileEntryTab {
    Q_OBJECT

public:
    explicit VolunteerTab(QWidget* parent = nullptr);

protected:
    void rebuild() override;
    void addPressed() override;
    void retry() override;

private:
    void showDialog(const std::optional<VolunteerWork>& entry);
    QWidget* makeTile(const VolunteerWork& entry);
};

} // namespace vorlin
