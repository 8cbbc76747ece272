#pragma once

#include <platform/platform.h>

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace vorlin {

// The most a resume file may hold: 4 MiB.
inline constexpr qint64 resumeFileCapBytes = 4194304;

// What the picker gave: nothing (the user closed it), a file read whole, or the words of why not.
struct ResumeFilePick {
    std::optional<kit::platform::PickedFile> file;
    std::optional<QString> error;
};

// Asks for one PDF or DOCX file; one over the cap is refused by its size, without being read.
QCoro::Task<ResumeFilePick> pickResumeFile();

// "File is too large. The cap is 4 MB; this is <x.x> MB."
QString resumeFileTooLargeText(qint64 size);

} // namespace vorlin
