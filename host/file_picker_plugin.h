#pragma once

#include <platform/platform.h>

#include <QPointer>
#include <QWidget>

namespace vorlin::host {

// Open and save dialogs (QFileDialog), shown window-modal over the main window without blocking the
// event loop.
class FilePickerPlugin final : public kit::platform::FilePicker,
                               public std::enable_shared_from_this<FilePickerPlugin> {
public:
    explicit FilePickerPlugin(QWidget* dialogParent = nullptr);

    QString name() const { return QStringLiteral("FilePickerPlugin"); }
    void registerWith(kit::platform::Platform& platform);

    QCoro::Task<std::vector<kit::platform::PickedFile>>
    pickFiles(kit::platform::PickOptions options) override;
    QCoro::Task<std::optional<QString>> saveFile(kit::platform::SaveOptions options) override;

    // Describes the chosen files and, when asked, reads those within the size cap. The size is taken
    // from the file system before reading. Throws PlatformException when a file cannot be read.
    static std::vector<kit::platform::PickedFile> describe(const QStringList& paths,
                                                           const kit::platform::PickOptions& options);
    // "Files (*.pdf *.docx)" for {"pdf", "docx"}; empty for no extensions.
    static QString nameFilter(const QStringList& extensions);

private:
    QPointer<QWidget> m_dialogParent;
};

} // namespace vorlin::host
