/*
 * Shows Qt file dialogs for opening and saving files and turns the chosen paths into results.
 * makeDialog builds a modal dialog sized to the parent window. pickFiles and saveFile set its
 * mode, filter and suggestion, and choose awaits its end without a nested event loop. For opened
 * files, describe adds the name, absolute path, size and, within a byte limit, the contents.
 */
#include "file_picker_plugin.h"

#include <QCoro/QCoroSignal>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTreeView>

namespace vorlin::host {

using namespace std::chrono_literals;
using kit::platform::PickedFile;
using kit::platform::PickOptions;
using kit::platform::PlatformException;
using kit::platform::SaveOptions;

namespace {

// Emits `done` once, when the dialog finishes or is destroyed (its window closed underneath it).
class DialogOutcome : public QObject {
    Q_OBJECT
public:
    explicit DialogOutcome(QFileDialog* dialog) {
        connect(dialog, &QDialog::finished, this, &DialogOutcome::done);
        // A dialog destroyed before it finishes counts as cancelled, so the awaiting coroutine
        // always resumes.
        connect(dialog, &QObject::destroyed, this, [this] { Q_EMIT done(QDialog::Rejected); });
    }
Q_SIGNALS:
    void done(int result);
};

// Shows the dialog without a nested event loop; the chosen paths, or none when cancelled.
QCoro::Task<QStringList> choose(QFileDialog* dialog) {
    QPointer<QFileDialog> guard(dialog);
    DialogOutcome outcome(dialog);
    // The awaitable is created before the dialog is opened, so the done signal is already
    // connected when the dialog can finish.
    auto finished = qCoro(&outcome, &DialogOutcome::done, -1ms);
    dialog->open();
    const auto result = co_await std::move(finished);
    // Null if the dialog was destroyed while open; the result is then an empty list, the same as
    // cancelling.
    if (!guard)
        co_return QStringList{};
    const QStringList paths =
        result.value_or(QDialog::Rejected) == QDialog::Accepted ? guard->selectedFiles() : QStringList{};
    // The dialog is deleted only after its selection has been read.
    guard->deleteLater();
    co_return paths;
}

// Qt's own dialog (no desktop dialog answers) opens too small for its detail columns: it is sized to
// the window, and the columns after the name fit their usual texts.
void fitColumns(QFileDialog* dialog, QWidget* parent) {
    QSize size(900, 560);
    // For example, an 800×600 parent window caps the size at 760×560, and the lower bound keeps
    // any result at least 640×400.
    if (parent)
        size = size.boundedTo(parent->window()->size() - QSize(40, 40)).expandedTo(QSize(640, 400));
    dialog->resize(size);
    // The tree view exists only in Qt's own widget dialog; when it is absent, only the size is
    // changed.
    auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!tree)
        return;
    QHeaderView* header = tree->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    const QFontMetrics metrics(tree->font());
    const char* samples[] = {"1,023.9 KiB", "PDF document ", "12/31/2026 12:59 PM"};
    // Columns 1 to 3, as far as the header has them, get the width of their sample text plus 32
    // pixels of padding.
    for (int column = 1; column <= 3 && column < header->count(); ++column)
        header->resizeSection(column, metrics.horizontalAdvance(QLatin1String(samples[column - 1])) + 32);
}

QFileDialog* makeDialog(QWidget* parent, const QString& title) {
    auto* dialog = new QFileDialog(parent, title);
    // Window-modal over a parent, otherwise modal for the whole application.
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    fitColumns(dialog, parent);
    return dialog;
}

} // namespace

FilePickerPlugin::FilePickerPlugin(QWidget* dialogParent)
    : m_dialogParent(dialogParent) {}

void FilePickerPlugin::registerWith(kit::platform::Platform& platform) {
    platform.setFilePicker(shared_from_this());
    platform.recordRegistration(name());
}

// ["png", "jpg"] becomes "Files (*.png *.jpg)"; no extensions means no filter.
QString FilePickerPlugin::nameFilter(const QStringList& extensions) {
    if (extensions.isEmpty())
        return {};
    QStringList patterns;
    for (const QString& extension : extensions)
        patterns << QStringLiteral("*.") + extension;
    return QStringLiteral("Files (%1)").arg(patterns.join(u' '));
}

std::vector<PickedFile> FilePickerPlugin::describe(const QStringList& paths, const PickOptions& options) {
    std::vector<PickedFile> files;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        PickedFile file{info.fileName(), info.absoluteFilePath(), info.size(), std::nullopt};
        // Contents are read only when asked for and when the size read earlier is within the
        // limit; larger files come back without bytes.
        if (options.withData && file.size <= options.maxDataBytes) {
            QFile in(file.path);
            if (!in.open(QIODevice::ReadOnly))
                throw PlatformException(
                    QStringLiteral("The file \"%1\" could not be read.").arg(file.name).toStdString());
            // The file may have grown since its size was read.
            QByteArray bytes = in.read(options.maxDataBytes + 1);
            // Reading one byte past the limit detects a file that grew beyond it; its bytes are
            // then dropped and the earlier size kept. Otherwise size becomes the count actually
            // read.
            if (bytes.size() <= options.maxDataBytes) {
                file.size = bytes.size();
                file.bytes = std::move(bytes);
            }
        }
        files.push_back(std::move(file));
    }
    return files;
}

QCoro::Task<std::vector<PickedFile>> FilePickerPlugin::pickFiles(PickOptions options) {
    auto* dialog = makeDialog(m_dialogParent, options.dialogTitle);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(options.allowMultiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (const QString filter = nameFilter(options.allowedExtensions); !filter.isEmpty())
        dialog->setNameFilter(filter);
    // A cancelled dialog yields no paths, and so an empty vector.
    const QStringList paths = co_await choose(dialog);
    co_return describe(paths, options);
}

QCoro::Task<std::optional<QString>> FilePickerPlugin::saveFile(SaveOptions options) {
    auto* dialog = makeDialog(m_dialogParent, options.dialogTitle);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (const QString filter = nameFilter(options.allowedExtensions); !filter.isEmpty())
        dialog->setNameFilter(filter);
    if (!options.allowedExtensions.isEmpty())
        dialog->setDefaultSuffix(options.allowedExtensions.first());
    if (!options.suggestedName.isEmpty())
        dialog->selectFile(options.suggestedName);
    const QStringList paths = co_await choose(dialog);
    // Cancelling gives nullopt; otherwise the first selected path is returned.
    if (paths.isEmpty())
        co_return std::nullopt;
    co_return paths.first();
}

} // namespace vorlin::host

#include "file_picker_plugin.moc"
