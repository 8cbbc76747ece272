#pragma once

#include "models/education.h"
#include "screens/profile/entry_list_tab.h"

#include <optional>

namespace vorlin {

// The "Education" tab: the entries as cards, added and edited through their dialog.
class EducationTab : public EntryListTab<Education> {
    Q_OBJECT

public:
    explicit EducationTab(QWidget* parent = nullptr);

protected:
    QWidget* makeTile(const Education& entry) override;
};

} // namespace vorlin
