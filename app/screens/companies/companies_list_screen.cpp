#include "screens/companies/companies_list_screen.h"

#include "core/app_theme.h"
#include "core/dates.h"
#include "core/file_types.h"
#include "core/fonts.h"
#include "core/icons.h"
#include "core/vorlin_colors.h"
#include "models/company.h"
#include "providers/auth_providers.h"
#include "providers/filter_providers.h"
#include "providers/repository_providers.h"
#include "screens/companies/company_widgets.h"
#include "widgets/attachments_section.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/empty_state.h"
#include "widgets/form_fields.h"
#include "widgets/icon_text_button.h"
#include "widgets/painting.h"
#include "widgets/status_badge.h"
#include "widgets/styled_text.h"
#include "widgets/vorlin_chip.h"
#include "widgets/vorlin_list_row.h"

#include <async/async.h>
#include <platform/platform.h>
#include <routing/router.h>
#include <ui/centered_message.h>
#include <ui/dialog.h>
#include <ui/progress_ring.h>
#include <ui/refreshable_area.h>
#include <ui/snack_bar.h>

#include <QAbstractItemDelegate>
#include <QAbstractListModel>
#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextDocument>
#include <QUuid>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <memory>
#include <vector>

namespace vorlin {

using kit::state::AsyncValue;
using kit::state::FutureProvider;
using kit::state::Ref;
using kit::state::StateProvider;
using SortOption = CompaniesListScreen::SortOption;

namespace {

// ---- Providers of the screen

const FutureProvider<QList<Company>> companiesProvider{
    [](Ref& ref) -> QCoro::Task<QList<Company>> {
        const std::shared_ptr<CompanyRepository> repository = ref.watch(companyRepositoryProvider);
        co_return co_await repository->fetchCompanies();
    },
    {.autoDispose = true, .name = "companies"}};

QCoro::Task<QSet<QString>> fetchPendingCompanyIds(kit::backend::BackendClient* client, QString userId) {
    auto query = client->from(QStringLiteral("action_items"));
    query.select(QStringLiteral("company_id"))
        .eq(QStringLiteral("user_id"), userId)
        .eq(QStringLiteral("completed"), false);
    const QJsonArray rows = co_await query.execute();
    QSet<QString> ids;
    for (const QJsonValue& row : rows) {
        const QJsonValue id = row.toObject().value(QStringLiteral("company_id"));
        if (id.isString())
            ids.insert(id.toString());
    }
    co_return ids;
}

const FutureProvider<QSet<QString>> companiesWithPendingActionsProvider{
    [](Ref& ref) -> QCoro::Task<QSet<QString>> {
        const std::optional<kit::backend::User> user = ref.watch(currentUserProvider);
        if (!user)
            co_return QSet<QString>();
        kit::backend::BackendClient* client = ref.read(supabaseClientProvider);
        co_return co_await fetchPendingCompanyIds(client, user->id);
    },
    {.autoDispose = true, .name = "companiesWithPendingActions"}};

// The user the shared search and filters were last set for; a different user starts without them.
const StateProvider<std::optional<QString>> companyFiltersOwnerProvider{
    [](Ref&) { return std::optional<QString>(); }, {.name = "companyFiltersOwner"}};

// ---- Filtering and sorting

using dates::usLocale;

// The fetched list with what filtering and sorting compare worked out once.
struct IndexedCompanies {
    QList<Company> companies;
    std::vector<QString> lowerName;
    std::vector<QString> lowerIndustry;
    std::vector<QString> lowerLocation;
    std::vector<qint64> updated;
    std::vector<int> statusPosition;
    QHash<QString, int> statusCounts;
    QStringList industries;
};

std::shared_ptr<const IndexedCompanies> indexCompanies(const QList<Company>& companies) {
    auto index = std::make_shared<IndexedCompanies>();
    index->companies = companies;
    const auto n = static_cast<size_t>(companies.size());
    index->lowerName.reserve(n);
    index->lowerIndustry.reserve(n);
    index->lowerLocation.reserve(n);
    index->updated.reserve(n);
    index->statusPosition.reserve(n);
    const QStringList& statuses = pipelineStatuses();
    QSet<QString> industries;
    for (const Company& c : companies) {
        index->lowerName.push_back(c.name.toLower());
        index->lowerIndustry.push_back(c.industry ? c.industry->toLower() : QString());
        index->lowerLocation.push_back(c.location ? c.location->toLower() : QString());
        index->updated.push_back(c.updatedAt.toMSecsSinceEpoch());
        index->statusPosition.push_back(c.status ? static_cast<int>(statuses.indexOf(*c.status)) : -1);
        if (c.status)
            ++index->statusCounts[*c.status];
        if (c.industry)
            industries.insert(*c.industry);
    }
    index->industries = QStringList(industries.begin(), industries.end());
    std::sort(index->industries.begin(), index->industries.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b) < 0; });
    return index;
}

struct Filters {
    QString search;
    QSet<QString> statuses;
    std::optional<int> interest;
    std::optional<QString> industry;

    bool active() const { return !statuses.isEmpty() || interest || industry || !search.isEmpty(); }
};

// The positions in the fetched list of the companies that pass, in sort order.
std::vector<int> applyFiltersAndSort(const IndexedCompanies& index, const Filters& filters, SortOption sort,
                                     bool ascending) {
    const QString needle = filters.search.toLower();
    std::vector<int> rows;
    rows.reserve(static_cast<size_t>(index.companies.size()));
    for (int i = 0; i < index.companies.size(); ++i) {
        const Company& c = index.companies[i];
        if (!filters.statuses.isEmpty() && !(c.status && filters.statuses.contains(*c.status)))
            continue;
        if (filters.interest && c.interestLevel != filters.interest)
            continue;
        if (filters.industry && c.industry != filters.industry)
            continue;
        if (!needle.isEmpty()) {
            const auto k = static_cast<size_t>(i);
            const bool found = index.lowerName[k].contains(needle) ||
                               (c.industry && index.lowerIndustry[k].contains(needle)) ||
                               (c.location && index.lowerLocation[k].contains(needle));
            if (!found)
                continue;
        }
        rows.push_back(i);
    }
    auto compare = [&index, sort](int a, int b) -> int {
        const auto ka = static_cast<size_t>(a);
        const auto kb = static_cast<size_t>(b);
        switch (sort) {
        case SortOption::name:
            return QString::compare(index.companies[a].name, index.companies[b].name);
        case SortOption::status:
            return index.statusPosition[ka] - index.statusPosition[kb];
        case SortOption::interestLevel:
            return index.companies[a].interestLevel.value_or(0) -
                   index.companies[b].interestLevel.value_or(0);
        case SortOption::updatedDate:
            return index.updated[ka] < index.updated[kb] ? -1
                                                         : (index.updated[ka] > index.updated[kb] ? 1 : 0);
        }
        return 0;
    };
    std::stable_sort(rows.begin(), rows.end(),
                     [&](int a, int b) { return ascending ? compare(a, b) < 0 : compare(a, b) > 0; });
    return rows;
}

QString sortValue(SortOption option) {
    switch (option) {
    case SortOption::name:
        return QStringLiteral("name");
    case SortOption::status:
        return QStringLiteral("status");
    case SortOption::interestLevel:
        return QStringLiteral("interestLevel");
    case SortOption::updatedDate:
        return QStringLiteral("updatedDate");
    }
    return {};
}

// ---- The rows

constexpr int listSidePadding = 16;
constexpr int listTopPadding = 12;
// Free space after the last row, so that the floating button does not cover it.
constexpr int listBottomPadding = 100;

class CompanyListModel : public QAbstractListModel {
public:
    enum Role { IdRole = Qt::UserRole + 1, PendingRole, StatusRole, SubtitleRole, TrailingRole };

    explicit CompanyListModel(QObject* parent)
        : QAbstractListModel(parent) {}

    void present(std::shared_ptr<const IndexedCompanies> source, std::vector<int> rows,
                 QSet<QString> pending) {
        if (source == m_source && rows == m_rows) {
            if (pending != m_pending) {
                m_pending = std::move(pending);
                if (!m_rows.empty())
                    emit dataChanged(index(0), index(rowCount() - 1), {PendingRole});
            }
            return;
        }
        beginResetModel();
        m_source = std::move(source);
        m_rows = std::move(rows);
        m_pending = std::move(pending);
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }

    const Company& company(int row) const { return m_source->companies[m_rows[static_cast<size_t>(row)]]; }
    bool pending(int row) const { return m_pending.contains(company(row).id); }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        const Company& c = company(index.row());
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return c.name;
        case IdRole:
            return c.id;
        case PendingRole:
            return pending(index.row());
        case StatusRole:
            return c.status.value_or(QString());
        case SubtitleRole:
            return subtitle(c);
        case TrailingRole:
            return usLocale().toString(c.updatedAt, QStringLiteral("dd MMM"));
        default:
            return {};
        }
    }

    static QString subtitle(const Company& c) {
        QStringList parts;
        if (c.industry)
            parts << *c.industry;
        if (c.location)
            parts << *c.location;
        return parts.join(QStringLiteral(" \u00B7 "));
    }

private:
    std::shared_ptr<const IndexedCompanies> m_source;
    std::vector<int> m_rows;
    QSet<QString> m_pending;
};

// Paints each row as a part of one card: rounded at the top of the first row and the bottom of the
// last, with a divider indented 16 between rows.
class CompanyRowDelegate : public QAbstractItemDelegate {
public:
    explicit CompanyRowDelegate(QListView* view)
        : QAbstractItemDelegate(view)
        , m_view(view) {}

    void setPressed(const QPersistentModelIndex& index) { m_pressed = index; }

    static QRect cardPart(const QRect& rect, int row, int rows) {
        return rect.adjusted(listSidePadding, row == 0 ? listTopPadding : 0, -listSidePadding,
                             row == rows - 1 ? -listBottomPadding : 0);
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const int rows = index.model()->rowCount();
        int height = VorlinListRow::minimumHeight;
        if (index.row() > 0)
            height += 1;
        if (index.row() == 0)
            height += listTopPadding;
        if (index.row() == rows - 1)
            height += listBottomPadding;
        return QSize(m_view->viewport()->width(), height);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const auto* model = static_cast<const CompanyListModel*>(index.model());
        const VorlinColors& p = tokens(m_view);
        const int rows = model->rowCount();
        const int row = index.row();
        const QRect part = cardPart(option.rect, row, rows);
        constexpr qreal radius = 10;

        // The card's outline continued past this row's part, so neighbouring parts join seamlessly.
        QRectF shape(part);
        if (row > 0)
            shape.setTop(shape.top() - 2 * radius);
        if (row < rows - 1)
            shape.setBottom(shape.bottom() + 2 * radius);
        QPainterPath card;
        card.addRoundedRect(shape, radius, radius);

        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setClipRect(part);
        painter->fillPath(card, p.surface());
        QRect content = part;
        if (row > 0) {
            painter->fillRect(QRect(part.left() + 16, part.top(), part.width() - 16, 1), p.line());
            content.setTop(part.top() + 1);
        }
        painter->setClipPath(card, Qt::IntersectClip);
        const Company& c = model->company(row);
        VorlinListRow::Content rowContent;
        rowContent.dotColor = statusColor(p, c.status.value_or(QString()));
        rowContent.title = c.name;
        rowContent.subtitle = CompanyListModel::subtitle(c);
        if (model->pending(row)) {
            StatusPillSpec pill;
            pill.label = QStringLiteral("Action due");
            pill.dotToken = VorlinColors::accentToken;
            pill.backgroundToken = VorlinColors::accentTintToken;
            rowContent.pill = pill;
        }
        rowContent.trailingText = usLocale().toString(c.updatedAt, QStringLiteral("dd MMM"));
        const bool hovered = option.state.testFlag(QStyle::State_MouseOver) &&
                             part.contains(m_view->viewport()->mapFromGlobal(QCursor::pos()));
        const bool pressed = m_pressed.isValid() && m_pressed == index;
        VorlinListRow::paint(*painter, content, rowContent, p, hovered, pressed);
        painter->setClipping(false);
        painter->setPen(QPen(p.line(), 1));
        painter->setBrush(Qt::NoBrush);
        painter->setClipRect(part);
        QPainterPath border;
        border.addRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        painter->drawPath(border);
        painter->restore();
    }

private:
    QListView* m_view;
    QPersistentModelIndex m_pressed;
};

class CompanyListView : public QListView {
public:
    explicit CompanyListView(QWidget* parent)
        : QListView(parent)
        , m_model(new CompanyListModel(this))
        , m_delegate(new CompanyRowDelegate(this)) {
        setObjectName(QStringLiteral("companiesList"));
        setModel(m_model);
        setItemDelegate(m_delegate);
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSelectionMode(QAbstractItemView::NoSelection);
        setMouseTracking(true);
        viewport()->setAttribute(Qt::WA_Hover);
        viewport()->setAutoFillBackground(false);
        setResizeMode(QListView::Adjust);
        verticalScrollBar()->setSingleStep(24);
    }

    CompanyListModel* companies() const { return m_model; }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        QListView::mousePressEvent(event);
        const QModelIndex index = indexAt(event->position().toPoint());
        m_delegate->setPressed(onCard(index, event->position().toPoint()) ? index : QModelIndex());
        viewport()->update();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        m_delegate->setPressed(QModelIndex());
        viewport()->update();
        const QModelIndex index = indexAt(event->position().toPoint());
        if (!onCard(index, event->position().toPoint())) {
            // A release in the padding around the card is no tap on a row.
            QMouseEvent none(event->type(), QPointF(-1, -1), event->globalPosition(), event->button(),
                             event->buttons(), event->modifiers());
            QListView::mouseReleaseEvent(&none);
            return;
        }
        QListView::mouseReleaseEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        QListView::leaveEvent(event);
        viewport()->update();
    }
    void resizeEvent(QResizeEvent* event) override {
        QListView::resizeEvent(event);
        // Rows span the width, so their size hints change with it.
        scheduleDelayedItemsLayout();
    }

private:
    bool onCard(const QModelIndex& index, const QPoint& point) const {
        return index.isValid() &&
               CompanyRowDelegate::cardPart(visualRect(index), index.row(), m_model->rowCount())
                   .contains(point);
    }

    CompanyListModel* m_model;
    CompanyRowDelegate* m_delegate;
};

// ---- Small pieces of the forms

QPixmap starsPixmap(int count, int size, const QColor& color) {
    const qreal dpr = 2;
    QPixmap pixmap(QSize(size * 5, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int k = 0; k < count; ++k)
        paintIcon(painter, QStringLiteral("star"), QRectF(k * size, 0, size, size), color, true);
    return pixmap;
}

// Turns a vertical wheel over the chips into horizontal scrolling.
class HorizontalWheel : public QObject {
public:
    explicit HorizontalWheel(QScrollArea* area)
        : QObject(area)
        , m_area(area) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Wheel)
            return false;
        auto* wheel = static_cast<QWheelEvent*>(event);
        const int delta = wheel->angleDelta().y() != 0 ? wheel->angleDelta().y() : wheel->angleDelta().x();
        QScrollBar* bar = m_area->horizontalScrollBar();
        bar->setValue(bar->value() - delta / 2);
        return true;
    }

private:
    QScrollArea* m_area;
};

// ---- The add-company dialog

class AddCompanyDialog : public QWidget {
public:
    AddCompanyDialog(kit::state::ProviderContainer* container, kit::ui::DialogHandle<bool> handle,
                     std::function<void()> onSaved)
        : m_container(container)
        , m_handle(std::move(handle))
        , m_onSaved(std::move(onSaved)) {
        setObjectName(QStringLiteral("addCompanyDialog"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(16);

        auto* title = new StyledText(QStringLiteral("Add Company"), TextRole::TitleLarge, this);
        title->setObjectName(QStringLiteral("addCompanyTitle"));
        column->addWidget(title);

        auto* scroll = new FormScrollArea(this);
        scroll->setObjectName(QStringLiteral("addCompanyScroll"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        auto* form = new QWidget(scroll);
        form->setAutoFillBackground(false);
        auto* fields = new QVBoxLayout(form);
        fields->setContentsMargins(0, 0, 8, 0);
        fields->setSpacing(14);

        m_name = formLineEdit(QStringLiteral("companyNameField"), form);
        auto* nameBox = labelledField(QStringLiteral("Company Name *"), m_name, form);
        m_nameError = new StyledText(QStringLiteral("Name is required"), TextRole::BodySmall, nameBox);
        m_nameError->setObjectName(QStringLiteral("companyNameError"));
        m_nameError->setColorToken(VorlinColors::dangerToken);
        m_nameError->hide();
        nameBox->layout()->addWidget(m_nameError);
        fields->addWidget(nameBox);

        m_status = new QComboBox(form);
        m_status->setObjectName(QStringLiteral("companyStatusField"));
        m_status->addItems(pipelineStatuses());
        m_status->setCurrentText(QStringLiteral("Interested"));
        fields->addWidget(labelledField(QStringLiteral("Status"), m_status, form));

        auto* interest = new QWidget(form);
        auto* interestColumn = new QVBoxLayout(interest);
        interestColumn->setContentsMargins(0, 0, 0, 0);
        interestColumn->setSpacing(4);
        interestColumn->addWidget(
            new StyledText(QStringLiteral("Interest Level"), TextRole::BodySmall, interest));
        m_stars = new StarRow(32, QColor(0xFF, 0xC1, 0x07), QColor(0x9E, 0x9E, 0x9E), std::nullopt, interest);
        m_stars->setObjectName(QStringLiteral("companyInterestStars"));
        m_stars->setLevel(m_level);
        connect(m_stars, &StarRow::starTapped, this, [this](int k) {
            m_level = k;
            m_stars->setLevel(k);
        });
        interestColumn->addWidget(m_stars);
        fields->addWidget(interest);

        m_industry = formLineEdit(QStringLiteral("companyIndustryField"), form);
        fields->addWidget(labelledField(QStringLiteral("Industry"), m_industry, form));
        m_location = formLineEdit(QStringLiteral("companyLocationField"), form);
        fields->addWidget(labelledField(QStringLiteral("Location"), m_location, form));
        m_website = formLineEdit(QStringLiteral("companyWebsiteField"), form);
        m_website->setInputMethodHints(Qt::ImhUrlCharactersOnly);
        fields->addWidget(labelledField(QStringLiteral("Website URL"), m_website, form));

        m_notes = new QPlainTextEdit(form);
        m_notes->setObjectName(QStringLiteral("companyNotesField"));
        m_notes->setPlaceholderText(QStringLiteral("Initial notes about this company\u2026"));
        m_notes->setTabChangesFocus(true);
        connect(m_notes->document(), &QTextDocument::contentsChanged, this, [this] { fitNotes(); });
        fields->addWidget(labelledField(QStringLiteral("Notes"), m_notes, form));
        fitNotes();

        const TextStyle& label = textStyles().labelLarge;
        m_attach = new IconTextButton(QStringLiteral("attach_file"), 18, QStringLiteral("Attach files"),
                                      fonts::font(label.family, label.size, label.weight), true, form);
        m_attach->setObjectName(QStringLiteral("attachFilesButton"));
        connect(m_attach, &QAbstractButton::clicked, this, [this] {
            kit::async::runDetached(pickFiles(), QStringLiteral("Add company: picking files"));
        });
        fields->addWidget(m_attach, 0, Qt::AlignLeft);

        m_fileList = new QWidget(form);
        m_fileList->setObjectName(QStringLiteral("pickedFiles"));
        m_fileRows = new QVBoxLayout(m_fileList);
        m_fileRows->setContentsMargins(0, 0, 0, 0);
        m_fileRows->setSpacing(0);
        m_fileList->hide();
        fields->addWidget(m_fileList);
        fields->addStretch(1);

        scroll->setForm(form);
        column->addWidget(scroll, 1);

        auto* actions = new QHBoxLayout;
        actions->setSpacing(8);
        actions->addStretch(1);
        m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
        m_cancel->setObjectName(QStringLiteral("addCompanyCancel"));
        setVariant(m_cancel, variant::text);
        connect(m_cancel, &QPushButton::clicked, this, [this] { m_handle.cancel(); });
        m_add = new QPushButton(QStringLiteral("Add"), this);
        m_add->setObjectName(QStringLiteral("addCompanySave"));
        connect(m_add, &QPushButton::clicked, this,
                [this] { kit::async::runDetached(save(), QStringLiteral("Add company")); });
        actions->addWidget(m_cancel);
        actions->addWidget(m_add);
        column->addLayout(actions);
        setFocusProxy(m_name);
    }

private:
    void fitNotes() {
        const QFontMetricsF metrics(m_notes->font());
        const int lines = std::clamp(m_notes->document()->lineCount(), 3, 5);
        const qreal frame = 2 * (m_notes->frameWidth() + m_notes->document()->documentMargin()) + 22;
        m_notes->setFixedHeight(static_cast<int>(std::ceil(lines * metrics.lineSpacing() + frame)));
    }

    void presentFiles() {
        while (QLayoutItem* item = m_fileRows->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (int i = 0; i < static_cast<int>(m_files.size()); ++i) {
            const kit::platform::PickedFile& file = m_files[static_cast<size_t>(i)];
            auto* row = new QWidget(m_fileList);
            row->setObjectName(QStringLiteral("pickedFile"));
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 2, 0, 2);
            line->setSpacing(8);
            line->addWidget(
                new PaintedIcon(QStringLiteral("description"), 20, VorlinColors::mutedToken, row));
            auto* name = new StyledText(file.name, TextRole::BodyMedium, row);
            name->setObjectName(QStringLiteral("pickedFileName"));
            name->setSize(13);
            line->addWidget(name, 1);
            auto* size = new StyledText(formatFileSize(file.size), TextRole::BodySmall, row);
            size->setObjectName(QStringLiteral("pickedFileSize"));
            line->addWidget(size);
            auto* remove = new IconButton(QStringLiteral("close"), 18, row);
            remove->setObjectName(QStringLiteral("removePickedFile"));
            remove->setToolTip(QStringLiteral("Remove"));
            remove->setEnabled(!m_saving);
            connect(remove, &QAbstractButton::clicked, this, [this, i] {
                if (m_saving || i >= static_cast<int>(m_files.size()))
                    return;
                m_files.erase(m_files.begin() + i);
                presentFiles();
            });
            line->addWidget(remove);
            m_fileRows->addWidget(row);
        }
        m_fileList->setVisible(!m_files.empty());
    }

    QCoro::Task<void> pickFiles() {
        kit::async::Mounted<QWidget> mounted(this);
        kit::platform::PickOptions options;
        options.allowMultiple = true;
        options.withData = true;
        options.maxDataBytes = AttachmentsSection::maxFileBytes;
        std::vector<kit::platform::PickedFile> picked =
            co_await kit::platform::Platform::instance().filePicker().pickFiles(options);
        if (!mounted || picked.empty())
            co_return;
        for (auto& file : picked)
            m_files.push_back(std::move(file));
        presentFiles();
    }

    bool validate() {
        const bool ok = !m_name->text().trimmed().isEmpty();
        m_nameError->setVisible(!ok);
        setInputError(m_name, !ok);
        return ok;
    }

    void setSaving(bool saving) {
        m_saving = saving;
        m_handle.setDismissible(!saving);
        m_cancel->setEnabled(!saving);
        m_attach->setEnabled(!saving);
        for (auto* remove : m_fileList->findChildren<QAbstractButton*>(QStringLiteral("removePickedFile")))
            remove->setEnabled(!saving);
        kit::ui::setButtonBusy(m_add, saving);
    }

    QJsonObject companyRow() const {
        auto orNull = [](const QString& text) {
            const QString trimmed = text.trimmed();
            return trimmed.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(trimmed);
        };
        QJsonObject row{
            {QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {QStringLiteral("name"), m_name->text().trimmed()},
            {QStringLiteral("industry"), orNull(m_industry->text())},
            {QStringLiteral("location"), orNull(m_location->text())},
            {QStringLiteral("website"), orNull(m_website->text())},
            {QStringLiteral("status"), m_status->currentText()},
            {QStringLiteral("interest_level"), m_level},
        };
        const QString notes = m_notes->toPlainText().trimmed();
        if (!notes.isEmpty())
            row.insert(QStringLiteral("notes"), notes);
        return row;
    }

    static QCoro::Task<void> uploadOne(std::shared_ptr<AttachmentRepository> repository, QString companyId,
                                       kit::platform::PickedFile file) {
        if (!file.bytes)
            throw std::runtime_error(file.size > AttachmentsSection::maxFileBytes
                                         ? "The file is larger than 64 MB."
                                         : "The file could not be read.");
        const std::optional<QString> mimeType = guessMimeType(file.name);
        const QString path = AttachmentRepository::objectPathFor(companyId, file.name);
        const QString stored = co_await repository->uploadFile(*file.bytes, mimeType, path);
        QJsonObject values{
            {QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {QStringLiteral("record_type"), QStringLiteral("company")},
            {QStringLiteral("record_id"), companyId},
            {QStringLiteral("file_name"), file.name},
            {QStringLiteral("file_url"), stored},
            {QStringLiteral("file_size"), QJsonValue(file.size)},
            {QStringLiteral("mime_type"), mimeType ? QJsonValue(*mimeType) : QJsonValue(QJsonValue::Null)},
        };
        co_await repository->createAttachment(values);
    }

    QCoro::Task<void> save() {
        if (m_saving || !validate())
            co_return;
        if (!m_container)
            co_return;
        setSaving(true);
        kit::async::Mounted<QWidget> mounted(this);
        // Messages go to the window, which outlives the dialog.
        const QPointer<QWidget> messages(window());
        const QColor errorColour = tokens(this).danger();
        const QColor onErrorColour = tokens(this).onAccent();
        QJsonObject row = companyRow();
        const QString companyId = row.value(QStringLiteral("id")).toString();
        const std::vector<kit::platform::PickedFile> files = m_files;

        kit::ui::SnackBarOptions errorStyle;
        errorStyle.error = true;
        errorStyle.background = errorColour;
        errorStyle.textColor = onErrorColour;
        std::shared_ptr<AttachmentRepository> attachments;
        try {
            const std::shared_ptr<CompanyRepository> companies = m_container->read(companyRepositoryProvider);
            attachments = m_container->read(attachmentRepositoryProvider);
            co_await companies->createCompany(row);
        } catch (...) {
            const QString error = errorText(std::current_exception());
            if (!mounted)
                co_return;
            kit::ui::showSnackBar(this, QStringLiteral("Failed to add company: ") + error, errorStyle);
            setSaving(false);
            co_return;
        }

        QStringList failures;
        for (const kit::platform::PickedFile& file : files) {
            try {
                co_await uploadOne(attachments, companyId, file);
            } catch (...) {
                const QString error = errorText(std::current_exception());
                qWarning().noquote()
                    << QStringLiteral("Attachment upload failed for %1: %2").arg(file.name, error);
                failures << file.name + QStringLiteral(": ") + error;
            }
        }
        if (!mounted)
            co_return;
        if (m_onSaved)
            m_onSaved();
        m_handle.close(true);
        if (!failures.isEmpty() && messages) {
            errorStyle.duration = std::chrono::seconds(10);
            kit::ui::showSnackBar(
                messages,
                QStringLiteral("Company saved. %1 file(s) failed to upload.\n").arg(failures.size()) +
                    failures.join(QLatin1Char('\n')),
                errorStyle);
        }
    }

    QPointer<kit::state::ProviderContainer> m_container;
    kit::ui::DialogHandle<bool> m_handle;
    std::function<void()> m_onSaved;
    QLineEdit* m_name;
    StyledText* m_nameError;
    QComboBox* m_status;
    StarRow* m_stars;
    int m_level = 3;
    QLineEdit* m_industry;
    QLineEdit* m_location;
    QLineEdit* m_website;
    QPlainTextEdit* m_notes;
    IconTextButton* m_attach;
    QWidget* m_fileList;
    QVBoxLayout* m_fileRows;
    QPushButton* m_cancel;
    QPushButton* m_add;
    std::vector<kit::platform::PickedFile> m_files;
    bool m_saving = false;
};

} // namespace

// ---- The filter bar

class CompaniesListScreen::FilterBar : public QWidget {
public:
    struct Values {
        QHash<QString, int> counts;
        int total = 0;
        QSet<QString> selected;
        std::optional<int> interest;
        std::optional<QString> industry;
        QStringList industries;
    };

    std::function<void(const QString&)> onToggleStatus;
    std::function<void()> onClearStatuses;
    std::function<void(std::optional<int>)> onInterest;
    std::function<void(std::optional<QString>)> onIndustry;

    explicit FilterBar(QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("companyFilterBar"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);

        auto* chipsArea = new QScrollArea(this);
        chipsArea->setObjectName(QStringLiteral("statusChips"));
        chipsArea->setFixedHeight(44);
        chipsArea->setFrameShape(QFrame::NoFrame);
        chipsArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        chipsArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        chipsArea->setWidgetResizable(true);
        chipsArea->viewport()->setAutoFillBackground(false);
        chipsArea->viewport()->installEventFilter(new HorizontalWheel(chipsArea));
        auto* chips = new QWidget(chipsArea);
        chips->setAutoFillBackground(false);
        auto* chipRow = new QHBoxLayout(chips);
        chipRow->setContentsMargins(16, 8, 16, 8);
        chipRow->setSpacing(8);
        m_all = new VorlinChip(QStringLiteral("All"), 0, true, [this] {
            if (onClearStatuses)
                onClearStatuses();
        });
        m_all->setObjectName(QStringLiteral("statusChipAll"));
        chipRow->addWidget(m_all);
        for (const QString& status : pipelineStatuses()) {
            auto* chip = new VorlinChip(status, 0, false, [this, status] {
                if (onToggleStatus)
                    onToggleStatus(status);
            });
            chip->setObjectName(QStringLiteral("statusChip"));
            chipRow->addWidget(chip);
            m_chips.append(chip);
        }
        chipRow->addStretch(1);
        chipsArea->setWidget(chips);
        chips->setAutoFillBackground(false);
        column->addWidget(chipsArea);

        auto* drops = new QHBoxLayout;
        drops->setContentsMargins(16, 4, 16, 12);
        drops->setSpacing(12);
        m_interest = new QComboBox(this);
        m_interest->setObjectName(QStringLiteral("interestFilter"));
        m_interest->setIconSize(QSize(14 * 5, 14));
        m_interest->addItem(QStringLiteral("Any"));
        for (int level = 1; level <= 5; ++level) {
            m_interest->addItem(QIcon(starsPixmap(level, 14, QColor(0xFF, 0xC1, 0x07))), QString(), level);
            m_interest->setItemData(level, QStringLiteral("%1 of 5").arg(level), Qt::AccessibleTextRole);
        }
        connect(m_interest, &QComboBox::currentIndexChanged, this, [this](int index) {
            if (!onInterest || index < 0)
                return;
            const QVariant level = m_interest->itemData(index);
            onInterest(level.isValid() ? std::optional<int>(level.toInt()) : std::nullopt);
        });
        m_interestBox = labelledField(QStringLiteral("Interest"), m_interest, this);
        drops->addWidget(m_interestBox, 1);

        m_industry = new QComboBox(this);
        m_industry->setObjectName(QStringLiteral("industryFilter"));
        m_industry->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        m_industry->setMinimumContentsLength(4);
        connect(m_industry, &QComboBox::currentIndexChanged, this, [this](int index) {
            if (!onIndustry || index < 0)
                return;
            const QVariant industry = m_industry->itemData(index);
            onIndustry(industry.isValid() ? std::optional<QString>(industry.toString()) : std::nullopt);
        });
        m_industryBox = labelledField(QStringLiteral("Industry"), m_industry, this);
        drops->addWidget(m_industryBox, 1);
        column->addLayout(drops);
        column->addWidget(new HorizontalDivider(this));
    }

    void present(const Values& values) {
        m_all->setCount(values.total);
        m_all->setSelected(values.selected.isEmpty());
        for (int i = 0; i < m_chips.size(); ++i) {
            const QString& status = pipelineStatuses()[i];
            m_chips[i]->setCount(values.counts.value(status));
            m_chips[i]->setSelected(values.selected.contains(status));
        }
        {
            const QSignalBlocker blocker(m_interest);
            m_interest->setCurrentIndex(
                values.interest && *values.interest >= 1 && *values.interest <= 5 ? *values.interest : 0);
        }
        m_industryBox->setVisible(!values.industries.isEmpty());
        QStringList offered = values.industries;
        // A kept filter whose industry no company has any more still shows, so it can be changed.
        if (values.industry && !offered.contains(*values.industry))
            offered << *values.industry;
        const QSignalBlocker blocker(m_industry);
        if (offered != m_offered) {
            m_offered = offered;
            m_industry->clear();
            m_industry->addItem(QStringLiteral("Any"));
            for (const QString& industry : offered)
                m_industry->addItem(industry, industry);
        }
        m_industry->setCurrentIndex(values.industry ? static_cast<int>(offered.indexOf(*values.industry)) + 1
                                                    : 0);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), tokens(this).surface());
    }

private:
    VorlinChip* m_all;
    QList<VorlinChip*> m_chips;
    QComboBox* m_interest;
    QWidget* m_interestBox;
    QComboBox* m_industry;
    QWidget* m_industryBox;
    QStringList m_offered;
};

// ---- The screen

namespace {

// The app bar's own background.
class AppBarFrame : public QWidget {
public:
    explicit AppBarFrame(QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("companiesAppBar"));
        setFixedHeight(56);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), tokens(this).surface());
    }
};

} // namespace

struct CompaniesListScreen::ListCache {
    QList<Company> source;
    std::shared_ptr<const IndexedCompanies> index;
};

CompaniesListScreen::CompaniesListScreen(QWidget* parent)
    : ConsumerWidget(parent)
    , m_cache(std::make_unique<ListCache>()) {
    setObjectName(QStringLiteral("companiesListScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildAppBar();
    column->addWidget(m_appBar);
    column->addWidget(new HorizontalDivider(this));
    buildBody();
    column->addWidget(m_body, 1);

    m_floatingAdd = new TokenIconButton(QStringLiteral("add"), VorlinColors::onAccentToken,
                                        QStringLiteral("Add Company"), this);
    m_floatingAdd->setObjectName(QStringLiteral("addCompanyFab"));
    setVariant(m_floatingAdd, variant::fab);
    connect(m_floatingAdd, &QPushButton::clicked, this, [this] { showAddCompanyDialog(); });
    m_floatingAdd->hide();
}

CompaniesListScreen::~CompaniesListScreen() = default;

void CompaniesListScreen::buildAppBar() {
    m_appBar = new AppBarFrame(this);
    auto* row = new QHBoxLayout(m_appBar);
    row->setContentsMargins(16, 0, 8, 0);
    row->setSpacing(4);

    m_title = new StyledText(QStringLiteral("Companies"), TextRole::TitleLarge, m_appBar);
    m_title->setObjectName(QStringLiteral("companiesTitle"));
    m_title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    row->addSpacing(8);
    m_titleCount = new StyledText(QString(), TextRole::LabelSmall, m_appBar);
    m_titleCount->setObjectName(QStringLiteral("companiesTitleCount"));
    m_titleCount->setFamily(fonts::mono());
    m_titleCount->setSize(11);
    m_titleCount->setWeight(500);
    m_titleCount->setLetterSpacing(0.55);
    m_titleCount->setColorToken(VorlinColors::faintToken);
    m_titleCount->hide();
    row->addWidget(m_titleCount, 0, Qt::AlignVCenter);

    m_search = new QLineEdit(m_appBar);
    m_search->setObjectName(QStringLiteral("companySearchField"));
    m_search->setPlaceholderText(QStringLiteral("Search companies..."));
    m_search->setFrame(false);
    m_search->setStyleSheet(
        QStringLiteral("QLineEdit, QLineEdit:focus { border: none; background: transparent; "
                       "padding: 4px 0px; }"));
    m_search->hide();
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (read(companySearchQueryProvider) != text)
            notifier(companySearchQueryProvider)->set(text);
    });
    row->addWidget(m_search, 1);
    row->addStretch(0);

    m_searchButton = new IconButton(QStringLiteral("search"), 22, m_appBar);
    m_searchButton->setObjectName(QStringLiteral("searchButton"));
    m_searchButton->setToolTip(QStringLiteral("Search"));
    connect(m_searchButton, &QAbstractButton::clicked, this, [this] { setSearchShown(true); });
    row->addWidget(m_searchButton);
    m_closeSearchButton = new IconButton(QStringLiteral("close"), 22, m_appBar);
    m_closeSearchButton->setObjectName(QStringLiteral("closeSearchButton"));
    m_closeSearchButton->setToolTip(QStringLiteral("Close search"));
    m_closeSearchButton->hide();
    connect(m_closeSearchButton, &QAbstractButton::clicked, this, [this] { setSearchShown(false); });
    row->addWidget(m_closeSearchButton);

    m_sortButton = new IconButton(QStringLiteral("sort"), 22, m_appBar);
    m_sortButton->setObjectName(QStringLiteral("sortButton"));
    m_sortButton->setToolTip(QStringLiteral("Sort"));
    connect(m_sortButton, &QAbstractButton::clicked, this, [this] { showSortMenu(); });
    row->addWidget(m_sortButton);

    m_sortMenu = new QMenu(this);
    m_sortMenu->setObjectName(QStringLiteral("sortMenu"));
    connect(m_sortMenu, &QMenu::triggered, this,
            [this](QAction* action) { chooseSort(action->data().toString()); });

    m_addButton = new TokenIconButton(QStringLiteral("add"), VorlinColors::onAccentToken,
                                      QStringLiteral("Add"), m_appBar);
    m_addButton->setObjectName(QStringLiteral("addCompanyButton"));
    m_addButton->setStyleSheet(QStringLiteral("QPushButton { padding: 8px 16px 8px 12px; }"));
    connect(m_addButton, &QPushButton::clicked, this, [this] { showAddCompanyDialog(); });
    row->addSpacing(4);
    row->addWidget(m_addButton, 0, Qt::AlignVCenter);
}

void CompaniesListScreen::buildBody() {
    m_body = new QStackedWidget(this);
    m_body->setObjectName(QStringLiteral("companiesBody"));

    m_loading = kit::ui::centredLoading(m_body);
    m_loading->setObjectName(QStringLiteral("companiesLoading"));
    m_body->addWidget(m_loading);

    m_failure = new QWidget(m_body);
    m_failure->setObjectName(QStringLiteral("companiesFailure"));
    {
        auto* outer = new QVBoxLayout(m_failure);
        outer->addStretch(1);
        auto* icon =
            new PaintedIcon(QStringLiteral("error_outline"), 48, VorlinColors::dangerToken, m_failure);
        outer->addWidget(icon, 0, Qt::AlignHCenter);
        outer->addSpacing(16);
        auto* text =
            new StyledText(QStringLiteral("Failed to load companies"), TextRole::TitleMedium, m_failure);
        text->setObjectName(QStringLiteral("companiesFailureText"));
        text->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        outer->addWidget(text, 0, Qt::AlignHCenter);
        outer->addSpacing(16);
        auto* retry = new QPushButton(QStringLiteral("Retry"), m_failure);
        retry->setObjectName(QStringLiteral("companiesRetry"));
        connect(retry, &QPushButton::clicked, this, [this] { invalidate(companiesProvider); });
        outer->addWidget(retry, 0, Qt::AlignHCenter);
        outer->addStretch(1);
    }
    m_body->addWidget(m_failure);

    m_content = new QWidget(m_body);
    m_content->setObjectName(QStringLiteral("companiesContent"));
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_filterBar = new FilterBar(m_content);
    m_filterBar->onToggleStatus = [this](const QString& status) {
        QSet<QString> selected = read(companyStatusFiltersProvider);
        if (selected.contains(status))
            selected.remove(status);
        else
            selected.insert(status);
        notifier(companyStatusFiltersProvider)->set(selected);
    };
    m_filterBar->onClearStatuses = [this] { notifier(companyStatusFiltersProvider)->set(QSet<QString>()); };
    m_filterBar->onInterest = [this](std::optional<int> level) {
        notifier(companyInterestFilterProvider)->set(level);
    };
    m_filterBar->onIndustry = [this](std::optional<QString> industry) {
        notifier(companyIndustryFilterProvider)->set(industry);
    };
    column->addWidget(m_filterBar);

    m_matchCountLine = new QWidget(m_content);
    auto* countLine = new QHBoxLayout(m_matchCountLine);
    countLine->setContentsMargins(16, 12, 16, 0);
    m_matchCount = new StyledText(QString(), TextRole::BodySmall, m_matchCountLine);
    m_matchCount->setObjectName(QStringLiteral("companiesMatchCount"));
    m_matchCount->setWeight(500);
    countLine->addWidget(m_matchCount);
    m_matchCountLine->hide();
    column->addWidget(m_matchCountLine);

    m_results = new QStackedWidget(m_content);
    m_results->setObjectName(QStringLiteral("companiesResults"));
    auto* list = new CompanyListView(m_results);
    m_list = list;
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        openCompany(index.data(CompanyListModel::IdRole).toString());
    });
    m_refreshable = new kit::ui::RefreshableArea(m_list, [this]() -> QCoro::Task<void> {
        invalidate(companiesProvider);
        invalidate(companiesWithPendingActionsProvider);
        co_return;
    });
    m_refreshable->setObjectName(QStringLiteral("companiesRefreshable"));
    m_results->addWidget(m_refreshable);

    m_nothingMatches = new EmptyState(
        QStringLiteral("filter_alt_off"), QStringLiteral("Nothing matches."),
        QStringLiteral("Loosen a filter or clear the search to see your companies again."),
        QStringLiteral("Clear filters"), [this] { clearFilters(); }, m_results);
    m_nothingMatches->setObjectName(QStringLiteral("companiesNothingMatches"));
    m_results->addWidget(m_nothingMatches);
    m_noCompanies = new EmptyState(
        QStringLiteral("inbox"), QStringLiteral("No companies yet."),
        QStringLiteral("Add the first company you're looking at \u2014 even one you're "
                       "only researching. Everything you put in here is private and "
                       "yours."),
        QStringLiteral("Add company"), [this] { showAddCompanyDialog(); }, m_results);
    m_noCompanies->setObjectName(QStringLiteral("companiesEmpty"));
    m_results->addWidget(m_noCompanies);
    column->addWidget(m_results, 1);
    m_body->addWidget(m_content);
}

void CompaniesListScreen::resetFiltersForUser() {
    const std::optional<kit::backend::User> user = read(currentUserProvider);
    const std::optional<QString> id = user ? std::optional<QString>(user->id) : std::nullopt;
    if (read(companyFiltersOwnerProvider) == id)
        return;
    notifier(companyFiltersOwnerProvider)->set(id);
    notifier(companySearchQueryProvider)->set(QString());
    notifier(companyStatusFiltersProvider)->set(QSet<QString>());
    notifier(companyInterestFilterProvider)->set(std::nullopt);
    notifier(companyIndustryFilterProvider)->set(std::nullopt);
    if (m_started) {
        const QSignalBlocker blocker(m_search);
        m_search->clear();
    }
}

void CompaniesListScreen::rebuild() {
    if (!m_started) {
        resetFiltersForUser();
        m_started = true;
        listen(currentUserProvider,
               [this](const std::optional<kit::backend::User>&) { resetFiltersForUser(); });
        const QString query = read(companySearchQueryProvider);
        {
            const QSignalBlocker blocker(m_search);
            m_search->setText(query);
        }
        if (!query.isEmpty())
            setSearchShown(true);
    }
    placeFloatingButton();

    const AsyncValue<QList<Company>> companies = watch(companiesProvider);
    if (companies.hasError()) {
        m_body->setCurrentWidget(m_failure);
        m_titleCount->hide();
        return;
    }
    if (!companies.hasValue()) {
        m_body->setCurrentWidget(m_loading);
        m_titleCount->hide();
        return;
    }
    m_body->setCurrentWidget(m_content);

    ListCache& cache = *m_cache;
    const QList<Company>& fetched = companies.value();
    if (!cache.index || cache.source.constData() != fetched.constData() ||
        cache.source.size() != fetched.size()) {
        cache.source = fetched;
        cache.index = indexCompanies(fetched);
    }
    const std::shared_ptr<const IndexedCompanies> index = cache.index;

    const AsyncValue<QSet<QString>> pendingState = watch(companiesWithPendingActionsProvider);
    const QSet<QString> pending = pendingState.hasError() ? QSet<QString>() : pendingState.valueOr({});
    Filters filters;
    filters.search = watch(companySearchQueryProvider);
    filters.statuses = watch(companyStatusFiltersProvider);
    filters.interest = watch(companyInterestFilterProvider);
    filters.industry = watch(companyIndustryFilterProvider);
    if (m_search->text() != filters.search) {
        const QSignalBlocker blocker(m_search);
        m_search->setText(filters.search);
    }

    const int total = static_cast<int>(fetched.size());
    m_titleCount->setText(QString::number(total));
    m_titleCount->setVisible(!m_searchShown);

    FilterBar::Values values;
    values.counts = index->statusCounts;
    values.total = total;
    values.selected = filters.statuses;
    values.interest = filters.interest;
    values.industry = filters.industry;
    values.industries = index->industries;
    m_filterBar->present(values);

    std::vector<int> rows = applyFiltersAndSort(*index, filters, m_sort, m_ascending);
    const int passing = static_cast<int>(rows.size());
    static_cast<CompanyListView*>(m_list)->companies()->present(index, std::move(rows), pending);
    m_matchCountLine->setVisible(passing > 0 && passing < total);
    m_matchCount->setText(QStringLiteral("%1 of %2 companies").arg(passing).arg(total));
    if (passing > 0)
        m_results->setCurrentWidget(m_refreshable);
    else
        m_results->setCurrentWidget(filters.active() ? m_nothingMatches : m_noCompanies);
}

void CompaniesListScreen::setSearchShown(bool shown) {
    m_searchShown = shown;
    m_title->setVisible(!shown);
    m_titleCount->setVisible(!shown && m_body->currentWidget() == m_content);
    m_search->setVisible(shown);
    m_searchButton->setVisible(!shown);
    m_closeSearchButton->setVisible(shown);
    if (shown) {
        m_search->setFocus(Qt::OtherFocusReason);
    } else {
        m_search->clear();
        notifier(companySearchQueryProvider)->set(QString());
    }
    requestRebuild();
}

void CompaniesListScreen::showSortMenu() {
    m_sortMenu->clear();
    const QColor primary = tokens(this).accent();
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    const QIcon none(blank);
    const QList<std::pair<SortOption, QString>> keys{
        {SortOption::updatedDate, QStringLiteral("Last Updated")},
        {SortOption::name, QStringLiteral("Name")},
        {SortOption::status, QStringLiteral("Status")},
        {SortOption::interestLevel, QStringLiteral("Interest Level")}};
    for (const auto& [key, label] : keys) {
        QAction* action = m_sortMenu->addAction(
            key == m_sort ? vorlinIcon(QStringLiteral("check"), false, primary) : none, label);
        action->setData(sortValue(key));
    }
    m_sortMenu->addSeparator();
    QAction* direction = m_sortMenu->addAction(
        vorlinIcon(m_ascending ? QStringLiteral("arrow_upward") : QStringLiteral("arrow_downward"), false,
                   tokens(this).ink2()),
        m_ascending ? QStringLiteral("Ascending") : QStringLiteral("Descending"));
    direction->setData(QStringLiteral("toggle-direction"));
    m_sortMenu->popup(m_sortButton->mapToGlobal(QPoint(0, m_sortButton->height())));
}

void CompaniesListScreen::chooseSort(const QString& value) {
    if (value == QLatin1String("toggle-direction"))
        m_ascending = !m_ascending;
    else if (value == QLatin1String("name"))
        m_sort = SortOption::name;
    else if (value == QLatin1String("status"))
        m_sort = SortOption::status;
    else if (value == QLatin1String("interestLevel"))
        m_sort = SortOption::interestLevel;
    else if (value == QLatin1String("updatedDate"))
        m_sort = SortOption::updatedDate;
    else
        return;
    requestRebuild();
}

void CompaniesListScreen::clearFilters() {
    notifier(companyStatusFiltersProvider)->set(QSet<QString>());
    notifier(companyInterestFilterProvider)->set(std::nullopt);
    notifier(companyIndustryFilterProvider)->set(std::nullopt);
    notifier(companySearchQueryProvider)->set(QString());
    {
        const QSignalBlocker blocker(m_search);
        m_search->clear();
    }
    requestRebuild();
}

void CompaniesListScreen::openCompany(const QString& id) {
    if (id.isEmpty())
        return;
    QPointer<kit::routing::Router> router(kit::routing::Router::of(this));
    if (!router)
        return;
    const QString location = QStringLiteral("/companies/") + id;
    kit::async::runDetached(
        [router, location]() -> QCoro::Task<void> {
            if (router)
                co_await router->push(location);
        },
        QStringLiteral("Opening a company"));
}

void CompaniesListScreen::showAddCompanyDialog() {
    QPointer<CompaniesListScreen> self(this);
    QPointer<kit::state::ProviderContainer> container(this->container());
    kit::async::runDetached(
        [self, container]() -> QCoro::Task<void> {
            if (!self || !container)
                co_return;
            std::function<void()> onSaved = [self] {
                if (self)
                    self->invalidate(companiesProvider);
            };
            std::function<QWidget*(kit::ui::DialogHandle<bool>)> build =
                [container, onSaved](kit::ui::DialogHandle<bool> handle) -> QWidget* {
                return new AddCompanyDialog(container, std::move(handle), onSaved);
            };
            kit::ui::DialogOptions options;
            options.maxWidth = 520;
            co_await kit::ui::showDialog<bool>(self, std::move(build), options);
        },
        QStringLiteral("Add company dialog"));
}

void CompaniesListScreen::placeFloatingButton() {
    const QWidget* w = window();
    const bool wide = (w ? w->width() : width()) >= wideMinWidth;
    m_addButton->setVisible(wide);
    m_floatingAdd->setVisible(!wide);
    if (!wide) {
        const QSize size = m_floatingAdd->sizeHint();
        m_floatingAdd->setGeometry(width() - size.width() - 16, height() - size.height() - 16, size.width(),
                                   size.height());
        m_floatingAdd->raise();
    }
}

void CompaniesListScreen::resizeEvent(QResizeEvent* event) {
    ConsumerWidget::resizeEvent(event);
    placeFloatingButton();
}

void CompaniesListScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), tokens(this).canvas());
}

} // namespace vorlin
