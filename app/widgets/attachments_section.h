#pragma once

#include "models/attachment.h"

#include <state/state.h>

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <utility>

class QProgressBar;
class QVBoxLayout;

namespace vorlin {

class IconTextButton;
class LoadFailure;
class StyledText;

// (record id, record type); the section always keys by the type "company".
using AttachmentsKey = std::pair<QString, QString>;

// The company's attachments, newest first; auto-disposed.
extern const kit::state::FutureProviderFamily<QList<Attachment>, AttachmentsKey> attachmentsProvider;

// The block of a company's overview that lists its attached files and adds, opens and deletes them.
// Adding picks one file (its bytes read whole, at most maxFileBytes), uploads it to storage and
// records it (a file past maxFileBytes is refused before any upload); opening downloads the file with
// the user's token (a progress bar shows while it runs) into a private file named as the user's own
// and hands that to the desktop's default application; deleting removes the stored file, then the row.
class AttachmentsSection : public kit::state::ConsumerWidget {
    Q_OBJECT

public:
    AttachmentsSection(const QString& recordType, const QString& recordId, QWidget* parent = nullptr);

    QString recordType() const { return m_recordType; }
    QString recordId() const { return m_recordId; }
    AttachmentsKey key() const { return {m_recordId, QStringLiteral("company")}; }

    // The largest file that is read and uploaded.
    static constexpr qint64 maxFileBytes = 50 * 1024 * 1024;
    // "<name> is larger than 50 MB."
    static QString tooLargeText(const QString& fileName);

protected:
    void rebuild() override;

private:
    class Tile;
    // Shows the opening bar while at least one of these lives.
    class OpeningShown {
    public:
        explicit OpeningShown(AttachmentsSection* section);
        ~OpeningShown();
        OpeningShown(const OpeningShown&) = delete;
        OpeningShown& operator=(const OpeningShown&) = delete;

    private:
        QPointer<AttachmentsSection> m_section;
    };

    QCoro::Task<void> pickAndUpload();
    QCoro::Task<void> open(Attachment attachment);
    QCoro::Task<void> remove(Attachment attachment);

    QString m_recordType;
    QString m_recordId;
    IconTextButton* m_add;
    QProgressBar* m_loading;
    QProgressBar* m_opening;
    int m_openings = 0;
    LoadFailure* m_error;
    StyledText* m_empty;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    QList<Tile*> m_tiles;
};

} // namespace vorlin
