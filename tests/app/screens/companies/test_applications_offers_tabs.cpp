/*
 * Registers a Qt test class with no test slots as this executable's entry point.
 */
#include "app_fixture.h"
#include "tab_helpers.h"

#include <QTest>

class TestApplicationsOffersTabs : public QObject {
    Q_OBJECT
};

QTEST_MAIN(TestApplicationsOffersTabs)
#include "test_applications_offers_tabs.moc"
