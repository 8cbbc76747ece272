// The floor of the start-up benchmark: a window that links only QtWidgets, of the program's size, with
// one label, ending the process right after its first painted frame.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

#include <unistd.h>

namespace {

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && qobject_cast<QLabel*>(watched) && !m_seen) {
            m_seen = true;
            QMetaObject::invokeMethod(
                this, [] { _exit(0); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool m_seen = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    FirstPaint filter;
    application.installEventFilter(&filter);
    QMainWindow window;
    window.resize(1280, 820);
    window.setCentralWidget(new QLabel(QStringLiteral("Sign in")));
    window.show();
    return QApplication::exec();
}
