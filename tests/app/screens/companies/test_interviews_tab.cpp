/*
 * Registers a Qt Test runner with a full QApplication for this widget-free test class.
 */
#include "app_fixture.h"
#include "tab_helpers.h"

#include <QTest>

class TestInterviewsTab : public QObject {
    Q_OBJECT
};

QTEST_MAIN(TestInterviewsTab)
#include "test_interviews_tab.moc"
