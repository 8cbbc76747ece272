/*
 * Asks the user for one résumé file and turns the picker's outcome into a ResumeFilePick: empty
 * when nothing was chosen, an error text when the pick failed or the file is over
 * resumeFileCapBytes, and otherwise the file with its data.
 */
#include "widgets/resume_file_pick.h"

#include "widgets/detail_scaffolds.h"

#include <ui/keyboard.h>

#include <exception>

namespace vorlin {

QString resumeFileTooLargeText(qint64 size) {
    return QStringLiteral("File is too large. The cap is 4 MB; this is %1 MB.")
        .arg(QString::number(static_cast<double>(size) / 1048576.0, 'f', 1));
}

QCoro::Task<ResumeFilePick> pickResumeFile() {
    kit::platform::PickOptions options;
    options.allowedExtensions = {QStringLiteral("pdf"), QStringLiteral("docx")};
    options.allowMultiple = false;
    options.withData = true;
    options.maxDataBytes = resumeFileCapBytes;
    std::vector<kit::platform::PickedFile> files;
    try {
        files = co_await kit::ui::keepingFocus(
            [&] { return kit::platform::Platform::instance().filePicker().pickFiles(options); });
    } catch (...) {
        // A file that cannot be read.
        co_return ResumeFilePick{.file = std::nullopt, .error = errorText(std::current_exception())};
    }
    if (files.empty())
        co_return ResumeFilePick{};
    kit::platform::PickedFile file = std::move(files.front());
    // The size is checked here as well, so an oversized file yields the message with its size
    // instead of a file.
    if (file.size > resumeFileCapBytes)
        co_return ResumeFilePick{.file = std::nullopt, .error = resumeFileTooLargeText(file.size)};
    co_return ResumeFilePick{.file = std::move(file), .error = std::nullopt};
}

} // namespace vorlin
