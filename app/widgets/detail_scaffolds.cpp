#include "widgets/detail_scaffolds.h"

#include "core/vorlin_colors.h"
#include "widgets/icon_text_button.h"
#include "widgets/painting.h"
#include "widgets/styled_text.h"

#include <ui/centered_message.h>

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vorlin {

namespace {

class AppBar : public QWidget {
public:
    explicit AppBar(QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("appBar"));
        setFixedHeight(ScaffoldPage::appBarHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), tokens(this).surface());
    }
};

} // namespace

ScaffoldPage::ScaffoldPage(const QString& title, QWidget* body, std::function<void()> onBack, QWidget* parent)
    : QWidget(parent)
    , m_body(body) {
    auto* bar = new AppBar(this);
    auto* row = new QHBoxLayout(bar);
    // A back button sits in a slot 56 wide; the title starts 16 after it.
    row->setContentsMargins(onBack ? 6 : 16, 0, 16, 0);
    row->setSpacing(0);
    if (onBack) {
        auto* back = new IconButton(QStringLiteral("arrow_back"), 22, bar);
        back->setObjectName(QStringLiteral("appBarBack"));
        back->setToolTip(QStringLiteral("Back"));
        m_back = back;
        connect(m_back, &QAbstractButton::clicked, this, [onBack = std::move(onBack)] { onBack(); });
        row->addWidget(m_back);
        row->addSpacing(6 + 16);
    }
    m_title = new StyledText(title, TextRole::TitleLarge, bar);
    m_title->setObjectName(QStringLiteral("appBarTitle"));
    row->addWidget(m_title, 1, Qt::AlignVCenter);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar);
    if (m_body) {
        m_body->setParent(this);
        column->addWidget(m_body, 1);
    } else {
        column->addStretch(1);
    }
}

QString ScaffoldPage::title() const {
    return m_title->text();
}

void ScaffoldPage::setTitle(const QString& title) {
    m_title->setText(title);
}

void ScaffoldPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), tokens(this).canvas());
}

ScaffoldPage* detailLoadingScaffold(std::function<void()> onBack, QWidget* parent) {
    auto* page = new ScaffoldPage(QStringLiteral("Loading\u2026"), kit::ui::centredLoading(),
                                  std::move(onBack), parent);
    page->setObjectName(QStringLiteral("detailLoadingScaffold"));
    return page;
}

ScaffoldPage* detailErrorScaffold(const QString& error, std::function<void()> onBack, QWidget* parent) {
    auto* page = new ScaffoldPage(QStringLiteral("Error"), kit::ui::centredErrorText(error),
                                  std::move(onBack), parent);
    page->setObjectName(QStringLiteral("detailErrorScaffold"));
    return page;
}

StyledText* inlineErrorText(const QString& error, QWidget* parent) {
    auto* text = new StyledText(QStringLiteral("Error: ") + error, TextRole::BodyMedium, parent);
    text->setObjectName(QStringLiteral("inlineErrorText"));
    text->setWrap(true);
    return text;
}

QString errorText(const std::exception_ptr& error) {
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace vorlin
