/*
 * Shows the profile's skills and edits them through a dialog. rebuild watches skillsProvider. It
 * hands the list to the base class's flat entry list, or, when grouped, builds its own rows from
 * skillGroups: a heading row per category followed by that category's skill tiles. The grouped
 * flag starts false and is read from the preferences store in the background after construction,
 * which then asks for a rebuild. Each toggle press flips the flag, rebuilds at once and writes the
 * flag back without waiting. Each tile shows the level as a coloured pill, with edit and delete
 * actions.
 */
#include "screens/profile/skills_tab.h"

#include "providers/profile_providers.h"
#include "repositories/repository_support.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/form_fields.h"
#include "widgets/painting.h"
#include "widgets/styled_text.h"

#include <async/async.h>
#include <platform/platform.h>
#include <ui/button_text.h>
#include <ui/flow_layout.h>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vorlin {

using kit::state::AsyncValue;

namespace {

// The group key for skills with no category or a blank one. skillGroups sorts it after every other
// key.
const QString kUncategorized = QStringLiteral("Uncategorized");
const QString kGroupedKey = QStringLiteral("skills_grouped");

// The form for one skill: a required name, an optional category and four checkable level chips
// that act as one choice. save validates the form, builds a Skill and hands it to the save
// callback through runSave.
class SkillDialog : public EntryDialog {
public:
    using Save = std::function<QCoro::Task<void>(Skill)>;

    SkillDialog(kit::ui::DialogHandle<bool> handle, std::optional<Skill> skill, Save onSave)
        : EntryDialog(std::move(handle), QStringLiteral("skill"),
                      skill ? QStringLiteral("Edit Skill") : QStringLiteral("Add Skill"), skill.has_value())
        , m_skill(std::move(skill))
        , m_onSave(std::move(onSave))
        , m_newId(repository::newRowId()) {
        QWidget* f = formWidget();
        m_name = formTextField(QStringLiteral("skillNameField"), QStringLiteral("Skill Name *"), {}, {}, f);
        form()->addWidget(m_name.box);
        m_category = formTextField(QStringLiteral("skillCategoryField"), QStringLiteral("Category"),
                                   QStringLiteral("e.g. Frontend, Backend, Soft Skills"), {}, f);
        form()->addWidget(m_category.box);
        form()->addWidget(new StyledText(QStringLiteral("Proficiency Level"), TextRole::LabelLarge, f));
        auto* chips = new QWidget(f);
        auto* flow = new kit::ui::FlowLayout(chips);
        flow->setContentsMargins(0, 0, 0, 0);
        const QStringList levels{QStringLiteral("Beginner"), QStringLiteral("Intermediate"),
                                 QStringLiteral("Advanced"), QStringLiteral("Expert")};
        for (const QString& level : levels) {
            auto* chip = new QPushButton(kit::ui::buttonText(level), chips);
            chip->setObjectName(QStringLiteral("skillLevelChip"));
            chip->setCheckable(true);
            setVariant(chip, variant::chip);
            // presentLevel runs after the click and sets every chip's check from m_level,
            // overriding the toggle the click itself made.
            connect(chip, &QPushButton::clicked, this, [this, level] {
                m_level = level;
                presentLevel();
            });
            flow->addWidget(chip);
            m_chips << chip;
        }
        form()->addWidget(chips);
        finishForm();
        if (m_skill) {
            m_name.edit->setText(m_skill->name);
            m_category.edit->setText(m_skill->category.value_or(QString()));
            // A stored skill without a level opens with Intermediate chosen.
            m_level = m_skill->level.value_or(QStringLiteral("Intermediate"));
            // An imported level may come in another case; it is saved in the chips' spelling.
            for (const QString& level : levels)
                if (m_level.compare(level, Qt::CaseInsensitive) == 0)
                    m_level = level;
        }
        // This also runs for a new skill, so the chips' checks start from the default level.
        presentLevel();
    }

private:
    void presentLevel() {
        for (QPushButton* chip : m_chips)
            chip->setChecked(chip->text() == m_level);
    }

    QCoro::Task<void> save() override {
        // A name of only spaces counts as empty. The error is cleared when the name is valid, so a
        // second attempt removes an earlier message.
        const bool nameOk = !m_name.text().trimmed().isEmpty();
        m_name.setError(nameOk ? QString() : QStringLiteral("Skill name is required"));
        if (!nameOk)
            co_return;
        Skill skill;
        // Editing keeps the stored id. A new skill uses the id made once when the dialog was
        // built.
        skill.id = m_skill ? m_skill->id : m_newId;
        skill.name = m_name.text().trimmed();
        skill.level = m_level;
        skill.category = trimmedOrNone(m_category.text());
        // The callback and the skill are copied into the lambda, so it holds its own values while
        // runSave awaits it.
        Save onSave = m_onSave;
        std::function<QCoro::Task<void>()> write = [onSave, skill] { return onSave(skill); };
        co_await runSave(std::move(write));
    }

    std::optional<Skill> m_skill;
    Save m_onSave;
    // A new skill keeps one id however often its save is tried, so a retry stores one row.
    QString m_newId;
    FormTextField m_name;
    FormTextField m_category;
    QList<QPushButton*> m_chips;
    QString m_level = QStringLiteral("Intermediate");
};

} // namespace

// The grouping toggle: a circle in the accent's tint with a list or a category icon.
class SkillsTab::ToggleButton : public QAbstractButton {
public:
    explicit ToggleButton(QWidget* parent = nullptr)
        : QAbstractButton(parent) {
        setObjectName(QStringLiteral("skillsGroupToggle"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(40, 40);
    }
    void setIconName(const QString& icon) {
        m_icon = icon;
        update();
    }
    QString iconName() const { return m_icon; }
    QSize sizeHint() const override { return QSize(40, 40); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VorlinColors& p = tokens(this);
        painter.setPen(Qt::NoPen);
        // The stronger tint is used while the pointer is over the button when it paints.
        painter.setBrush(underMouse() ? p.accentTintStrong() : p.accentTint());
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        // The icon is inset 10 pixels on each side: 20 by 20 inside the fixed 40-pixel circle.
        paintIcon(painter, m_icon, QRectF(rect()).adjusted(10, 10, -10, -10), p.accent());
    }

private:
    QString m_icon;
};

QList<QPair<QString, QList<Skill>>> skillGroups(const QList<Skill>& skills) {
    QList<QPair<QString, QList<Skill>>> groups;
    for (const Skill& skill : skills) {
        const QString trimmed = skill.category.value_or(QString()).trimmed();
        // Keys compare with letter case, so "frontend" and "Frontend" form two groups. A category
        // typed as "Uncategorized" joins the skills that have none.
        const QString key = trimmed.isEmpty() ? kUncategorized : trimmed;
        // Groups are kept in first-seen order and found by a linear search for each skill, before
        // the sorts below reorder them.
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == key; });
        if (it == groups.end())
            groups.append({key, {skill}});
        else
            it->second.append(skill);
    }
    // Stable sorting keeps skills whose names differ only in case in their input order.
    for (auto& group : groups)
        std::stable_sort(group.second.begin(), group.second.end(),
                         [](const Skill& a, const Skill& b) { return a.name.toLower() < b.name.toLower(); });
    // When only one key is Uncategorized, a sorts first exactly when b is that key. Otherwise the
    // keys compare lower-cased. Example: "backend", "Uncategorized", "Design" give backend,
    // Design, Uncategorized.
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
        const bool aLast = a.first == kUncategorized;
        const bool bLast = b.first == kUncategorized;
        if (aLast != bLast)
            return bLast;
        return a.first.toLower() < b.first.toLower();
    });
    return groups;
}

VorlinColors::Token skillLevelToken(const std::optional<QString>& level) {
    const QString lower = level.value_or(QString()).toLower();
    if (lower == QLatin1String("expert"))
        return VorlinColors::accentToken;
    if (lower == QLatin1String("advanced"))
        return VorlinColors::infoToken;
    if (lower == QLatin1String("intermediate"))
        return VorlinColors::accentLightToken;
    // Beginner, and any unknown, misspelt or missing level, falls through here.
    return VorlinColors::lineStrongToken;
}

VorlinColors::Token skillLevelTextToken(const std::optional<QString>& level) {
    const VorlinColors::Token pill = skillLevelToken(level);
    return pill == VorlinColors::lineStrongToken ? VorlinColors::mutedToken : pill;
}

SkillsTab::SkillsTab(QWidget* parent)
    : ProfileEntryTab(QStringLiteral("skills"),
                      {QStringLiteral("psychology"), QStringLiteral("No skills added"),
                       QStringLiteral("Add your technical and professional skills.")},
                      parent) {
    m_toggle = new ToggleButton;
    connect(m_toggle, &QAbstractButton::clicked, this, [this] { setGrouped(!m_grouped); });
    setCornerControl(m_toggle);
    setCornerVisible(true);
    setTopRoom(56);
    // The read runs in the background, so the tab first builds in the flat view. It switches once
    // the stored value arrives.
    kit::async::runDetached(loadPref(), QStringLiteral("Reading the skills view"));
}

QCoro::Task<void> SkillsTab::loadPref() {
    // mounted tells whether the tab still exists after the await. The check after the try keeps a
    // tab destroyed during the read from being written to.
    kit::async::Mounted<SkillsTab> mounted(this);
    std::optional<QVariant> stored;
    try {
        stored = co_await kit::platform::Platform::instance().preferences().value(kGroupedKey);
    } catch (...) {
        kit::async::logCurrentException(QStringLiteral("Reading the skills view"));
        co_return;
    }
    if (!mounted)
        co_return;
    // A missing value means ungrouped.
    m_grouped = stored && stored->toBool();
    requestRebuild();
}

void SkillsTab::setGrouped(bool grouped) {
    m_grouped = grouped;
    // The view switches at once, whether or not the write below succeeds. The lambda captures only
    // the bool, so the write never touches the tab.
    rebuildNow();
    kit::async::runDetached(
        [grouped]() -> QCoro::Task<void> {
            co_await kit::platform::Platform::instance().preferences().setValue(kGroupedKey, grouped);
        },
        QStringLiteral("Storing the skills view"));
}

void SkillsTab::rebuild() {
    const AsyncValue<QList<Skill>> state = watch(skillsProvider);
    m_toggle->setIconName(m_grouped ? QStringLiteral("list") : QStringLiteral("category"));
    m_toggle->setToolTip(m_grouped ? QStringLiteral("Show as flat list")
                                   : QStringLiteral("Group by category"));
    // While loading, on error, or in the flat view, the base class shows the state. Only a loaded
    // list in the grouped view gets the rows built here.
    if (!state.hasValue() || !m_grouped) {
        showEntryList(state, [this](const Skill& skill) { return makeTile(skill); });
        return;
    }
    QList<RowList::Row> rows;
    for (const auto& [key, skills] : skillGroups(state.value())) {
        // Headings get a "group:" key, and skill rows below get a "grouped:" prefix, so a grouped
        // skill's row key differs from its key in the flat list.
        rows << RowList::Row::of(QStringLiteral("group:") + key, key, [key] {
            auto* heading = new StyledText(key, TextRole::LabelMedium);
            heading->setObjectName(QStringLiteral("skillGroupHeading"));
            heading->setWeight(QFont::Bold);
            heading->setContentsMargins(6, 8, 0, 0);
            return static_cast<QWidget*>(heading);
        });
        for (const Skill& skill : skills) {
            RowList::Row row = recordRow(skill, [this](const Skill& s) { return makeTile(s); });
            row.key = QStringLiteral("grouped:") + row.key;
            rows << std::move(row);
        }
    }
    showRows(std::move(rows));
}

void SkillsTab::addPressed() {
    showSkillDialog(std::nullopt);
}

void SkillsTab::retry() {
    invalidate(skillsProvider);
}

void SkillsTab::showSkillDialog(const std::optional<Skill>& skill) {
    // The save action is built for each opening and copied into the factory. The factory passes
    // the skill to edit, or nullopt for a new one.
    SkillDialog::Save onSave = saveAction(&ProfileRepository::upsertSkill, skillsProvider);
    openEntryDialog(
        this,
        [skill, onSave](kit::ui::DialogHandle<bool> handle) -> QWidget* {
            return new SkillDialog(std::move(handle), skill, onSave);
        },
        QStringLiteral("Skill dialog"));
}

QWidget* SkillsTab::makeTile(const Skill& skill) {
    auto* card = new EntryCard(QStringLiteral("skillTile"));
    auto* outer = static_cast<QHBoxLayout*>(card->layout());
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* name = entryText(skill.name, TextRole::TitleSmall, QStringLiteral("skillName"), card);
    name->setWeight(QFont::DemiBold);
    column->addWidget(name);
    // A category that is present but empty shows no line.
    if (skill.category && !skill.category->isEmpty()) {
        auto* category =
            entryText(*skill.category, TextRole::BodySmall, QStringLiteral("skillCategory"), card);
        category->setColorToken(VorlinColors::mutedToken);
        column->addWidget(category);
    }
    outer->addLayout(column, 1);
    // The pill shows the level as stored, possibly empty. For example, "Beginner" gets the strong
    // line fill with its text in the muted colour from skillLevelTextToken.
    auto* level = new ColorPill(skill.level.value_or(QString()), skillLevelToken(skill.level), true, card);
    level->setTextToken(skillLevelTextToken(skill.level));
    level->setObjectName(QStringLiteral("skillLevelPill"));
    outer->addWidget(level, 0, Qt::AlignVCenter);
    // The actions hold a QPointer rather than this, so a click that comes after the tab is gone
    // does nothing.
    QPointer<SkillsTab> self(this);
    outer->addWidget(new ItemActions(
                         [self, skill] {
                             if (self)
                                 self->showSkillDialog(skill);
                         },
                         [self, id = skill.id] {
                             // Delete needs only the id, while edit captures the whole skill so
                             // the dialog can fill its fields.
                             if (self)
                                 self->deleteEntry(QStringLiteral("Delete this skill?"),
                                                   &ProfileRepository::deleteSkill, id, skillsProvider);
                         },
                         card),
                     0, Qt::AlignVCenter);
    return card;
}

} // namespace vorlin
