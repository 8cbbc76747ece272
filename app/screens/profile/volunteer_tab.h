#pragma once

#include "models/volunteer_work.h"
#include "screens/profile/entry_list_tab.h"

#include <optional>

namespace vorlin {

// The "Volunteer" tab: the entries as cards, added and edited through their dialog.
class VolunteerTab : public EntryListTab<VolunteerWork> {
    Q_OBJECT

public:
    explicit VolunteerTab(QWidget* parent = nullptr);

protected:
    QWidget* makeTile(const VolunteerWork& entry) override;
};

} // namespace vorlin
