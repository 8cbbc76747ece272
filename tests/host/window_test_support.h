#pragma once

// What the window tests set their windows in: the screens of the offscreen platform, and content of a
// given size.

#include <QByteArray>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QRect>
#include <QTemporaryFile>
#include <QWidget>

#include <memory>

// Content whose size hint is `hint`.
class Sized : public QWidget {
public:
    explicit Sized(QSize hint)
        : m_hint(hint) {}
    QSize sizeHint() const override { return m_hint; }

private:
    QSize m_hint;
};

// The screens the offscreen platform shows to the application made while it lives, in place of its one
// 800x600 screen.
class OffscreenScreens {
public:
    // The first screen is the primary one. Windows get no frame.
    explicit OffscreenScreens(const QList<QRect>& screens)
        : m_file(std::make_unique<QTemporaryFile>(QDir::tempPath() +
                                                  QStringLiteral("/vorlin-screens-XXXXXX.json"))) {
        QJsonArray list;
        int n = 0;
        for (const QRect& screen : screens)
            list.append(QJsonObject{{"name", QStringLiteral("Screen%1").arg(++n)},
                                    {"x", screen.x()},
                                    {"y", screen.y()},
                                    {"width", screen.width()},
                                    {"height", screen.height()},
                                    {"logicalDpi", 96},
                                    {"logicalBaseDpi", 96},
                                    {"dpr", 1}});
        const QJsonObject config{{"windowFrameMargins", false}, {"screens", list}};
        if (m_file->open()) {
            m_file->write(QJsonDocument(config).toJson());
            m_file->flush();
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + m_file->fileName().toLocal8Bit());
        }
    }

private:
    std::unique_ptr<QTemporaryFile> m_file;
};

// QTEST_MAIN with the offscreen platform showing `screens`.
#define VORLIN_TEST_MAIN_ON_SCREENS(TestObject, ...)                                                         \
    int main(int argc, char** argv) {                                                                        \
        const OffscreenScreens screens(QList<QRect>{__VA_ARGS__});                                           \
        QApplication app(argc, argv);                                                                        \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        TestObject test;                                                                                     \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&test, argc, argv);                                                              \
    }
