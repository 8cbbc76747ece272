/*
 * Shows one record's attachments from an auto-disposed provider family, with an Add button, a
 * loading bar, an inline error, an empty line, and a list of tiles reused by position. rebuild
 * watches the provider for the current key and shows either the loading bar, the error, the empty
 * line or the list. Uploading, opening and deleting each run as a detached coroutine that copies
 * what it needs before its first await and checks Mounted afterwards. Upload and delete go through
 * runWrite and, on success, invalidate the provider so the list reloads; open downloads with
 * progress into a second bar, whose visibility is counted by OpeningShown so overlapping opens
 * share it.
 */
#include "widgets/attachments_section.h"
#include "widgets/load_failure.h"

#include "core/dates.h"
#include "core/file_types.h"
#include "core/fonts.h"
#include "providers/repository_providers.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/icon_text_button.h"
#include "widgets/painting.h"
#include "widgets/styled_text.h"

#include <async/async.h>
#include <platform/opened_files.h>
#include <platform/platform.h>
#include <ui/keyboard.h>
#include <ui/snack_bar.h>
#include <ui/write_action.h>

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <functional>

namespace vorlin {

using kit::state::AsyncValue;
using kit::state::Ref;

const kit::state::FutureProviderFamily<QList<Attachment>, AttachmentsKey> attachmentsProvider{
    [](Ref& ref, const AttachmentsKey& key) -> QCoro::Task<QList<Attachment>> {
        const QString recordId = key.first;
        const std::shared_ptr<AttachmentRepository> repository = ref.watch(attachmentRepositoryProvider);
        co_return co_await repository->fetchAttachments(recordId);
    },
    {.autoDispose = true, .name = "attachments"}};

namespace {

// The day of the upload where the user is.
QString uploadDate(const QDateTime& createdAt) {
    // Converts to local time first, then formats with the abbreviated month name, the day without
    // padding and the four-digit year.
    return dates::usLocale().toString(createdAt.toLocalTime(), QStringLiteral("MMM d, yyyy"));
}

class FileIcon : public QWidget {
public:
    explicit FileIcon(QWidget* parent)
        : QWidget(parent) {
        setFixedSize(20, 20);
        setObjectName(QStringLiteral("attachmentIcon"));
    }
    void setIcon(const QString& icon) {
        // The icon name is set as a dynamic property as well as being painted.
        setProperty("iconName", icon);
        m_icon = icon;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintIcon(painter, m_icon, QRectF(rect()), tokens(this).ink3());
    }

private:
    QString m_icon;
};

// A 4 px progress bar without text in a padded area of its own at the end of `column`.
QProgressBar* thinBar(QWidget* parent, QVBoxLayout* column, const QString& name) {
    auto* area = new QWidget(parent);
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* bar = new QProgressBar(area);
    bar->setObjectName(name);
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    layout->addWidget(bar);
    column->addWidget(area);
    return bar;
}

} // namespace

// One attached file: its type icon, name, date and size, and the open and delete buttons.
class AttachmentsSection::Tile : public QWidget {
public:
    explicit Tile(AttachmentsSection* section)
        : QWidget(section->m_list) {
        setObjectName(QStringLiteral("attachmentTile"));
        setMinimumHeight(56);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 4, 0, 4);
        row->setSpacing(0);
        m_icon = new FileIcon(this);
        row->addWidget(m_icon, 0, Qt::AlignVCenter);
        row->addSpacing(20);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        m_name = new StyledText(QString(), TextRole::BodyLarge, this);
        m_name->setObjectName(QStringLiteral("attachmentName"));
        m_name->setSize(13);
        // An Ignored horizontal policy keeps a long name from setting the row's width.
        m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        texts->addWidget(m_name);
        m_subtitle = new StyledText(QString(), TextRole::BodySmall, this);
        m_subtitle->setObjectName(QStringLiteral("attachmentSubtitle"));
        m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        texts->addWidget(m_subtitle);
        row->addLayout(texts, 1);
        row->addSpacing(16);
        m_open = new IconButton(QStringLiteral("open_in_new"), 16, this);
        m_open->setObjectName(QStringLiteral("attachmentOpen"));
        m_open->setToolTip(QStringLiteral("Open"));
        row->addWidget(m_open, 0, Qt::AlignVCenter);
        m_delete = new IconButton(QStringLiteral("delete"), 16, this);
        m_delete->setObjectName(QStringLiteral("attachmentDelete"));
        m_delete->setToolTip(QStringLiteral("Delete"));
        m_delete->setColorToken(VorlinColors::dangerToken);
        row->addWidget(m_delete, 0, Qt::AlignVCenter);

        QObject::connect(m_open, &QAbstractButton::clicked, section, [this, section] {
            kit::async::runDetached(section->open(m_attachment), QStringLiteral("AttachmentsSection: open"));
        });
        QObject::connect(m_delete, &QAbstractButton::clicked, section, [this, section] {
            kit::async::runDetached(section->remove(m_attachment),
                                    QStringLiteral("AttachmentsSection: delete"));
        });
    }

    void present(const Attachment& attachment) {
        m_attachment = attachment;
        setProperty("attachmentId", attachment.id);
        m_icon->setIcon(iconForMime(attachment.mimeType));
        m_name->setText(attachment.fileName);
        QString subtitle = uploadDate(attachment.createdAt);
        // The size is appended after a bullet only when the attachment has one; otherwise the
        // subtitle is just the date.
        if (attachment.fileSize)
            subtitle += QStringLiteral(" \u2022 ") + formatFileSize(*attachment.fileSize);
        m_subtitle->setText(subtitle);
    }

private:
    Attachment m_attachment;
    FileIcon* m_icon;
    StyledText* m_name;
    StyledText* m_subtitle;
    IconButton* m_open;
    IconButton* m_delete;
};

AttachmentsSection::AttachmentsSection(const QString& recordType, const QString& recordId, QWidget* parent)
    : ConsumerWidget(parent)
    , m_recordType(recordType)
    , m_recordId(recordId) {
    setObjectName(QStringLiteral("attachmentsSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    auto* title = new StyledText(QStringLiteral("Attachments"), TextRole::LabelLarge, this);
    title->setObjectName(QStringLiteral("attachmentsTitle"));
    title->setWeight(600);
    header->addWidget(title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    const TextStyle& label = textStyles().labelLarge;
    m_add = new IconTextButton(QStringLiteral("attach_file"), 16, QStringLiteral("Add"),
                               fonts::font(label.family, label.size, label.weight), false, this);
    m_add->setObjectName(QStringLiteral("attachmentsAdd"));
    connect(m_add, &QAbstractButton::clicked, this, [this] {
        kit::async::runDetached(pickAndUpload(), QStringLiteral("AttachmentsSection: upload"));
    });
    header->addWidget(m_add, 0, Qt::AlignVCenter);
    column->addLayout(header);

    m_loading = thinBar(this, column, QStringLiteral("attachmentsLoading"));
    // A 0 to 0 range shows an endlessly busy bar; the loading bar is never switched to a
    // percentage.
    m_loading->setRange(0, 0);
    m_opening = thinBar(this, column, QStringLiteral("attachmentOpening"));
    m_opening->setAccessibleName(QStringLiteral("Opening the file"));

    m_error = new LoadFailure(
        {.name = QStringLiteral("attachmentsError"), .look = LoadFailure::Look::inline_},
        [this] { invalidate(attachmentsProvider(key())); }, this);
    column->addWidget(m_error);

    auto* emptyArea = new QWidget(this);
    auto* emptyLayout = new QVBoxLayout(emptyArea);
    emptyLayout->setContentsMargins(0, 0, 0, 8);
    m_empty = new StyledText(QStringLiteral("No attachments."), TextRole::BodyMedium, emptyArea);
    m_empty->setObjectName(QStringLiteral("attachmentsEmpty"));
    m_empty->setColorToken(VorlinColors::ink3Token);
    emptyLayout->addWidget(m_empty);
    column->addWidget(emptyArea);

    m_list = new QWidget(this);
    m_list->setObjectName(QStringLiteral("attachmentsList"));
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    column->addWidget(m_list);

    // Every state widget starts hidden until the first rebuild picks one.
    m_loading->parentWidget()->hide();
    m_opening->parentWidget()->hide();
    m_error->hide();
    emptyArea->hide();
    m_list->hide();
}

void AttachmentsSection::rebuild() {
    const AsyncValue<QList<Attachment>> state = watch(attachmentsProvider(key()));
    const QList<Attachment>* attachments = state.valuePtr();
    // The bar and the error show only when there is no list yet; any list present is shown
    // instead.
    const bool loading = !attachments && state.isLoading();
    const bool failed = !attachments && state.hasError();
    m_loading->parentWidget()->setVisible(loading);
    m_error->setVisible(failed);
    if (failed)
        m_error->setError(state.errorText());
    m_empty->parentWidget()->setVisible(attachments && attachments->isEmpty());
    m_list->setVisible(attachments && !attachments->isEmpty());
    if (!attachments)
        return;
    // Tiles are reused by position: extra ones are deleted from the end, missing ones appended,
    // and then every tile is given the attachment at its index.
    while (m_tiles.size() > attachments->size())
        delete m_tiles.takeLast();
    while (m_tiles.size() < attachments->size()) {
        auto* tile = new Tile(this);
        m_listLayout->addWidget(tile);
        m_tiles.append(tile);
    }
    for (qsizetype i = 0; i < attachments->size(); ++i)
        m_tiles[i]->present(attachments->at(i));
}

QString AttachmentsSection::tooLargeText(const QString& fileName) {
    // Integer division by one mebibyte: a cap of 10 MiB reads "10 MB", and any remainder is
    // dropped.
    return QStringLiteral("%1 is larger than %2 MB.").arg(fileName).arg(maxFileBytes / (1024 * 1024));
}

QCoro::Task<void> AttachmentsSection::pickAndUpload() {
    kit::async::Mounted<AttachmentsSection> mounted(this);
    // The record fields and key are copied before the first await, because the widget may be gone
    // when the picker returns.
    const QString recordType = m_recordType;
    const QString recordId = m_recordId;
    const AttachmentsKey listKey = key();

    kit::platform::PickOptions options;
    options.allowMultiple = false;
    options.withData = true;
    options.maxDataBytes = maxFileBytes;
    const std::vector<kit::platform::PickedFile> picked = co_await kit::ui::keepingFocus(
        [&] { return kit::platform::Platform::instance().filePicker().pickFiles(options); });
    if (!mounted || picked.empty())
        co_return;
    const kit::platform::PickedFile& file = picked.front();
    // The picker leaves out the bytes of a file it could not read or that is over the cap.
    if (!file.bytes || file.size > maxFileBytes || file.bytes->size() > maxFileBytes) {
        // The same test again picks the message: over the cap reads "larger than", while missing
        // bytes under the cap reads "Couldn't read".
        const bool tooLarge = file.size > maxFileBytes || (file.bytes && file.bytes->size() > maxFileBytes);
        const QString reason =
            tooLarge ? tooLargeText(file.name) : QStringLiteral("Couldn't read %1.").arg(file.name);
        kit::ui::showWriteFailure(this, QStringLiteral("Upload failed: "), reason);
        co_return;
    }

    const kit::ui::WriteFailure failure{.prefix = QStringLiteral("Upload failed: ")};
    // runWrite reports the failure with the prefix itself and returns false, so only a stored file
    // reloads the list.
    const bool stored = co_await kit::ui::runWrite(
        this,
        [&]() -> QCoro::Task<void> {
            const std::shared_ptr<AttachmentRepository> repository = read(attachmentRepositoryProvider);
            // A fresh UUID without braces becomes the new attachment's id.
            NewAttachment upload{.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
                                 .recordId = recordId,
                                 .fileName = file.name,
                                 .bytes = *file.bytes,
                                 .fileSize = file.size,
                                 .recordType = recordType};
            // Named: GCC 12 destroys a braced temporary in a co_await expression twice.
            co_await repository->addAttachment(std::move(upload));
        },
        failure);
    if (stored && mounted)
        invalidate(attachmentsProvider(listKey));
}

// The file is fetched with the user's own token and handed over as a private file: no link that
// another user of the computer could read in a process list.
QCoro::Task<void> AttachmentsSection::open(Attachment attachment) {
    kit::async::Mounted<AttachmentsSection> mounted(this);
    // The guard shows the opening bar for the whole open, on success, failure or early return.
    const OpeningShown shown(this);
    try {
        const std::shared_ptr<AttachmentRepository> repository = read(attachmentRepositoryProvider);
        // The progress callback holds a QPointer, because the download can still report after the
        // section is gone.
        const QPointer<QProgressBar> bar(m_opening);
        std::function<void(qint64, qint64)> progress = [bar](qint64 received, qint64 total) {
            // The bar stays endlessly busy until a positive total arrives, then switches to 0 to
            // 1000: 250 of 1000 bytes gives 250. min() keeps an over-report at 1000.
            if (bar && total > 0) {
                bar->setRange(0, 1000);
                bar->setValue(int(std::min(received, total) * 1000 / total));
            }
        };
        // Named: GCC 12 destroys a temporary made for a co_await expression twice.
        const QByteArray bytes = co_await repository->downloadFile(attachment.fileUrl, std::move(progress));
        // If the section went away during the download, nothing is saved or opened.
        if (!mounted)
            co_return;
        const QString path = kit::platform::OpenedFiles::save(attachment.fileName, bytes);
        if (!co_await kit::platform::Platform::instance().linkOpener().openFile(path))
            throw kit::platform::PlatformException("No application opened the file.");
    } catch (...) {
        // Failures after the section is gone are dropped without a log or snack bar.
        if (!mounted)
            co_return;
        kit::async::logCurrentException(QStringLiteral("AttachmentsSection: open"));
        kit::ui::SnackBarOptions options;
        options.duration = std::chrono::seconds(4);
        kit::ui::showSnackBar(this, QStringLiteral("Couldn't open that file."), options);
    }
}

AttachmentsSection::OpeningShown::OpeningShown(AttachmentsSection* section)
    : m_section(section) {
    // The count lets overlapping opens share one bar: the first resets it to endlessly busy and
    // shows it, and only the last to finish hides it.
    if (section->m_openings++ == 0) {
        section->m_opening->setRange(0, 0);
        section->m_opening->parentWidget()->show();
    }
}

AttachmentsSection::OpeningShown::~OpeningShown() {
    if (m_section && --m_section->m_openings == 0)
        m_section->m_opening->parentWidget()->hide();
}

QCoro::Task<void> AttachmentsSection::remove(Attachment attachment) {
    kit::async::Mounted<AttachmentsSection> mounted(this);
    const AttachmentsKey listKey = key();
    // The repository is read before the await, while the widget is known to exist.
    const std::shared_ptr<AttachmentRepository> repository = read(attachmentRepositoryProvider);
    const kit::ui::WriteFailure failure{.prefix = QStringLiteral("Failed to delete attachment: ")};
    const bool removed = co_await kit::ui::runWrite(
        this,
        [&]() -> QCoro::Task<void> {
            // Both the id and the file URL go to the repository for the delete.
            co_await repository->deleteAttachment(attachment.id, attachment.fileUrl);
        },
        failure);
    if (removed && mounted)
        invalidate(attachmentsProvider(listKey));
}

} // namespace vorlin
