/*
 * Builds the "My Profile" screen: an app bar of route buttons over a stack holding a loading ring,
 * a load-failure page and the content. Watching profileProvider in rebuild chooses the stack's
 * page and feeds the loaded profile to ProfileHeader. The header has a read-only view and an edit
 * form, and its Cancel and Save buttons are moved into HeaderClip and pinned there. HeaderClip
 * shows the header less a scrolled-away top, and ProfileContent places the clip, the tab strip and
 * the current tab's page by hand. An application-wide event filter turns wheel and focus events
 * into header scrolling. storeProfile validates the form, upserts it and invalidates the provider.
 */
#include "screens/profile/profile_screen.h"

#include "core/icons.h"
#include "providers/auth_providers.h"
#include "providers/profile_providers.h"
#include "providers/repository_providers.h"
#include "screens/profile/certifications_tab.h"
#include "screens/profile/education_tab.h"
#include "screens/profile/entry_card.h"
#include "screens/profile/entry_dialog.h"
#include "screens/profile/entry_rules.h"
#include "screens/profile/interview_prep_tab.h"
#include "screens/profile/job_history_tab.h"
#include "screens/profile/profile_entry_tab.h"
#include "screens/profile/skill_chips.h"
#include "screens/profile/skills_tab.h"
#include "screens/profile/volunteer_tab.h"
#include "widgets/chip_keys.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/form_fields.h"
#include "widgets/horizontal_divider.h"
#include "widgets/icon_text_button.h"
#include "widgets/initial_avatar.h"
#include "widgets/load_failure.h"
#include "widgets/styled_text.h"
#include "widgets/unsaved_work_guard.h"

#include <async/async.h>
#include <routing/router.h>
#include <ui/centered_message.h>
#include <ui/dialog.h>
#include <ui/flow_layout.h>
#include <ui/progress_ring.h>
#include <ui/snack_bar.h>
#include <ui/write_action.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <functional>

namespace vorlin {

using kit::state::AsyncValue;

namespace {

// A box filled with one token's colour.
class FilledBox : public QWidget {
public:
    FilledBox(VorlinColors::Token fill, QWidget* parent)
        : QWidget(parent)
        , m_fill(fill) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The colour is looked up from the theme tokens on every paint rather than stored.
        painter.fillRect(rect(), tokens(this).color(m_fill));
    }

private:
    VorlinColors::Token m_fill;
};

// takeAt(0) repeats until the layout returns null, so every item is removed. Widgets are hidden at
// once, so they vanish immediately, and are deleted later on the event loop.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

} // namespace

// Takes the first letter of the first and of the last word, uppercased: "  ada king lovelace "
// gives "AL", "cher" gives "C", and an empty or all-blank name gives "?".
QString profileInitials(const QString& name) {
    const QStringList parts =
        name.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QStringLiteral("?");
    QString initials = parts.first().left(1);
    if (parts.size() > 1)
        initials += parts.last().left(1);
    return initials.toUpper();
}

// The header: the read-only view or the edit form.
class ProfileHeader : public QWidget {
public:
    // Builds both the read-only view and the edit form up front; present decides which one shows.
    explicit ProfileHeader(ProfileScreen* screen)
        : QWidget(screen)
        , m_screen(screen) {
        setObjectName(QStringLiteral("profileHeader"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(20, 20, 20, 16);
        column->setSpacing(12);

        auto* top = new QHBoxLayout;
        top->setSpacing(14);
        m_avatar = new InitialAvatar(QString(), 64, 22, this);
        m_avatar->setObjectName(QStringLiteral("profileAvatar"));
        top->addWidget(m_avatar);
        auto* names = new QVBoxLayout;
        names->setSpacing(4);
        names->addStretch(1);
        m_name = new StyledText(QString(), TextRole::TitleLarge, this);
        m_name->setObjectName(QStringLiteral("profileName"));
        m_name->setWeight(QFont::Bold);
        names->addWidget(m_name);
        m_locationRow = new QWidget(this);
        m_locationRow->setObjectName(QStringLiteral("profileLocationRow"));
        auto* locationLine = new QHBoxLayout(m_locationRow);
        locationLine->setContentsMargins(0, 0, 0, 0);
        locationLine->setSpacing(4);
        locationLine->addWidget(
            new PaintedIcon(QStringLiteral("location_on"), 14, VorlinColors::mutedToken, m_locationRow));
        m_location =
            entryText(QString(), TextRole::BodySmall, QStringLiteral("profileLocation"), m_locationRow);
        m_location->setColorToken(VorlinColors::mutedToken);
        locationLine->addWidget(m_location, 1);
        names->addWidget(m_locationRow);
        names->addStretch(1);
        top->addLayout(names, 1);
        m_edit = new IconButton(QStringLiteral("edit"), 20, this);
        m_edit->setObjectName(QStringLiteral("profileEdit"));
        m_edit->setToolTip(QStringLiteral("Edit Profile"));
        connect(m_edit, &QAbstractButton::clicked, this, [this] { m_screen->startEditing(); });
        top->addWidget(m_edit, 0, Qt::AlignTop);
        column->addLayout(top);

        m_view = new QWidget(this);
        m_view->setObjectName(QStringLiteral("profileView"));
        auto* view = new QVBoxLayout(m_view);
        view->setContentsMargins(0, 0, 0, 0);
        view->setSpacing(10);
        m_roleView = new QWidget(m_view);
        m_roleView->setObjectName(QStringLiteral("profileRoles"));
        m_roleViewFlow = new kit::ui::FlowLayout(m_roleView, 6, 6);
        m_roleViewFlow->setContentsMargins(0, 0, 0, 0);
        view->addWidget(m_roleView);
        m_summary = entryText(QString(), TextRole::BodyMedium, QStringLiteral("profileSummary"), m_view);
        m_summary->setWrap(true);
        view->addWidget(m_summary);
        m_linkRow = new QWidget(m_view);
        m_linkRow->setObjectName(QStringLiteral("profileLinkRow"));
        auto* linkLine = new QHBoxLayout(m_linkRow);
        linkLine->setContentsMargins(0, 0, 0, 0);
        linkLine->setSpacing(6);
        linkLine->addWidget(
            new PaintedIcon(QStringLiteral("link"), 16, VorlinColors::accentToken, m_linkRow));
        m_link = entryText(QString(), TextRole::BodySmall, QStringLiteral("profileLinkedIn"), m_linkRow);
        m_link->setColorToken(VorlinColors::accentToken);
        linkLine->addWidget(m_link, 1);
        view->addWidget(m_linkRow);
        column->addWidget(m_view);

        m_form = new QWidget(this);
        m_form->setObjectName(QStringLiteral("profileForm"));
        auto* form = new QVBoxLayout(m_form);
        form->setContentsMargins(0, 4, 0, 0);
        form->setSpacing(12);
        fullName = formTextField(QStringLiteral("profileFullNameField"), QStringLiteral("Full Name *"), {},
                                 QStringLiteral("person"), m_form);
        form->addWidget(fullName.box);
        phone = formTextField(QStringLiteral("profilePhoneField"), QStringLiteral("Phone"), {},
                              QStringLiteral("phone"), m_form);
        phone.edit->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        form->addWidget(phone.box);
        location = formTextField(QStringLiteral("profileLocationField"), QStringLiteral("Location"), {},
                                 QStringLiteral("location_on"), m_form);
        form->addWidget(location.box);
        linkedIn = formTextField(QStringLiteral("profileLinkedInField"), QStringLiteral("LinkedIn URL"), {},
                                 QStringLiteral("link"), m_form);
        linkedIn.edit->setInputMethodHints(Qt::ImhUrlCharactersOnly);
        form->addWidget(linkedIn.box);
        summary = new CappedTextEdit(1000, 3, 6, m_form);
        summary->setObjectName(QStringLiteral("profileSummaryField"));
        form->addWidget(summary->boxed(QStringLiteral("Professional Summary"), m_form));
        auto* rolesHeading = new StyledText(QStringLiteral("Target Roles"), TextRole::BodyMedium, m_form);
        rolesHeading->setWeight(QFont::Medium);
        form->addWidget(rolesHeading);
        auto* roleRow = new QHBoxLayout;
        roleInput = formLineEdit(QStringLiteral("profileRoleField"), m_form);
        roleInput->setPlaceholderText(QStringLiteral("Add a role and press Add"));
        roleInput->addAction(vorlinIcon(QStringLiteral("work"), false, tokens(this).muted()),
                             QLineEdit::LeadingPosition);
        // Return in the role field adds a role; it is not among the fields that trigger Save
        // below.
        connect(roleInput, &QLineEdit::returnPressed, this, [this] { m_screen->addRole(); });
        kit::ui::keepEnterInField(roleInput);
        roleRow->addWidget(roleInput, 1);
        auto* addRole = new IconButton(QStringLiteral("add"), 22, m_form);
        addRole->setObjectName(QStringLiteral("profileRoleAdd"));
        addRole->setToolTip(QStringLiteral("Add"));
        connect(addRole, &QAbstractButton::clicked, this, [this] { m_screen->addRole(); });
        roleRow->addWidget(addRole);
        form->addLayout(roleRow);
        m_roleEdit = new QWidget(m_form);
        m_roleEdit->setObjectName(QStringLiteral("profileRoleChips"));
        m_roleEditFlow = new kit::ui::FlowLayout(m_roleEdit, 6, 6);
        m_roleEditFlow->setContentsMargins(0, 0, 0, 0);
        form->addWidget(m_roleEdit);
        // The callback given to ChipKeys removes the last role, when there is one.
        m_roleKeys = new ChipKeys(roleInput, addRole, m_roleEdit, QStringLiteral("chipRemove"), [this] {
            if (!m_screen->m_roles.isEmpty())
                m_screen->removeRole(m_screen->m_roles.last());
        });
        // Cancel and Save stay in view at every size: the clip pins them at its foot over the canvas,
        // above the tab bar, while the fields scroll.
        m_buttons = new FilledBox(VorlinColors::canvasToken, this);
        m_buttons->setObjectName(QStringLiteral("profileFormButtons"));
        auto* buttons = new QHBoxLayout(m_buttons);
        buttons->setContentsMargins(20, 8, 20, 12);
        buttons->setSpacing(12);
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), m_buttons);
        cancel->setObjectName(QStringLiteral("profileCancel"));
        setVariant(cancel, variant::outlined);
        connect(cancel, &QPushButton::clicked, this, [this] { m_screen->cancelEditing(); });
        save = new QPushButton(QStringLiteral("Save"), m_buttons);
        save->setObjectName(QStringLiteral("profileSave"));
        // The save coroutine runs detached, so the click returns at once; storeProfile itself
        // refuses a second save while one is running.
        connect(save, &QPushButton::clicked, this, [this] {
            kit::async::runDetached(m_screen->saveProfile(), QStringLiteral("Saving the profile"));
        });
        buttons->addWidget(cancel, 1);
        buttons->addWidget(save, 1);
        // Return in any of the four single-line fields clicks Save; the summary and the role field
        // are left out.
        for (const FormTextField* field : {&fullName, &phone, &location, &linkedIn})
            connect(field->edit, &QLineEdit::returnPressed, save, &QPushButton::click);
        column->addWidget(m_form);
    }

    // HeaderClip takes this box out of the header and pins it at the clip's foot.
    QWidget* formButtons() const { return m_buttons; }

    // Reads the screen's loaded profile and editing flag. Without a profile it shows "Your Name"
    // and the "?" initials, and every empty row (location, roles, summary, link) is hidden rather
    // than shown blank.
    void present() {
        const std::optional<Profile>& profile = m_screen->m_loaded;
        const bool editing = m_screen->m_editing;
        m_avatar->setInitials(profileInitials(profile ? profile->fullName : QString()));
        m_name->setText(profile ? profile->fullName : QStringLiteral("Your Name"));
        const QString place = profile ? profile->location.value_or(QString()) : QString();
        m_location->setText(place);
        m_locationRow->setVisible(!place.isEmpty());
        m_edit->setVisible(!editing);
        m_view->setVisible(!editing);
        m_form->setVisible(editing);
        m_buttons->setVisible(editing);

        // The view's role chips are rebuilt from scratch on each call.
        clearLayout(m_roleViewFlow);
        const QStringList roles = profile ? profile->targetRoles : QStringList();
        for (const QString& role : roles)
            m_roleViewFlow->addWidget(new TextChip(role, {}, m_roleView));
        m_roleView->setVisible(!roles.isEmpty());
        const QString text = profile ? profile->summary.value_or(QString()) : QString();
        m_summary->setText(text);
        m_summary->setVisible(!text.isEmpty());
        const QString url = profile ? profile->linkedinUrl.value_or(QString()) : QString();
        m_link->setText(url);
        m_linkRow->setVisible(!url.isEmpty());
        presentRoles();
    }

    // Roles are copied, so later changes to m_roles do not affect chips being built. Each chip's
    // remove action holds a guarded screen pointer and does nothing once the screen is gone.
    void presentRoles() {
        QPointer<ProfileScreen> screen(m_screen);
        const QStringList roles = m_screen->m_roles;
        m_roleKeys->lay(int(roles.size()), [this, screen, roles](int i) {
            const QString role = roles.at(i);
            return new TextChip(
                role,
                [screen, role] {
                    if (screen)
                        screen->removeRole(role);
                },
                m_roleEdit);
        });
        m_roleEdit->setVisible(!roles.isEmpty());
    }

    // Public so ProfileScreen can fill, read and validate the form directly.
    FormTextField fullName;
    FormTextField phone;
    FormTextField location;
    FormTextField linkedIn;
    CappedTextEdit* summary;
    QLineEdit* roleInput;
    QPushButton* save;

private:
    ProfileScreen* m_screen;
    InitialAvatar* m_avatar;
    StyledText* m_name;
    QWidget* m_locationRow;
    StyledText* m_location;
    IconButton* m_edit;
    QWidget* m_view;
    QWidget* m_roleView;
    kit::ui::FlowLayout* m_roleViewFlow;
    StyledText* m_summary;
    QWidget* m_linkRow;
    StyledText* m_link;
    QWidget* m_form;
    QWidget* m_buttons;
    QWidget* m_roleEdit;
    kit::ui::FlowLayout* m_roleEditFlow;
    ChipKeys* m_roleKeys;
};

// Shows the header less its scrolled-away top; the tab bar below it thus stays in view.
class HeaderClip : public QWidget {
public:
    // `below` is what stays under the header in its parent (the tab bar).
    HeaderClip(ProfileHeader* header, QWidget* below, QWidget* parent)
        : QWidget(parent)
        , m_header(header)
        , m_pinned(header->formButtons())
        , m_below(below) {
        // The clip takes ownership of the header and its pinned buttons and watches three things:
        // the header's layout requests, the buttons showing or hiding, and its parent's resizes.
        setObjectName(QStringLiteral("profileHeaderClip"));
        header->setParent(this);
        m_pinned->setParent(this);
        m_pinned->installEventFilter(this);
        header->installEventFilter(this);
        parent->installEventFilter(this);
        // Fixed vertical policy, since place sets the height itself.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    // Run after the clip took its height.
    std::function<void()> placed;

    // Pixels of the header scrolled above the clip's top, kept between 0 and the header's full
    // height.
    int offset() const { return m_offset; }
    // How much of the header shows: the clip less the pinned buttons.
    int shownHeight() const { return std::max(0, height() - pinnedHeight()); }
    // False when the header cannot move further that way.
    bool scrollBy(int dy) {
        // With an offset of 100 and a full height of 300, scrollBy(-150) clamps to 0. The false
        // return at either end lets callers pass the scroll on.
        const int next = std::clamp(m_offset + dy, 0, fullHeight());
        if (next == m_offset)
            return false;
        m_offset = next;
        place();
        return true;
    }
    // After the header's content changed; its layout then asks for a layout, which places it again.
    void relayout() {
        m_header->layout()->invalidate();
        place();
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        // The header keeps its full height and is drawn 'offset' pixels up, so its top is cut off
        // rather than squeezed.
        m_header->setGeometry(0, -m_offset, width(), fullHeight());
        placePinned();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Placing never invalidates the header's layout, so no request comes back from it.
        const bool pinnedChanged = watched == m_pinned && (event->type() == QEvent::ShowToParent ||
                                                           event->type() == QEvent::HideToParent);
        // Placing is queued to the event loop, so the sizes it reads are the ones after the
        // triggering event has been handled.
        if ((watched == m_header && event->type() == QEvent::LayoutRequest) || pinnedChanged ||
            (watched == parentWidget() && event->type() == QEvent::Resize))
            QMetaObject::invokeMethod(
                this, [this] { place(); }, Qt::QueuedConnection);
        return QWidget::eventFilter(watched, event);
    }

private:
    // The clip height is the unscrolled part of the header plus the pinned buttons, capped by the
    // parent's height less the tab bar's. For example, a full height of 500, an offset of 120,
    // buttons of 60, a parent of 700 and a tab bar of 48 give min(440, 652) = 440. setFixedHeight
    // also sets the minimum height that ProfileContent::arrange reads.
    void place() {
        const int full = fullHeight();
        // The offset shrinks when the header got shorter, for example when the form gives way to
        // the view.
        m_offset = std::min(m_offset, full);
        const int room = std::max(0, parentWidget()->height() - m_below->sizeHint().height());
        setFixedHeight(std::min(full - m_offset + pinnedHeight(), room));
        m_header->setGeometry(0, -m_offset, width(), full);
        placePinned();
        if (placed)
            placed();
    }

    // The buttons take no room while hidden, that is outside edit mode.
    int pinnedHeight() const { return m_pinned->isVisibleTo(this) ? m_pinned->sizeHint().height() : 0; }

    void placePinned() {
        const int pinned = pinnedHeight();
        m_pinned->setGeometry(0, height() - pinned, width(), pinned);
        m_pinned->raise();
    }

    int fullHeight() const {
        // The width is at least 1, so a clip that has not been sized yet still gets a height.
        const int w = std::max(width(), 1);
        return m_header->hasHeightForWidth() ? m_header->heightForWidth(w) : m_header->sizeHint().height();
    }

    ProfileHeader* m_header;
    QWidget* m_pinned;
    QWidget* m_below;
    int m_offset = 0;
};

// The header's clip on top, the tab strip under it and the shown tab's page in what is left, placed by
// hand: a page that asks for height of its own (an empty state) never pushes the strip and itself over
// the header's form.
class ProfileContent : public QWidget {
public:
    using QWidget::QWidget;

    void setParts(QWidget* clip, QWidget* strip, QWidget* page) {
        m_clip = clip;
        m_strip = strip;
        m_page = page;
    }

    // The clip gets its fixed height, capped by the content's own height, and the strip sits under
    // it at its hinted height. The page gets the rest, never negative: on an 800-pixel content
    // with a 440 clip and a 48 strip, the page starts at 488 and is 312 tall.
    void arrange() {
        if (!m_clip)
            return;
        const int w = width();
        const int clipHeight = std::min(m_clip->minimumHeight(), height());
        const int stripHeight = m_strip->sizeHint().height();
        m_clip->setGeometry(0, 0, w, clipHeight);
        m_strip->setGeometry(0, clipHeight, w, stripHeight);
        m_page->setGeometry(0, clipHeight + stripHeight, w, std::max(0, height() - clipHeight - stripHeight));
    }

    QSize sizeHint() const override {
        if (!m_clip)
            return QWidget::sizeHint();
        // At least 320 wide; the height covers the clip and the strip, not the page.
        return {std::max(m_strip->sizeHint().width(), 320),
                m_clip->minimumHeight() + m_strip->sizeHint().height()};
    }
    // A zero minimum lets the stack shrink the content freely; arrange hands out whatever height
    // there is.
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent*) override { arrange(); }

private:
    QWidget* m_clip = nullptr;
    QWidget* m_strip = nullptr;
    QWidget* m_page = nullptr;
};

const QStringList& ProfileScreen::tabLabels() {
    // The order matches the cases of makePage: index 0 is job history and index 5 is interview
    // prep.
    static const QStringList labels{QStringLiteral("Job History"),    QStringLiteral("Skills"),
                                    QStringLiteral("Certifications"), QStringLiteral("Education"),
                                    QStringLiteral("Volunteer"),      QStringLiteral("Interview Prep")};
    return labels;
}

ProfileScreen::ProfileScreen(QWidget* parent)
    : ConsumerWidget(parent) {
    setObjectName(QStringLiteral("profileScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new FilledBox(VorlinColors::surfaceToken, this);
    bar->setObjectName(QStringLiteral("profileAppBar"));
    bar->setFixedHeight(ScaffoldPage::appBarHeight);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(20, 0, 8, 0);
    auto* title = new StyledText(QStringLiteral("My Profile"), TextRole::TitleLarge, bar);
    title->setObjectName(QStringLiteral("profileTitle"));
    barRow->addWidget(title, 1);
    struct Push {
        const char* name;
        const char* tooltip;
        const char* icon;
        const char* location;
    };
    // Each button pushes its route on the router found for this widget; with no router the click
    // does nothing. The guarded router is checked again inside the coroutine.
    for (const Push& push : {Push{"profileResumes", "Resumes", "description", "/resumes"},
                             Push{"profileImport", "Import from resume", "upload_file", "/profile/import"},
                             Push{"profileSettings", "Settings", "settings", "/settings"}}) {
        auto* button = new IconButton(QString::fromLatin1(push.icon), 22, bar);
        button->setObjectName(QString::fromLatin1(push.name));
        button->setToolTip(QString::fromLatin1(push.tooltip));
        const QString location = QString::fromLatin1(push.location);
        connect(button, &QAbstractButton::clicked, this, [this, location] {
            if (auto* router = kit::routing::Router::of(this))
                kit::async::runDetached(
                    [router = QPointer<kit::routing::Router>(router), location]() -> QCoro::Task<void> {
                        if (router)
                            co_await router->push(location);
                    },
                    QStringLiteral("Opening ") + location);
        });
        barRow->addWidget(button);
    }
    column->addWidget(bar);
    column->addWidget(new HorizontalDivider(this));

    m_body = new QStackedWidget(this);
    column->addWidget(m_body, 1);
    m_loading = kit::ui::centredLoading(m_body);
    m_loading->setObjectName(QStringLiteral("profileLoading"));
    m_body->addWidget(m_loading);
    // Retry invalidates the provider, which refetches it and leads back to rebuild.
    m_errorPage = new LoadFailure(
        {.name = QStringLiteral("profileError"), .prefix = QString(), .look = LoadFailure::Look::titled},
        [this] { invalidate(profileProvider); }, m_body);
    m_body->addWidget(m_errorPage);

    auto* content = new ProfileContent(m_body);
    m_content = content;
    m_content->setObjectName(QStringLiteral("profileScroll"));
    // Created as the screen's child; HeaderClip then takes it over, along with its buttons.
    m_header = new ProfileHeader(this);
    m_strip = new FilledBox(VorlinColors::surfaceToken, m_content);
    // The strip is handed to the clip as 'below', so the clip's height always leaves room for the
    // tab bar.
    m_clip = new HeaderClip(m_header, m_strip, m_content);
    m_strip->setObjectName(QStringLiteral("profileTabStrip"));
    auto* stripColumn = new QVBoxLayout(m_strip);
    stripColumn->setContentsMargins(0, 0, 0, 0);
    stripColumn->setSpacing(0);
    auto* stripRow = new QHBoxLayout;
    stripRow->setContentsMargins(8, 0, 0, 0);
    m_tabs = new QTabBar(m_strip);
    m_tabs->setObjectName(QStringLiteral("profileTabs"));
    m_tabs->setExpanding(false);
    m_tabs->setUsesScrollButtons(true);
    m_tabs->setDrawBase(false);
    m_tabs->setElideMode(Qt::ElideNone);
    for (const QString& label : tabLabels())
        m_tabs->addTab(label);
    stripRow->addWidget(m_tabs, 0, Qt::AlignLeft | Qt::AlignBottom);
    stripRow->addStretch(1);
    stripColumn->addLayout(stripRow);
    stripColumn->addWidget(new HorizontalDivider(m_strip));

    m_pageBox = new QWidget(m_content);
    m_pageBox->setObjectName(QStringLiteral("profileTabBody"));
    m_pageLayout = new QVBoxLayout(m_pageBox);
    m_pageLayout->setContentsMargins(0, 0, 0, 0);
    // The page takes what the header and the tab bar leave, down to nothing.
    m_pageLayout->setSizeConstraint(QLayout::SetNoConstraint);
    // An ignored vertical policy, so the page's own height request never enlarges the box.
    m_pageBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    content->setParts(m_clip, m_strip, m_pageBox);
    // Every clip placement re-runs arrange, so the page area follows the header's height.
    m_clip->placed = [content] { content->arrange(); };
    m_body->addWidget(m_content);
    // The filter watches every widget in the application, which lets wheel and focus events from
    // deep inside a page or the form reach eventFilter; the destructor removes it.
    qApp->installEventFilter(this);

    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) { showTab(index); });
    // The header is first presented with no profile, then filled in by rebuild once the provider
    // has a value.
    m_header->present();
    m_clip->relayout();
    showTab(0);
    // holdsEdits decides whether leaving must be guarded, and storeProfile's result tells the
    // guard whether saving worked.
    guardUnsavedWork(this, {.holdsWork = [this] { return holdsEdits(); },
                            .message = [] { return QStringLiteral("Your profile changes are not saved."); },
                            .save = [this] { return storeProfile(); }});
}

ProfileScreen::~ProfileScreen() {
    qApp->removeEventFilter(this);
}

void ProfileScreen::rebuild() {
    const AsyncValue<std::optional<Profile>> state = watch(profileProvider);
    // The error page shows only when there is no value at all; a failed refetch that still has an
    // old value keeps showing the content.
    if (state.hasError() && !state.hasValue()) {
        m_errorPage->setError(state.errorText());
        m_body->setCurrentWidget(m_errorPage);
        return;
    }
    if (!state.hasValue()) {
        m_body->setCurrentWidget(m_loading);
        return;
    }
    // The form is not repopulated here, so a value that arrives while editing does not overwrite
    // what is being typed.
    m_loaded = state.value();
    m_hasLoaded = true;
    m_header->present();
    m_body->setCurrentWidget(m_content);
    m_clip->relayout();
}

void ProfileScreen::showTab(int index) {
    // The page left goes now and the new one comes on the next turn, after its provider, watched by
    // nobody then, is dropped; so the new page loads its data again.
    delete m_page;
    m_page = nullptr;
    m_tab = index;
    QMetaObject::invokeMethod(
        this,
        [this, index] {
            // If the user switched tabs again before this ran, only the last chosen tab gets
            // built, and the page is never built twice.
            if (index == m_tab && !m_page)
                makePage(index);
        },
        Qt::QueuedConnection);
}

void ProfileScreen::makePage(int index) {
    switch (index) {
    case 0:
        m_page = new JobHistoryTab;
        break;
    case 1:
        m_page = new SkillsTab;
        break;
    case 2:
        m_page = new CertificationsTab;
        break;
    case 3:
        m_page = new EducationTab;
        break;
    case 4:
        m_page = new VolunteerTab;
        break;
    // Index 5 and any other index outside 0–4 give the interview prep tab.
    default:
        m_page = new InterviewPrepTab;
        break;
    }
    m_page->setParent(m_pageBox);
    m_pageLayout->addWidget(m_page);
    m_page->show();
}

// The form starts from the profile as it is when editing starts; what arrives later waits for the next
// start.
void ProfileScreen::populate(const Profile& profile) {
    m_header->fullName.edit->setText(profile.fullName);
    m_header->phone.edit->setText(profile.phone.value_or(QString()));
    m_header->location.edit->setText(profile.location.value_or(QString()));
    m_header->linkedIn.edit->setText(profile.linkedinUrl.value_or(QString()));
    m_header->summary->setPlainText(profile.summary.value_or(QString()));
    m_roles = profile.targetRoles;
    m_formAtStart = formValues();
}

// Seven strings: the five fields, the role being typed and the roles joined by newlines.
// Unsubmitted role text therefore counts as an edit.
QStringList ProfileScreen::formValues() const {
    return {m_header->fullName.edit->text(),
            m_header->phone.edit->text(),
            m_header->location.edit->text(),
            m_header->linkedIn.edit->text(),
            m_header->summary->toPlainText(),
            m_header->roleInput->text(),
            m_roles.join(u'\n')};
}

bool ProfileScreen::holdsEdits() const {
    // Outside edit mode nothing is held, whatever the fields contain.
    return m_editing && formValues() != m_formAtStart;
}

void ProfileScreen::startEditing() {
    // With no profile row, the form starts from an empty Profile.
    populate(m_loaded.value_or(Profile{}));
    m_editing = true;
    m_header->present();
    m_clip->relayout();
    // Scrolling by minus the offset returns the header to its top.
    m_clip->scrollBy(-m_clip->offset());
    m_header->fullName.edit->setFocus();
}

void ProfileScreen::cancelEditing() {
    m_editing = false;
    // Only the error messages are cleared; the field contents are overwritten by populate at the
    // next start.
    m_header->fullName.setError({});
    m_header->linkedIn.setError({});
    showHeaderView();
}

// The read-only header again, from its top: the form may have been scrolled far down.
void ProfileScreen::showHeaderView() {
    m_header->present();
    m_clip->relayout();
    m_clip->scrollBy(-m_clip->offset());
}

void ProfileScreen::addRole() {
    const QString role = m_header->roleInput->text().trimmed();
    // The text is trimmed and compared case-sensitively, so "Engineer" and "engineer" are both
    // kept, while a blank or duplicate role is dropped. The input is cleared either way.
    if (!role.isEmpty() && !m_roles.contains(role))
        m_roles.append(role);
    m_header->roleInput->clear();
    m_header->presentRoles();
}

void ProfileScreen::removeRole(const QString& role) {
    // removeOne drops the first match; addRole never stores duplicates, so that is the only one.
    m_roles.removeOne(role);
    m_header->presentRoles();
}

QCoro::Task<void> ProfileScreen::saveProfile() {
    // Drops the bool so the detached runner gets a plain task.
    co_await storeProfile();
}

QCoro::Task<bool> ProfileScreen::storeProfile() {
    // Refuses while a save is running or before any profile state has loaded.
    if (m_saving || !m_hasLoaded)
        co_return false;
    const QString name = m_header->fullName.text().trimmed();
    const QString link = m_header->linkedIn.text().trimmed();
    const bool nameOk = !name.isEmpty();
    const bool linkOk = link.isEmpty() || link.startsWith(QLatin1String("http"));
    m_header->fullName.setError(nameOk ? QString() : QStringLiteral("Full name is required"));
    m_header->linkedIn.setError(linkOk ? QString() : QStringLiteral("Enter a valid URL"));
    if (!nameOk || !linkOk)
        co_return false;
    m_saving = true;
    kit::ui::setButtonBusy(m_header->save, true);
    // Mounted tracks whether the screen still exists after each await; the container pointer is
    // guarded for the same reason.
    kit::async::Mounted<ProfileScreen> mounted(this);
    const QPointer<kit::state::ProviderContainer> container(this->container());
    const kit::ui::WriteFailure failure{.prefix = QStringLiteral("Failed to update profile: "),
                                        .look = kit::ui::FailureLook::danger};
    const bool stored = co_await kit::ui::runWrite(
        this,
        [&]() -> QCoro::Task<void> {
            Profile updated;
            if (m_loaded) {
                // Identity and timestamps come unchanged from the loaded row, including updatedAt.
                updated.id = m_loaded->id;
                updated.email = m_loaded->email;
                updated.createdAt = m_loaded->createdAt;
                updated.updatedAt = m_loaded->updatedAt;
            } else {
                // No row yet (set-up was skipped): this save creates it.
                const std::optional<kit::backend::User> user = read(currentUserProvider);
                if (!user)
                    throw std::runtime_error("Not signed in");
                updated.id = user->id;
                updated.email = user->email;
                updated.createdAt = QDateTime::currentDateTime();
                updated.updatedAt = updated.createdAt;
            }
            updated.fullName = name;
            updated.phone = trimmedOrNone(m_header->phone.text());
            updated.location = trimmedOrNone(m_header->location.text());
            updated.linkedinUrl = trimmedOrNone(link);
            updated.summary = trimmedOrNone(m_header->summary->toPlainText());
            updated.targetRoles = m_roles;
            const std::shared_ptr<ProfileRepository> repository = read(profileRepositoryProvider);
            co_await repository->upsertProfile(updated);
            // Invalidating refetches the profile, and rebuild then presents the saved values.
            if (container)
                container->invalidate(profileProvider);
            if (mounted) {
                m_editing = false;
                showHeaderView();
                kit::ui::showSnackBar(this, QStringLiteral("Profile updated successfully."));
            }
        },
        failure);
    // The busy state is reset only while the screen exists; once it is gone there is nothing left
    // to reset.
    if (mounted) {
        m_saving = false;
        kit::ui::setButtonBusy(m_header->save, false);
    }
    co_return stored;
}

bool ProfileScreen::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        // Scrolling down over a tab's page first scrolls the header away.
        auto* widget = qobject_cast<QWidget*>(watched);
        const int dy = static_cast<QWheelEvent*>(event)->angleDelta().y();
        // Only downward wheel motion over a page is taken, at half speed: a delta of -120 scrolls
        // the header 60 pixels. The event is consumed while the header can still move; once it is
        // fully hidden scrollBy returns false and the page scrolls normally.
        if (widget && dy < 0 && m_pageBox->isAncestorOf(widget) && m_clip->scrollBy(-dy / 2))
            return true;
    } else if (event->type() == QEvent::FocusIn) {
        // A control of the header that gets the focus scrolls into what the clip shows.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && m_header->isAncestorOf(widget)) {
            // Coordinates are in the header's own frame, where the shown part runs from the offset
            // down by shownHeight.
            const int top = widget->mapTo(m_header, QPoint(0, 0)).y();
            const int bottom = top + widget->height();
            const int shownTop = m_clip->offset();
            const int shownBottom = shownTop + m_clip->shownHeight();
            if (top < shownTop)
                m_clip->scrollBy(top - shownTop);
            else if (bottom > shownBottom)
                m_clip->scrollBy(std::min(bottom - shownBottom, top - shownTop));
        }
    }
    return ConsumerWidget::eventFilter(watched, event);
}

// What the page and the header leave unscrolled moves the header.
void ProfileScreen::wheelEvent(QWheelEvent* event) {
    // Wheel events no child consumed end here and move the header either way; accepting stops them
    // going further.
    m_clip->scrollBy(-event->angleDelta().y() / 2);
    event->accept();
}

void ProfileScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Fills the whole screen with the canvas colour.
    painter.fillRect(rect(), tokens(this).canvas());
}

} // namespace vorlin
