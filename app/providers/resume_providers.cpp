/*
 * Lists the signed-in user's resumes through the resume repository. With no user it returns an
 * empty list without contacting the backend, and it is dropped when nothing watches it.
 */
#include "providers/resume_providers.h"

#include "providers/auth_providers.h"
#include "providers/repository_providers.h"

namespace vorlin {

using kit::state::FutureProvider;
using kit::state::Ref;

const FutureProvider<QList<Resume>> resumesProvider{[](Ref& ref) -> QCoro::Task<QList<Resume>> {
                                                        const std::optional<kit::backend::User> user =
                                                            ref.watch(currentUserProvider);
                                                        if (!user)
                                                            co_return QList<Resume>();
                                                        // Watching the repository provider, not just reading
                                                        // it, means a rebuilt repository also fetches the
                                                        // list again, as a change of user does.
                                                        const std::shared_ptr<ResumeRepository> repository =
                                                            ref.watch(resumeRepositoryProvider);
                                                        // The ordering of the list is whatever `fetchAll`
                                                        // returns.
                                                        co_return co_await repository->fetchAll(user->id);
                                                    },
                                                    {.autoDispose = true, .name = "resumes"}};

} // namespace vorlin
