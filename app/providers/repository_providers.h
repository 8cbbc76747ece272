#pragma once

#include "repositories/action_repository.h"
#include "repositories/application_repository.h"
#include "repositories/attachment_repository.h"
#include "repositories/company_repository.h"
#include "repositories/contact_repository.h"
#include "repositories/interview_prep_repository.h"
#include "repositories/interview_repository.h"
#include "repositories/offer_repository.h"
#include "repositories/profile_repository.h"
#include "repositories/reminder_repository.h"
#include "repositories/resume_repository.h"

#include <state/state.h>

#include <initializer_list>
#include <memory>

namespace vorlin {

// The change feed of one table: how many writes to it went out through the repositories, how many
// have ended (stored or failed) and how many of those stored.
struct TableWrites {
    int sent = 0;
    int ended = 0;
    int stored = 0;
    bool operator==(const TableWrites&) const = default;
};
extern const kit::state::StateProviderFamily<TableWrites, QString> tableWritesProvider;

// Computes the provider being built again (keeping its value until the new one comes) each time a
// write to one of `tables` has stored.
void refreshOnWrites(const kit::state::Ref& ref, std::initializer_list<QString> tables);

// The writes to companies and action items together. A screen can tell from it whether the records it
// shows changed while it was covered.
using CompanyWrites = TableWrites;
extern const kit::state::Provider<CompanyWrites> companyWritesProvider;

// One repository each over the shared backend client, kept for the whole run.
extern const kit::state::Provider<std::shared_ptr<CompanyRepository>> companyRepositoryProvider;
extern const kit::state::Provider<std::shared_ptr<ActionRepository>> actionRepositoryProvider;
extern const kit::state::Provider<std::shared_ptr<ContactRepository>> contactRepositoryProvider;
extern const kit::state::Provider<std::shared_ptr<ApplicationRepository>> applicationRepositoryProvider;
extern const kit::state::Provider<std::shared_ptr<InterviewRepository>> interviewRepositoryProvider;
extern const kit::state::Provider<std::shared_ptr<OfferRepository>> offerRepositoryProvider;
extern const kit::state::Provider<std::shared_ptr<AttachmentRepository>> attachmentRepositoryProvider;
extern const kit::state::Provider<std::shared_ptr<ProfileRepository>> profileRepositoryProvider;
extern const kit::state::Provider<std::shared_ptr<ResumeRepository>> resumeRepositoryProvider;
extern const kit::state::Provider<std::shared_ptr<ReminderRepository>> reminderRepositoryProvider;
extern const kit::state::Provider<std::shared_ptr<InterviewPrepRepository>> interviewPrepRepositoryProvider;

} // namespace vorlin
