/*
 * Builds the analytics screen: a bar chart of companies per funnel status, a response-rate card
 * and an interview-outcome pie with its legend. AnalyticsScreen::rebuild watches the current user
 * and that user's analyticsProvider entry, then picks one of four stacked pages: blank, loading,
 * failure or Body. Body::present pushes the figures into PipelineChart, the rate labels, PieChart
 * and the legend. Each chart animates over 150 ms from what it currently shows to the new values.
 * showEvent clears m_refreshed, so the next rebuild invalidates the cached figures once for that
 * visit.
 */
#include "screens/analytics/analytics_screen.h"

#include "core/app_theme.h"
#include "core/fonts.h"
#include "core/vorlin_colors.h"
#include "providers/auth_providers.h"
#include "providers/repository_providers.h"
#include "screens/analytics/analytics_data.h"
#include "widgets/app_bar.h"
#include "widgets/load_failure.h"
#include "widgets/painting.h"
#include "widgets/status_badge.h"
#include "widgets/styled_text.h"

#include <ui/centered_message.h>
#include <ui/flow_layout.h>
#include <ui/keyboard.h>

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace vorlin {

using kit::state::AsyncValue;
using kit::state::FutureProviderFamily;
using kit::state::Ref;

namespace {

// Kept per user between visits; each visit fetches again.
const FutureProviderFamily<AnalyticsData, QString> analyticsProvider{
    [](Ref& ref, const QString& userId) -> QCoro::Task<AnalyticsData> {
        // Repositories are read from the container each time the fetch runs and are passed on to
        // fetchAnalytics.
        const std::shared_ptr<CompanyRepository> companies = ref.read(companyRepositoryProvider);
        const std::shared_ptr<InterviewRepository> interviews = ref.read(interviewRepositoryProvider);
        co_return co_await fetchAnalytics(companies, interviews, userId);
    },
    {.name = "analytics"}};

// status is the key passed to countFor, label is the short text under the bar, and colour is a
// packed ARGB value.
struct Bar {
    QString status;
    QString label;
    QRgb colour;
};

// The order of these entries fixes the bars from left to right, and PipelineChart indexes them 0
// to 4 by position. Its hard-coded count of five depends on there being exactly five entries.
const QList<Bar> funnelBars{
    {QStringLiteral("Interested"), QStringLiteral("Interest"), 0xFF1976D2},
    {QStringLiteral("Applied"), QStringLiteral("Applied"), 0xFF7B1FA2},
    {QStringLiteral("In Contact"), QStringLiteral("Contact"), 0xFF0097A7},
    {QStringLiteral("Interviewing"), QStringLiteral("Interview"), 0xFFE65100},
    {QStringLiteral("Offer Received"), QStringLiteral("Offer"), 0xFF2E7D32},
};

// The same mapping colours both the pie slices and the legend dots, so the two match. Any outcome
// not listed here is grey.
QColor outcomeColour(const QString& outcome) {
    if (outcome == QLatin1String("pending"))
        return QColor::fromRgba(0xFFE65100);
    if (outcome == QLatin1String("advanced"))
        return QColor::fromRgba(0xFF1976D2);
    if (outcome == QLatin1String("rejected"))
        return QColor::fromRgba(0xFFC62828);
    if (outcome == QLatin1String("offer"))
        return QColor::fromRgba(0xFF2E7D32);
    return QColor::fromRgba(0xFF757575);
}

// This is the same ARGB value as the Offer bar and the offer outcome.
const QColor heardBackGreen = QColor::fromRgba(0xFF2E7D32);

// A card on the surface colour.
class Card : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VorlinColors& p = tokens(this);
        QPainterPath shape;
        // The half-pixel inset puts the 1 px outline on pixel centres inside the widget, so its
        // edge is not clipped.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        painter.fillPath(shape, p.surface());
        painter.setPen(QPen(p.line(), 1));
        painter.drawPath(shape);
    }
};

StyledText* sectionTitle(const QString& text, QWidget* parent) {
    auto* title = new StyledText(text, TextRole::TitleMedium, parent);
    title->setObjectName(QStringLiteral("analyticsSectionTitle"));
    title->setWeight(600);
    return title;
}

// Five bars on a value axis from 0, 24 wide with rounded tops; changes run over 150 ms.
class PipelineChart : public QWidget {
public:
    // The animation only drives a 0 to 1 progress value, and each step repaints. Both value lists
    // start as five zeros, so the first present grows the bars up from the axis.
    explicit PipelineChart(QWidget* parent)
        : QWidget(parent)
        , m_animation(new QVariantAnimation(this)) {
        setObjectName(QStringLiteral("pipelineChart"));
        setFixedHeight(200);
        m_animation->setDuration(150);
        m_animation->setEasingCurve(QEasingCurve::Linear);
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
        m_from.fill(0, 5);
        m_to.fill(0, 5);
    }

    // Counts are gathered in funnelBars order. For example, a largest count of 7 gives an axis top
    // of 9.
    void present(const AnalyticsData& data) {
        QList<double> values;
        int largest = 0;
        for (const Bar& bar : funnelBars) {
            const int count = data.countFor(bar.status);
            values << count;
            largest = std::max(largest, count);
        }
        const double top = funnelAxisTop(largest);
        QVariantList shown;
        for (double v : values)
            shown << v;
        // The properties hold the final values rather than the animated ones. They are set before
        // the early return, so they always reflect the latest data.
        setProperty("barValues", shown);
        setProperty("axisTop", top);
        // Presenting the same values again does not restart the animation.
        if (values == m_to && top == m_topTo)
            return;
        // The new animation starts from what is on screen now, interpolated if an earlier change
        // is still running. This way an update in mid-animation continues smoothly instead of
        // jumping.
        m_from = current();
        m_topFrom = currentTop();
        m_to = values;
        m_topTo = top;
        m_animation->stop();
        m_animation->start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VorlinColors& p = tokens(this);
        const QFont small = fonts::font(fonts::sans(), 10);
        const double top = currentTop();
        const QList<double> values = current();
        // Grid lines and labels at spacings that keep them apart at any top; the labels' column as wide
        // as the widest needs.
        const int step = funnelTickStep(top);
        const int grid = funnelGridStep(top);
        // This is the largest labelled tick, and it sets the label column's width. A top of 9 with
        // step 1 gives 9; a top of 12 with step 5 gives 10; a top of 150 with step 50 gives 150.
        const qint64 widest = static_cast<qint64>(top) / step * step;
        // The column is at least 28 px wide, plus room for the widest label.
        const qreal leftAxis = std::max<qreal>(28, 8 + textAdvance(small, QString::number(widest)));
        const qreal bottomAxis = 20;
        // Margins are 8 px at the top and right, with 20 px below the plot for the bar labels.
        const QRectF plot(leftAxis, 8, width() - leftAxis - 8, height() - 8 - bottomAxis);
        // A value of 0 maps to the plot's bottom edge and the current top maps to its top edge.
        auto yFor = [&](double value) { return plot.bottom() - plot.height() * value / top; };

        painter.setPen(QPen(p.lineFaint(), 1));
        for (qint64 v = 0; v <= static_cast<qint64>(top); v += grid)
            painter.drawLine(QPointF(plot.left(), yFor(v)), QPointF(plot.right(), yFor(v)));
        for (qint64 v = 0; v <= static_cast<qint64>(top); v += step) {
            const QString label = QString::number(v);
            // Labels are right-aligned 6 px left of the plot and shifted up 6 px to centre a 12 px
            // line on their grid line.
            paintTextLine(painter, small, 12, QPointF(leftAxis - 6 - textAdvance(small, label), yFor(v) - 6),
                          label, p.ink3());
        }
        // The plot is split into five equal slots, with each 24 px bar centred in its slot.
        const qreal slot = plot.width() / 5;
        for (int i = 0; i < 5; ++i) {
            const qreal centre = plot.left() + slot * (i + 0.5);
            const qreal barTop = yFor(values.value(i));
            const QRectF bar(centre - 12, barTop, 24, plot.bottom() - barTop);
            // A zero-height bar draws nothing, but its label below is still painted.
            if (bar.height() > 0) {
                QPainterPath path;
                // The corner radius is capped at the bar's height, so the curves on a very short
                // bar stay within it.
                const qreal r = std::min<qreal>(4, bar.height());
                path.moveTo(bar.left(), bar.bottom());
                path.lineTo(bar.left(), bar.top() + r);
                path.quadTo(bar.left(), bar.top(), bar.left() + r, bar.top());
                path.lineTo(bar.right() - r, bar.top());
                path.quadTo(bar.right(), bar.top(), bar.right(), bar.top() + r);
                path.lineTo(bar.right(), bar.bottom());
                path.closeSubpath();
                painter.fillPath(path, QColor::fromRgba(funnelBars[i].colour));
            }
            const QString& label = funnelBars[i].label;
            paintTextLine(painter, small, 12,
                          QPointF(centre - textAdvance(small, label) / 2, plot.bottom() + 5), label,
                          p.ink3());
        }
    }

private:
    // When the animation is not running, progress is 1, so current() and currentTop() return the
    // target values. This also holds before the first start, when the targets are the initial
    // zeros and 5.
    double progress() const {
        return m_animation->state() == QAbstractAnimation::Running ? m_animation->currentValue().toDouble()
                                                                   : 1.0;
    }
    QList<double> current() const {
        const double t = progress();
        QList<double> values;
        for (int i = 0; i < 5; ++i)
            values << m_from.value(i) + (m_to.value(i) - m_from.value(i)) * t;
        return values;
    }
    double currentTop() const { return m_topFrom + (m_topTo - m_topFrom) * progress(); }

    QVariantAnimation* m_animation;
    QList<double> m_from;
    QList<double> m_to;
    // A value of 5 equals funnelAxisTop's minimum. So a first present whose largest count is at
    // most 3 leaves the axis still while only the bars grow.
    double m_topFrom = 5;
    double m_topTo = 5;
};

// A pie without a hole, 200 high, radius 80, two apart between sections, each titled with its share.
class PieChart : public QWidget {
public:
    // Unlike PipelineChart, this chart has no starting values; m_counts is empty until present,
    // and paint then draws nothing.
    explicit PieChart(QWidget* parent)
        : QWidget(parent)
        , m_animation(new QVariantAnimation(this)) {
        setObjectName(QStringLiteral("outcomePie"));
        setFixedHeight(200);
        m_animation->setDuration(150);
        m_animation->setEasingCurve(QEasingCurve::Linear);
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }

    // Slice titles are computed once here and stored as the sliceTitles property, which paintEvent
    // reads back. For example, pending 2 and rejected 1 give a total of 3 and the titles 67% and
    // 33%.
    void present(const QList<std::pair<QString, int>>& counts) {
        if (counts == m_counts)
            return;
        m_counts = counts;
        int total = 0;
        for (const auto& entry : counts)
            total += entry.second;
        QStringList titles;
        for (const auto& entry : counts)
            titles << percentText(total > 0 ? double(entry.second) / total : 0);
        setProperty("sliceTitles", titles);
        m_animation->stop();
        m_animation->start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        int total = 0;
        for (const auto& entry : m_counts)
            total += entry.second;
        // With no counts, or only zero counts, nothing is painted.
        if (total <= 0)
            return;
        const double t = m_animation->state() == QAbstractAnimation::Running
                             ? m_animation->currentValue().toDouble()
                             : 1.0;
        const QPointF centre(width() / 2.0, height() / 2.0);
        const qreal radius = 80;
        const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        const QStringList titles = property("sliceTitles").toStringList();
        const QFont titleFont = fonts::font(fonts::sans(), 12, 700);
        // In Qt's angles, 90 degrees is 12 o'clock. The negative sweeps below turn clockwise, and
        // scaling them by t makes the pie grow clockwise from the top while animating.
        qreal start = 90;
        for (int i = 0; i < m_counts.size(); ++i) {
            const qreal sweep = -360.0 * m_counts[i].second / total * t;
            QPainterPath slice;
            slice.moveTo(centre);
            slice.arcTo(circle, start, sweep);
            slice.closeSubpath();
            painter.fillPath(slice, outcomeColour(m_counts[i].first));
            // The gap between sections: a line in the card's colour along each edge.
            if (m_counts.size() > 1) {
                painter.setPen(QPen(tokens(this).surface(), 2));
                const qreal a = qDegreesToRadians(start);
                painter.drawLine(centre, centre + QPointF(std::cos(a) * radius, -std::sin(a) * radius));
            }
            // The title sits at 60% of the radius along the slice's middle angle. The y term is
            // negated because screen y grows downward.
            const qreal middle = qDegreesToRadians(start + sweep / 2);
            const QPointF at =
                centre + QPointF(std::cos(middle) * radius * 0.6, -std::sin(middle) * radius * 0.6);
            const QString title = titles.value(i);
            // It is shifted by half its width and 7 px to centre a 14 px line on that point.
            paintTextLine(painter, titleFont, 14, at - QPointF(textAdvance(titleFont, title) / 2, 7), title,
                          Qt::white);
            start += sweep;
        }
    }

private:
    QVariantAnimation* m_animation;
    QList<std::pair<QString, int>> m_counts;
};

// A 12 px filled circle with no outline, in one fixed colour.
class Dot : public QWidget {
public:
    Dot(const QColor& colour, QWidget* parent)
        : QWidget(parent)
        , m_colour(colour) {
        setFixedSize(12, 12);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_colour);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_colour;
};

} // namespace

class AnalyticsScreen::Body : public QScrollArea {
public:
    // The page follows the viewport's width because the area's widget is resizable and horizontal
    // scrolling is off. Neither the viewport nor the page fills its background, so the screen's
    // canvas fill shows through.
    explicit Body(QWidget* parent)
        : QScrollArea(parent) {
        setObjectName(QStringLiteral("analyticsBody"));
        // Nothing in it takes the focus: the area itself does, and scrolls by keys.
        kit::ui::scrollByKeys(this);
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        auto* page = new QWidget(this);
        page->setAutoFillBackground(false);
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(16, 16, 16, 24);
        column->setSpacing(12);

        column->addWidget(sectionTitle(QStringLiteral("Pipeline Funnel"), page));
        auto* funnelCard = new Card(page);
        auto* funnelColumn = new QVBoxLayout(funnelCard);
        funnelColumn->setContentsMargins(16, 16, 16, 16);
        m_funnel = new PipelineChart(funnelCard);
        funnelColumn->addWidget(m_funnel);
        column->addWidget(funnelCard);

        column->addSpacing(12);
        column->addWidget(sectionTitle(QStringLiteral("Response Rate"), page));
        auto* rateCard = new Card(page);
        rateCard->setObjectName(QStringLiteral("responseRateCard"));
        auto* rateRow = new QHBoxLayout(rateCard);
        rateRow->setContentsMargins(20, 16, 20, 16);
        auto* rateColumn = new QVBoxLayout;
        // The text stays empty until present sets it.
        m_rate = new StyledText(QString(), TextRole::DisplaySmall, rateCard);
        m_rate->setObjectName(QStringLiteral("responseRate"));
        m_rate->setWeight(700);
        m_rate->setColorToken(VorlinColors::accentToken);
        rateColumn->addWidget(m_rate);
        rateColumn->addWidget(
            new StyledText(QStringLiteral("Response rate"), TextRole::BodyMedium, rateCard));
        rateRow->addLayout(rateColumn);
        rateRow->addStretch(1);
        auto* stats = new QVBoxLayout;
        stats->setSpacing(8);
        // rateStat returns only the value label; the caption above it is never changed again.
        m_applied = rateStat(QStringLiteral("Applied"), QStringLiteral("appliedCount"), rateCard, stats);
        m_applied->setColorToken(VorlinColors::accentToken);
        m_heardBack =
            rateStat(QStringLiteral("Heard back"), QStringLiteral("heardBackCount"), rateCard, stats);
        m_heardBack->setFixedColor(heardBackGreen);
        rateRow->addLayout(stats);
        column->addWidget(rateCard);

        column->addSpacing(12);
        column->addWidget(sectionTitle(QStringLiteral("Interview Outcomes"), page));
        auto* pieCard = new Card(page);
        pieCard->setObjectName(QStringLiteral("outcomesCard"));
        auto* pieColumn = new QVBoxLayout(pieCard);
        pieColumn->setContentsMargins(16, 16, 16, 16);
        m_noOutcomes =
            new StyledText(QStringLiteral("No interview data yet."), TextRole::BodyMedium, pieCard);
        m_noOutcomes->setObjectName(QStringLiteral("noInterviewData"));
        m_noOutcomes->setHorizontalAlignment(Qt::AlignHCenter);
        pieColumn->addWidget(m_noOutcomes);
        m_pie = new PieChart(pieCard);
        pieColumn->addWidget(m_pie);
        m_legend = new QWidget(pieCard);
        m_legend->setObjectName(QStringLiteral("outcomeLegend"));
        // Centred lines that wrap within the card's width.
        auto* legendFlow = new kit::ui::FlowLayout(m_legend, 16, 8);
        legendFlow->setCentered(true);
        pieColumn->addWidget(m_legend);
        column->addWidget(pieCard);
        column->addStretch(1);
        setWidget(page);
    }

    void present(const AnalyticsData& data) {
        m_funnel->present(data);
        // If no companies are applied, the rate shows 0%. For example, 3 heard back out of 8
        // applied gives 0.375, shown as 38%.
        const double rate = data.applied() > 0 ? double(data.heardBack()) / data.applied() : 0;
        m_rate->setText(percentText(rate));
        m_applied->setText(QString::number(data.applied()));
        m_heardBack->setText(QString::number(data.heardBack()));

        const bool none = data.outcomeCounts.isEmpty();
        m_noOutcomes->setVisible(none);
        m_pie->setVisible(!none);
        m_legend->setVisible(!none);
        // The pie receives the counts even while hidden, so it holds the latest outcomes either
        // way.
        m_pie->present(data.outcomeCounts);
        // The legend is rebuilt only when the counts change. Otherwise its entries would be torn
        // down and recreated on every rebuild.
        if (data.outcomeCounts != m_legendCounts) {
            m_legendCounts = data.outcomeCounts;
            QLayout* flow = m_legend->layout();
            // Taking item 0 until none remain empties the flow layout. Each entry widget is
            // deleted along with its layout item.
            while (QLayoutItem* item = flow->takeAt(0)) {
                delete item->widget();
                delete item;
            }
            for (const auto& [outcome, count] : data.outcomeCounts) {
                auto* entry = new QWidget(m_legend);
                entry->setObjectName(QStringLiteral("legendEntry"));
                // The outcome key is kept as a property on each entry, while the visible text
                // comes from statusLabel.
                entry->setProperty("outcome", outcome);
                auto* row = new QHBoxLayout(entry);
                row->setContentsMargins(0, 0, 0, 0);
                row->setSpacing(6);
                auto* dot = new Dot(outcomeColour(outcome), entry);
                dot->setObjectName(QStringLiteral("legendDot"));
                row->addWidget(dot, 0, Qt::AlignVCenter);
                // The slice's colour is the entry's one dot: a status badge would add its own.
                auto* label = new StyledText(statusLabel(outcome), TextRole::BodySmall, entry);
                label->setObjectName(QStringLiteral("legendLabel"));
                row->addWidget(label, 0, Qt::AlignVCenter);
                auto* number = new StyledText(QString::number(count), TextRole::BodySmall, entry);
                number->setObjectName(QStringLiteral("legendCount"));
                row->addWidget(number, 0, Qt::AlignVCenter);
                flow->addWidget(entry);
            }
        }
    }

private:
    // The caption and value are stacked right-aligned in their own layout, appended to the stats
    // column. Both are parented to the card.
    static StyledText* rateStat(const QString& label, const QString& name, QWidget* parent,
                                QVBoxLayout* column) {
        auto* box = new QVBoxLayout;
        box->setSpacing(0);
        auto* caption = new StyledText(label, TextRole::BodySmall, parent);
        caption->setHorizontalAlignment(Qt::AlignRight);
        box->addWidget(caption);
        auto* value = new StyledText(QString(), TextRole::TitleMedium, parent);
        value->setObjectName(name);
        value->setWeight(700);
        value->setHorizontalAlignment(Qt::AlignRight);
        box->addWidget(value);
        column->addLayout(box);
        return value;
    }

    PipelineChart* m_funnel;
    StyledText* m_rate;
    StyledText* m_applied;
    StyledText* m_heardBack;
    StyledText* m_noOutcomes;
    PieChart* m_pie;
    QWidget* m_legend;
    QList<std::pair<QString, int>> m_legendCounts;
};

AnalyticsScreen::AnalyticsScreen(QWidget* parent)
    : ConsumerWidget(parent) {
    setObjectName(QStringLiteral("analyticsScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_appBar = new AppBar(QStringLiteral("Analytics"), this);
    m_appBar->setAutoBack(true);
    m_appBar->setBottomLine(true);
    column->addWidget(m_appBar);
    m_pages = new QStackedWidget(this);
    m_nothing = new QWidget(m_pages);
    m_nothing->setObjectName(QStringLiteral("analyticsNothing"));
    m_pages->addWidget(m_nothing);
    // The stack order is blank, loading, failure, then body; rebuild switches between them by
    // widget, not by index.
    m_loading = kit::ui::centredLoading(m_pages);
    m_loading->setObjectName(QStringLiteral("analyticsLoading"));
    m_pages->addWidget(m_loading);
    m_failure = new LoadFailure(
        {.name = QStringLiteral("analyticsFailure"), .retryName = QStringLiteral("analyticsRetry")},
        [this] {
            // The user is read when retry is clicked, and only that user's entry is invalidated.
            // With no user signed in, retry does nothing.
            if (const std::optional<kit::backend::User> user = read(currentUserProvider))
                invalidate(analyticsProvider(user->id));
        },
        m_pages);
    m_pages->addWidget(m_failure);
    m_body = new Body(m_pages);
    m_pages->addWidget(m_body);
    column->addWidget(m_pages, 1);
}

AnalyticsScreen::~AnalyticsScreen() = default;

void AnalyticsScreen::rebuild() {
    const std::optional<kit::backend::User> user = watch(currentUserProvider);
    // With no user, the app bar is hidden and the blank page is shown.
    if (!user) {
        m_appBar->hide();
        m_pages->setCurrentWidget(m_nothing);
        return;
    }
    m_appBar->show();
    if (!m_refreshed.contains(user->id)) {
        // Fetched again once per visit; the figures shown stay until the new ones arrive.
        m_refreshed.insert(user->id);
        // An entry that does not exist yet is fetched anyway once it is watched below. An entry
        // still loading already has a fetch in flight. So only a settled entry is invalidated.
        if (container()->exists(analyticsProvider(user->id)) &&
            !read(analyticsProvider(user->id)).isLoading())
            invalidate(analyticsProvider(user->id));
    }
    const AsyncValue<AnalyticsData> figures = watch(analyticsProvider(user->id));
    // The error is checked before the value, so a failed fetch shows the failure page.
    if (figures.hasError()) {
        m_failure->setError(figures.errorText());
        m_pages->setCurrentWidget(m_failure);
        return;
    }
    if (!figures.hasValue()) {
        m_pages->setCurrentWidget(m_loading);
        return;
    }
    m_body->present(figures.value());
    m_pages->setCurrentWidget(m_body);
}

void AnalyticsScreen::showEvent(QShowEvent* event) {
    // Only shows that Qt reports as non-spontaneous count as a new visit. Shows from the window
    // system, such as restoring a window, do not.
    if (!event->spontaneous()) {
        m_refreshed.clear();
        // A rebuild is requested only when isBuilt() is true.
        if (isBuilt())
            requestRebuild();
    }
    ConsumerWidget::showEvent(event);
}

void AnalyticsScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // This is the only background fill behind the scroll area, because its viewport and page are
    // left unfilled.
    painter.fillRect(rect(), tokens(this).canvas());
}

} // namespace vorlin
