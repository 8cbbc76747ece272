#include "screens/resume_builder/resumes_list_screen.h"

#include "core/app_theme.h"
#include "core/dates.h"
#include "core/fonts.h"
#include "core/icons.h"
#include "core/vorlin_colors.h"
#include "providers/auth_providers.h"
#include "providers/repository_providers.h"
#include "providers/resume_providers.h"
#include "widgets/app_bar.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/empty_state.h"
#include "widgets/horizontal_divider.h"
#include "widgets/icon_text_button.h"
#include "widgets/list_page.h"
#include "widgets/painted_list.h"

#include <async/async.h>
#include <routing/router.h>

#include <QFontMetrics>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace vorlin {

using kit::state::AsyncValue;
using kit::state::FutureProvider;
using kit::state::Ref;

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

struct ResumeTile {
    QString id;
    QString title;
    QString subtitle;
};

namespace {

constexpr int kTileHeight = 72;
constexpr int kTileGap = 8;
constexpr int kSidePadding = 16;
constexpr int kTopPadding = 12;
// Free space after the last tile, so that the floating button does not cover it.
constexpr int kBottomMargin = 88;

// The card of a tile inside the rect it is painted in: after the gap above it, but for the first.
QRect tileCard(const QRect& rect, int row) {
    return rect.adjusted(kSidePadding, row == 0 ? 0 : kTileGap, -kSidePadding, 0);
}

// A resume as a card: a document icon, the title over the subtitle, a chevron at the end.
void paintTile(QPainter& painter, const QRect& part, const ResumeTile& tile, bool hovered,
               const VorlinColors& p) {
    static const QFont titleFont = fonts::font(fonts::sans(), 15, 600);
    static const QFont subtitleFont = fonts::font(fonts::sans(), 12);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(part).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(shape, hovered ? p.raised() : p.surface());
    painter.setPen(QPen(p.line(), 1));
    painter.drawPath(shape);

    const int iconSize = 24;
    const QRect icon(part.left() + 16, part.center().y() - iconSize / 2, iconSize, iconSize);
    vorlinIcon(QStringLiteral("description"), false, p.accent()).paint(&painter, icon);
    const QRect chevron(part.right() - 16 - 20, part.center().y() - 10, 20, 20);
    vorlinIcon(QStringLiteral("chevron_right"), false, p.ink3()).paint(&painter, chevron);

    const int textLeft = icon.right() + 16;
    const int textWidth = chevron.left() - 12 - textLeft;
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics subtitleMetrics(subtitleFont);
    const int textHeight = titleMetrics.height() + 2 + subtitleMetrics.height();
    int y = part.center().y() - textHeight / 2;
    painter.setFont(titleFont);
    painter.setPen(p.ink());
    painter.drawText(QRect(textLeft, y, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(tile.title, Qt::ElideRight, textWidth));
    y += titleMetrics.height() + 2;
    painter.setFont(subtitleFont);
    painter.setPen(p.ink2());
    painter.drawText(QRect(textLeft, y, textWidth, subtitleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     subtitleMetrics.elidedText(tile.subtitle, Qt::ElideRight, textWidth));
}

} // namespace

ResumesListScreen::ResumesListScreen(QWidget* parent)
    : ConsumerWidget(parent) {
    setObjectName(QStringLiteral("resumesListScreen"));
    ListPage::Setup setup;
    setup.name = QStringLiteral("resumes");
    setup.empty = {QStringLiteral("description"), QStringLiteral("No resumes yet"),
                   QStringLiteral("Tailor a resume to a specific job. Vorlin uses your profile and the job "
                                  "description to generate a customized draft you can edit."),
                   QString()};
    setup.startRoom = kTopPadding;
    setup.endRoom = kBottomMargin;
    setup.refresh = [this] { invalidate(resumesProvider); };
    m_page = new ListPage(std::move(setup));
    auto* page = new ScaffoldPage(QStringLiteral("Resumes"), m_page, {}, this);
    page->appBar()->setAutoBack(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(page);
    m_page->ensureContent();
    connect(m_page->list(), &QListView::clicked, this, [this](const QModelIndex& index) {
        push(QStringLiteral("/resumes/") + index.data(IdRole).toString());
    });

    m_newResume = new TokenIconButton(QStringLiteral("add"), VorlinColors::onAccentToken,
                                      QStringLiteral("New resume"), this);
    m_newResume->setObjectName(QStringLiteral("newResumeFab"));
    setVariant(m_newResume, variant::fab);
    connect(m_newResume, &QPushButton::clicked, this, [this] { push(QStringLiteral("/resumes/new")); });
    m_page->setFloatingButton(m_newResume);
}

void ResumesListScreen::rebuild() {
    placeFloatingButton();
    const AsyncValue<QList<Resume>> resumes = watch(resumesProvider);
    if (resumes.hasError() && !resumes.hasValue()) {
        m_page->showError(resumes.errorText());
        return;
    }
    if (!resumes.hasValue()) {
        m_page->showLoading();
        return;
    }
    const QList<Resume>& fetched = resumes.value();
    if (!m_tiles || m_tilesFrom != static_cast<const void*>(fetched.constData()) ||
        m_tiles->size() != static_cast<size_t>(fetched.size())) {
        auto tiles = std::make_shared<std::vector<ResumeTile>>();
        tiles->reserve(static_cast<size_t>(fetched.size()));
        for (const Resume& resume : fetched)
            tiles->push_back({resume.id, resume.title, resumeSubtitle(resume)});
        m_tiles = std::move(tiles);
        m_tilesFrom = fetched.constData();
        const std::shared_ptr<const std::vector<ResumeTile>> shown = m_tiles;
        PaintedListView* list = m_page->list();
        PaintedListView::Rows rows;
        rows.count = static_cast<int>(shown->size());
        rows.data = [shown](int row, int role) -> QVariant {
            const ResumeTile& tile = (*shown)[static_cast<size_t>(row)];
            switch (role) {
            case Qt::DisplayRole:
                return tile.title;
            case IdRole:
            case PaintedListView::KeyRole:
                return tile.id;
            case SubtitleRole:
                return tile.subtitle;
            default:
                return {};
            }
        };
        rows.height = [](int row, int) { return kTileHeight + (row == 0 ? 0 : kTileGap); };
        rows.paint = [shown, list](QPainter& painter, const QRect& rect, int row, bool hovered) {
            paintTile(painter, tileCard(rect, row), (*shown)[static_cast<size_t>(row)], hovered,
                      list->colors());
        };
        rows.card = tileCard;
        rows.uniformHeight = kTileHeight + kTileGap;
        list->present(std::move(rows));
    }
    m_page->showRows(static_cast<int>(fetched.size()), static_cast<int>(fetched.size()));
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
