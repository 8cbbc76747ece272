#pragma once

// Seeding the pipeline lists and finding the dashboard's parts in tests.

#include "app_fixture.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QStringList>

namespace vorlin {
class DashboardScreen;
}

// A local time on the day `days` after `day` (negative: before).
QDateTime localAt(const QDate& day, int days, QTime time);
// The application's local form of a time, and the UTC form interviews are stored in.
QString localText(const QDateTime& time);
QString utcText(const QDateTime& time);

QString insertCompanyNamed(AppFixture& app, const QString& name, const QJsonValue& status = QJsonValue());
// An interview at `at` (stored in UTC) of the company.
QString insertInterview(AppFixture& app, const QString& companyId, const QDateTime& at,
                        const QJsonObject& extra = {});
// An action item due at `due` (local, or none when invalid); `companyId` may be empty.
QString insertAction(AppFixture& app, const QString& title, const QDateTime& due, bool completed = false,
                     const QString& companyId = {}, const QJsonObject& extra = {});

// Goes to the dashboard and waits until the figures show.
vorlin::DashboardScreen* openDashboard(AppFixture& app);
// The shown figure with that label (a tile or a card), or null.
QAbstractButton* figure(vorlin::DashboardScreen* screen, const QString& label);
// The shown page of a section ("dashboardLoadingCard", "sectionError", "dashboardEmptyCard",
// "sectionRows").
QString sectionPage(vorlin::DashboardScreen* screen, const QString& section);
// The titles of a section's rows, top to bottom.
QStringList rowTitles(vorlin::DashboardScreen* screen, const QString& section);
