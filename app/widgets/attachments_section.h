#pragma once

#include "models/attachment.h"

#include <state/state.h>

#include <QCoro/QCoroTask>
#include <QList>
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
// records it (a file past maxFileBytes is refused before any upload); opening hands a signed address
// that downloads the file under its own name to the link opener; deleting removes the stored file, then
// the row.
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

    QCoro::Task<void> pickAndUpload();
    QCoro::Task<void> open(Attachment attachment);
    QCoro::Task<void> remove(Attachment attachment);

    QString m_recordType;
    QString m_recordId;
    IconTextButton* m_add;
    QProgressBar* m_loading;
    LoadFailure* m_error;
    StyledText* m_empty;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    QList<Tile*> m_tiles;
};

} // namespace vorlin
