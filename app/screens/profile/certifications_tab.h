#pragma once

#include "models/certification.h"
#include "screens/profile/entry_list_tab.h"

#include <optional>

namespace vorlin {

// The "Certifications" tab: the entries as cards, added and edited through their dialog.
class CertificationsTab : public EntryListTab<Certification> {
    Q_OBJECT

public:
    explicit CertificationsTab(QWidget* parent = nullptr);

protected:
    QWidget* makeTile(const Certification& entry) override;
};

} // namespace vorlin
