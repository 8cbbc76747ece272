#pragma once

// kit::state: providers over the Qt event loop.
//
// Kinds (each also as a family keyed by an argument, e.g. FutureProviderFamily<T, QString>, and each
// optionally auto-disposed):
//   Provider<T>            T(Ref&)                              read gives T (a create error is rethrown)
//   FutureProvider<T>      QCoro::Task<T>(Ref&)                 AsyncValue<T>
//   StreamProvider<T>      void(Ref&, StreamSink<T>)            AsyncValue<T>, the latest value pushed
//   StateProvider<T>       T(Ref&) gives the initial value      T; notifier(p)->set(v) / ->update(f)
//   NotifierProvider<N>    N : Notifier<T> or AsyncNotifier<T>  N::State; notifier(p) gives the N
//
// Refresh rules for AsyncValue providers: after invalidate() a provider that held data keeps it
// (isRefreshing()) until the new result arrives; a rebuild because a watched provider changed starts
// from loading; an error stays until invalidated (reading again does not fetch again). A result that
// arrives for a state that was invalidated, rebuilt or disposed meanwhile is dropped.
//
// Usage:
//
//   // providers.h: shared providers
//   inline const kit::state::Provider<std::shared_ptr<CompanyRepository>> companyRepositoryProvider{
//       [](kit::state::Ref& ref) { return
//       std::make_shared<CompanyRepository>(ref.watch(supabaseClientProvider)); },
//       {.name = "companyRepository"}};
//   inline const kit::state::StateProvider<QString> companySearchQueryProvider{
//       [](kit::state::Ref&) { return QString(); }};
//
//   // companies_list_screen.cpp: the screen's own providers
//   const FutureProvider<QList<Company>> companiesProvider{
//       [](Ref& ref) -> QCoro::Task<QList<Company>> {
//           auto repository = ref.watch(companyRepositoryProvider);
//           co_return co_await repository->fetchCompanies();
//       },
//       {.autoDispose = true, .name = "companies"}};
//   const FutureProviderFamily<std::optional<Company>, QString> companyDetailProvider{
//       [](Ref& ref, const QString& id) -> QCoro::Task<std::optional<Company>> {
//           auto repository = ref.watch(companyRepositoryProvider);
//           co_return co_await repository->fetchCompany(id);
//       },
//       {.autoDispose = true}};
//
//   class CompaniesListScreen : public ConsumerWidget {
//   public:
//       explicit CompaniesListScreen(QWidget* parent = nullptr) : ConsumerWidget(parent) {
//           // make m_spinner, m_error, m_view and m_model once
//       }
//
//   protected:
//       void rebuild() override {
//           const AsyncValue<QList<Company>> companies = watch(companiesProvider);
//           m_spinner->setVisible(!companies.hasValue() && companies.isLoading());
//           m_error->setVisible(companies.hasError());
//           m_error->setText(companies.errorText());
//           if (companies.hasValue())
//               m_model->setCompanies(companies.value(), watch(companySearchQueryProvider));
//       }
//
//   private:
//       void onSearchEdited(const QString& text) { notifier(companySearchQueryProvider)->set(text); }
//
//       QCoro::Task<void> save(Company company) {
//           kit::async::Mounted mounted(this);
//           co_await read(companyRepositoryProvider)->createCompany(company);
//           if (!mounted)
//               co_return;
//           invalidate(companiesProvider); // the rows stay until the new ones arrive
//       }
//   };
//
//   // start-up: one container for the run
//   auto* scope = new ProviderScope();
//   scope->setChild(new VorlinApp);
//
//   // a test: the real repository replaced, the future awaited (QCoro::waitFor never returns when the
//   // task throws; await a failing one from a coroutine that catches)
//   ProviderContainer container({companyRepositoryProvider.overrideWithValue(fakeRepository)});
//   QList<Company> companies = QCoro::waitFor(container.future(companiesProvider));

#include <state/async_value.h>
#include <state/consumer.h>
#include <state/container.h>
#include <state/core.h>
#include <state/providers.h>
