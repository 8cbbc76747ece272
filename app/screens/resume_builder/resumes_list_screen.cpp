#include "screens/resume_builder/resumes_list_screen.h"

#include "core/app_theme.h"
#include "core/dates.h"
#include "core/fonts.h"
#include "core/icons.h"
#include "core/vorlin_colors.h"
#include "providers/auth_providers.h"
#include "providers/repository_providers.h"
#include "widgets/app_bar.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/empty_state.h"
#include "widgets/horizontal_divider.h"
#include "widgets/icon_text_button.h"

#include <async/async.h>
#include <routing/router.h>
#include <ui/centered_message.h>
#include <ui/progress_ring.h>
#include <ui/refreshable_area.h>

#include <QAbstractItemDelegate>
#include <QAbstractListModel>
#include <QFontMetrics>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vorlin {

using kit::state::AsyncValue;
using kit::state::FutureProvider;
using kit::state::Ref;

const FutureProvider<QList<Resume>> resumesProvider{[](Ref& ref) -> QCoro::Task<QList<Resume>> {
                                                        const std::optional<kit::backend::User> user =
                                                            ref.watch(currentUserProvider);
                                                        if (!user)
                                                            co_return QList<Resume>();
                                                        const std::shared_ptr<ResumeRepository> repository =
                                                            ref.watch(resumeRepositoryProvider);
                                                        co_return co_await repository->fetchAll(user->id);
                                                    },
                                                    {.autoDispose = true, .name = "resumes"}};

QString resumeSubtitle(const Resume& resume) {
    QStringList parts;
    if (resume.targetRole && !resume.targetRole->isEmpty())
        parts << *resume.targetRole;
    if (resume.targetCompany && !resume.targetCompany->isEmpty())
        parts << QStringLiteral("@ ") + *resume.targetCompany;
    // The stored time is an instant; the day shown is the user's own.
    parts << dates::usLocale().toString(resume.createdAt.toLocalTime().date(), QStringLiteral("MMM d, yyyy"));
    return parts.join(QStringLiteral(" \u2022 "));
}

class ResumeListModel : public QAbstractListModel {
public:
    enum Role { IdRole = Qt::UserRole + 1, SubtitleRole };

    using QAbstractListModel::QAbstractListModel;

    void setResumes(const QList<Resume>& resumes) {
        if (resumes.constData() == m_resumes.constData() && resumes.size() == m_resumes.size())
            return;
        beginResetModel();
        m_resumes = resumes;
        m_subtitles.clear();
        m_subtitles.reserve(resumes.size());
        for (const Resume& resume : resumes)
            m_subtitles << resumeSubtitle(resume);
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(m_resumes.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        const Resume& resume = m_resumes[index.row()];
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return resume.title;
        case IdRole:
            return resume.id;
        case SubtitleRole:
            return m_subtitles[index.row()];
        default:
            return {};
        }
    }

private:
    QList<Resume> m_resumes;
    QStringList m_subtitles;
};

namespace {

constexpr int kTileHeight = 72;
constexpr int kTileGap = 8;
constexpr int kSidePadding = 16;
constexpr int kTopPadding = 12;
// Free space after the last tile, so that the floating button does not cover it.
constexpr int kBottomMargin = 88;

// Each resume as a card: a document icon, the title over the subtitle, a chevron at the end.
class ResumeTileDelegate : public QAbstractItemDelegate {
public:
    explicit ResumeTileDelegate(QListView* view)
        : QAbstractItemDelegate(view)
        , m_view(view)
        , m_title(fonts::font(fonts::sans(), 15, 600))
        , m_subtitle(fonts::font(fonts::sans(), 12)) {}

    static QRect card(const QRect& rect, int row, int rows) {
        return rect.adjusted(kSidePadding, row == 0 ? kTopPadding : kTileGap, -kSidePadding,
                             row == rows - 1 ? -kBottomMargin : 0);
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const int rows = index.model()->rowCount();
        int height = kTileHeight + (index.row() == 0 ? kTopPadding : kTileGap);
        if (index.row() == rows - 1)
            height += kBottomMargin;
        return QSize(m_view->viewport()->width(), height);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const VorlinColors& p = tokens(m_view);
        const QRect part = card(option.rect, index.row(), index.model()->rowCount());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(part).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
        painter->fillPath(shape, hovered ? p.raised() : p.surface());
        painter->setPen(QPen(p.line(), 1));
        painter->drawPath(shape);

        const int iconSize = 24;
        const QRect icon(part.left() + 16, part.center().y() - iconSize / 2, iconSize, iconSize);
        vorlinIcon(QStringLiteral("description"), false, p.accent()).paint(painter, icon);
        const QRect chevron(part.right() - 16 - 20, part.center().y() - 10, 20, 20);
        vorlinIcon(QStringLiteral("chevron_right"), false, p.ink3()).paint(painter, chevron);

        const int textLeft = icon.right() + 16;
        const int textWidth = chevron.left() - 12 - textLeft;
        const QFontMetrics titleMetrics(m_title);
        const QFontMetrics subtitleMetrics(m_subtitle);
        const int textHeight = titleMetrics.height() + 2 + subtitleMetrics.height();
        int y = part.center().y() - textHeight / 2;
        painter->setFont(m_title);
        painter->setPen(p.ink());
        painter->drawText(
            QRect(textLeft, y, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
            titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth));
        y += titleMetrics.height() + 2;
        painter->setFont(m_subtitle);
        painter->setPen(p.ink2());
        painter->drawText(QRect(textLeft, y, textWidth, subtitleMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          subtitleMetrics.elidedText(index.data(ResumeListModel::SubtitleRole).toString(),
                                                     Qt::ElideRight, textWidth));
        painter->restore();
    }

private:
    QListView* m_view;
    QFont m_title;
    QFont m_subtitle;
};

class ResumeListView : public QListView {
public:
    explicit ResumeListView(QWidget* parent)
        : QListView(parent) {
        setObjectName(QStringLiteral("resumesList"));
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSelectionMode(QAbstractItemView::NoSelection);
        setMouseTracking(true);
        viewport()->setAttribute(Qt::WA_Hover);
        viewport()->setAutoFillBackground(false);
        setResizeMode(QListView::Adjust);
        setUniformItemSizes(false);
        verticalScrollBar()->setSingleStep(24);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        const QModelIndex index = indexAt(event->position().toPoint());
        // A release in the gaps between the cards is no tap on a tile.
        if (index.isValid() && !ResumeTileDelegate::card(visualRect(index), index.row(), model()->rowCount())
                                    .contains(event->position().toPoint())) {
            event->accept();
            return;
        }
        QListView::mouseReleaseEvent(event);
    }
};

} // namespace

ResumesListScreen::ResumesListScreen(QWidget* parent)
    : ConsumerWidget(parent) {
    setObjectName(QStringLiteral("resumesListScreen"));
    m_body = new QStackedWidget;
    m_body->setObjectName(QStringLiteral("resumesBody"));
    auto* page = new ScaffoldPage(QStringLiteral("Resumes"), m_body, {}, this);
    page->appBar()->setAutoBack(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(page);

    m_loading = new QWidget(m_body);
    m_loading->setObjectName(QStringLiteral("resumesLoading"));
    auto* loadingLayout = new QVBoxLayout(m_loading);
    loadingLayout->addWidget(new kit::ui::ProgressRing(m_loading), 0, Qt::AlignCenter);
    m_body->addWidget(m_loading);

    m_failure = new kit::ui::CenteredMessage(QString(), m_body);
    m_failure->setObjectName(QStringLiteral("resumesError"));
    m_body->addWidget(m_failure);

    m_empty = new EmptyState(
        QStringLiteral("description"), QStringLiteral("No resumes yet"),
        QStringLiteral("Tailor a resume to a specific job. Vorlin uses your profile and the job "
                       "description to generate a customized draft you can edit."),
        QString(), {}, m_body);
    m_empty->setObjectName(QStringLiteral("resumesEmpty"));
    m_body->addWidget(m_empty);

    auto* list = new ResumeListView(m_body);
    m_list = list;
    m_model = new ResumeListModel(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new ResumeTileDelegate(m_list));
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        push(QStringLiteral("/resumes/") + index.data(ResumeListModel::IdRole).toString());
    });
    m_refreshable = new kit::ui::RefreshableArea(m_list, [this]() -> QCoro::Task<void> {
        invalidate(resumesProvider);
        co_return;
    });
    m_refreshable->setObjectName(QStringLiteral("resumesRefreshable"));
    m_body->addWidget(m_refreshable);

    m_newResume = new TokenIconButton(QStringLiteral("add"), VorlinColors::onAccentToken,
                                      QStringLiteral("New resume"), this);
    m_newResume->setObjectName(QStringLiteral("newResumeFab"));
    setVariant(m_newResume, variant::fab);
    connect(m_newResume, &QPushButton::clicked, this, [this] { push(QStringLiteral("/resumes/new")); });
}

void ResumesListScreen::rebuild() {
    placeFloatingButton();
    const AsyncValue<QList<Resume>> resumes = watch(resumesProvider);
    if (resumes.hasValue()) {
        m_model->setResumes(resumes.value());
        m_body->setCurrentWidget(resumes.value().isEmpty() ? static_cast<QWidget*>(m_empty) : m_refreshable);
    } else if (resumes.hasError()) {
        m_failure->setText(QStringLiteral("Error: ") + resumes.errorText());
        m_body->setCurrentWidget(m_failure);
    } else {
        m_body->setCurrentWidget(m_loading);
    }
}

void ResumesListScreen::push(const QString& location) {
    QPointer<kit::routing::Router> router(kit::routing::Router::of(this));
    if (!router)
        return;
    kit::async::runDetached(
        [router, location]() -> QCoro::Task<void> {
            if (router)
                co_await router->push(location);
        },
        QStringLiteral("Opening ") + location);
}

void ResumesListScreen::placeFloatingButton() {
    const QSize size = m_newResume->sizeHint();
    m_newResume->setGeometry(width() - size.width() - 16, height() - size.height() - 16, size.width(),
                             size.height());
    m_newResume->raise();
}

void ResumesListScreen::resizeEvent(QResizeEvent* event) {
    ConsumerWidget::resizeEvent(event);
    placeFloatingButton();
}

} // namespace vorlin
