#pragma once

#include "models/resume.h"

#include <state/consumer.h>
#include <state/state.h>

#include <QList>
#include <QString>

#include <memory>
#include <vector>

class QPushButton;

namespace vorlin {

class ListPage;
struct ResumeTile;

// "role • @ company • Mar 5, 2026": the parts that are present, the date in local time.
QString resumeSubtitle(const Resume& resume);

// The stored resumes, one tile each; a tile (clicked, or Return or Space on it) opens the editor, "New
// resume" the builder.
class ResumesListScreen : public kit::state::ConsumerWidget {
    Q_OBJECT

public:
    // The values of a tile besides its title (the display role).
    enum Role { IdRole = Qt::UserRole + 1, SubtitleRole };

    explicit ResumesListScreen(QWidget* parent = nullptr);

protected:
    void rebuild() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void push(const QString& location);
    void placeFloatingButton();

    ListPage* m_page;
    QPushButton* m_newResume;
    std::shared_ptr<const std::vector<ResumeTile>> m_tiles;
    const void* m_tilesFrom = nullptr;
};

} // namespace vorlin
