#include "app_fixture.h"
#include "tab_helpers.h"

#include <QTest>

class TestActionsTab : public QObject {
    Q_OBJECT
};

QTEST_MAIN(TestActionsTab)
#include "test_actions_tab.moc"
