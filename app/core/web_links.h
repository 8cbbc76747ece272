#pragma once

#include <QString>
#include <QUrl>

namespace vorlin {

// True for an http or https address with a host: the only stored links handed to the system.
bool isWebLink(const QString& link);

// "mailto:" or "tel:" followed by the trimmed address, percent-encoded, so that "?", "&" or "#" in a
// stored address stay part of it and cannot add fields to the link. None (an empty URL) for a blank one.
QUrl mailtoUrl(const QString& address);
QUrl telUrl(const QString& number);

// Hands `url` to the system's opener for links; nothing is shown when it cannot be opened, and an
// empty or invalid URL is not handed on.
void openLinkQuietly(const QUrl& url);

} // namespace vorlin
