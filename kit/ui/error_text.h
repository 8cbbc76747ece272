#pragma once

#include <QString>
#include <QStringView>

#include <exception>
#include <functional>
#include <optional>

namespace kit::ui {

// The words a mapper has for a failure it knows; none for any other.
using ErrorTextMapper = std::function<std::optional<QString>(const std::exception_ptr& error)>;

// Adds a mapper to a wording: the words of one area ("sign-in"), or, with an empty name, of every
// failure shown anywhere. Meant for namespace-scope registrations, before any text is asked for.
void registerErrorText(QString wording, ErrorTextMapper mapper);

// Registers a mapper when it is built.
struct ErrorTextRegistration {
    ErrorTextRegistration(QString wording, ErrorTextMapper mapper);
};

// The text a failure shows: the first words of the wording's mappers, then of those of every failure,
// else the exception's what(), "Unknown error" for anything else thrown; empty without a failure.
QString errorText(const std::exception_ptr& error, QStringView wording = {});

} // namespace kit::ui
