#pragma once

#include "models/skill.h"
#include "screens/profile/entry_card.h"
#include "screens/profile/entry_dialog.h"
#include "screens/profile/entry_rules.h"
#include "screens/profile/profile_entry_tab.h"
#include "screens/profile/skill_chips.h"

#include <QList>
#include <QPair>

#include <optional>

namespace vorlin {

// The skills under their group keys, in the grouped view's order: the key is the trimmed category
// ("Uncategorized" when none or blank), kept in its letter case; keys by their lower-cased text with
// "Uncategorized" last; skills of a group by their lower-cased names.
QList<QPair<QString, QList<Skill>>> skillGroups(const QList<Skill>& skills);

// The colour of a level's pill: "expert" accent, "advanced" info, "intermediate" light accent, any
// other level (or none) the strong line colour; matched in any letter case.
VorlinColors::Token skillLevelToken(const std::optional<QString>& level);
// The colour of the pill's text: the pill's own, except on the strong line colour, which is too faint
// for text; there the secondary text colour.
VorlinColors::Token skillLevelTextToken(const std::optional<QString>& level);

// The "Skills" tab: the skills as one flat list or grouped by category (remembered under
// "skills_grouped" in the preferences store), with the skill dialog.
class SkillsTab : public ProfileEntryTab {
    Q_OBJECT

public:
    explicit SkillsTab(QWidget* parent = nullptr);

    bool isGrouped() const { return m_grouped; }

protected:
    void rebuild() override;
    void addPressed() override;
    void retry() override;

private:
    QCoro::Task<void> loadPref();
    void setGrouped(bool grouped);
    void showSkillDialog(const std::optional<Skill>& skill);
    QWidget* makeTile(const Skill& skill);

    bool m_grouped = false;
    class ToggleButton;
    ToggleButton* m_toggle;
};

} // namespace vorlin
