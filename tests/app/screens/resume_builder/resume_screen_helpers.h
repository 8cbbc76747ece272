#pragma once

// Shared steps of the resume screen tests.

#include "app_fixture.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

class QStackedWidget;

namespace vorlin {
class ResumesListScreen;
class ResumeEditScreen;
} // namespace vorlin

// Stores a resume of the fixture's user; `values` are added to a title and a content.
QJsonObject insertResume(AppFixture& app, QJsonObject values);

// The object name of the page that the stack named `stackName` in `screen` shows.
QString shownPage(const QWidget* screen, const QString& stackName);

// Goes to "/resumes" and waits until the list has left its loading state.
vorlin::ResumesListScreen* openResumes(AppFixture& app);
// The titles and subtitles the list shows, in order.
QStringList shownTitles(const vorlin::ResumesListScreen* screen);
QStringList shownSubtitles(const vorlin::ResumesListScreen* screen);

// Pushes `location` above the current page, as a button of the application does.
void pushLocation(AppFixture& app, const QString& location);

// Saves the window as <VORLIN_SHOTS_DIR>/<name>.png when that variable is set; false when grabbing or
// saving failed.
bool saveShot(QWidget* window, const QString& name);

// Goes to "/resumes/<id>" and waits until the editor has left its loading state.
vorlin::ResumeEditScreen* openEditor(AppFixture& app, const QString& id);
