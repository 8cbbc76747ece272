#pragma once

#include "models/certification.h"
#include "screens/profile/profile_widgets.h"

#include <optional>

namespace vorlin {

// The "Certifications" tab: the entries as cards, added and edited through their dialog.
class CertificationsTab : public ProfileEntryTab {
    Q_OBJECT

public:
    explicit CertificationsTab(QWidget* parent = nullptr);

protected:
    void rebuild() override;
    void addPressed() override;
    void retry() override;

private:
    void showDialog(const std::optional<Certification>& entry);
    QWidget* makeTile(const Certification& entry);
};

} // namespace vorlin
