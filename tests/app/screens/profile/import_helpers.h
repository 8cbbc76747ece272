#pragma once

// Driving the resume import screen against the AI stand-in and the local backend, in tests.

#include "profile_helpers.h"

#include <ai_stand_in.h>

#include "screens/profile/resume_import_screen.h"

#include <QJsonObject>
#include <QString>

#include <memory>

// The application signed in, on the profile screen with the import pushed above it, the AI client
// pointed at a stand-in and its key in the keychain.
class ImportFixture {
public:
    explicit ImportFixture(const QString& tag, QSize windowSize = QSize(1100, 760));
    ~ImportFixture();

    // Starts the application; `onProfile` pushes the import above the profile screen, else it is opened
    // alone.
    vorlin::ResumeImportScreen* open(bool onProfile = false);

    // Picks `name` with `bytes` (its size their length unless given) and presses "Choose file".
    void pick(const QString& name, const QByteArray& bytes, qint64 size = -1);
    // Picks a file and waits for the review, or for the pick-file step with an error.
    void pickUntilSettled(const QString& name = QStringLiteral("resume.pdf"),
                          const QByteArray& bytes = "%PDF-1.4");

    vorlin::ResumeImportScreen* screen() const;
    QString errorShown() const; // the error card's text, or "<none>" while it is hidden

    AppFixture app;
    AiStandIn ai;

private:
    QByteArray m_previousUrl;
};

// {"profile": header} plus the given lists.
QJsonObject resumeInput(const QJsonObject& header, const QJsonObject& lists = {});

// The selected segment's label of each visible entry row, top to bottom.
QStringList choices(QWidget* root);
// Chooses `label` on the entry row at `index` (top to bottom).
void choose(QWidget* root, int index, const QString& label);
// The (section, result) rows of the saving or done view, top to bottom.
QList<QPair<QString, QString>> results(QWidget* root);
