/*
 * Registers a Qt Test runner with a full QApplication for this widget-free test class.
 */
#include "app_fixture.h"
#include "tab_helpers.h"

#include <QTest>

class TestContactsTab : public QObject {
    Q_OBJECT
};

QTEST_MAIN(TestContactsTab)
#include "test_contacts_tab.moc"
