#pragma once

#include "screens/profile/entry_card.h"
#include "screens/profile/entry_dialog.h"
#include "screens/profile/entry_rules.h"
#include "screens/profile/profile_entry_tab.h"
#include "screens/profile/skill_chips.h"

#include <QPointer>

#include <functional>
#include <optional>

namespace vorlin {

// An entry tab over the profile's entries of `T`: their list from the provider, the entry dialog for adding
// and editing, and the edit and delete buttons that end each card. A tab gives where its entries are stored,
// its dialog and its cards.
template <class T> class EntryListTab : public ProfileEntryTab {
public:
    using Save = std::function<QCoro::Task<void>(T)>;
    using MakeDialog = std::function<QWidget*(kit::ui::DialogHandle<bool>, std::optional<T>, Save)>;

    struct Setup {
        QString name;
        EmptyContent empty;
        const kit::state::FutureProvider<QList<T>>* provider;
        QCoro::Task<T> (ProfileRepository::*upsert)(T);
        QCoro::Task<void> (ProfileRepository::*remove)(QString);
        // Asked before a delete.
        QString deleteQuestion;
        MakeDialog makeDialog;
        // Names the dialog's work in the log.
        QString dialogWork;
    };

    EntryListTab(Setup setup, QWidget* parent)
        : ProfileEntryTab(setup.name, setup.empty, parent)
        , m_setup(std::move(setup)) {}

    // Makes `Dialog` as Dialog(handle, entry, onSave).
    template <class Dialog> static MakeDialog dialogOf() {
        return [](kit::ui::DialogHandle<bool> handle, std::optional<T> entry, Save onSave) -> QWidget* {
            return new Dialog(std::move(handle), std::move(entry), std::move(onSave));
        };
    }

protected:
    void rebuild() override { showEntries(watch(*m_setup.provider)); }
    void addPressed() override { showDialog(std::nullopt); }
    void retry() override { invalidate(*m_setup.provider); }

    // The list state as cards.
    void showEntries(const kit::state::AsyncValue<QList<T>>& state) {
        showEntryList(state, [this](const T& entry) { return makeTile(entry); });
    }

    void showDialog(const std::optional<T>& entry) {
        Save onSave = saveAction(m_setup.upsert, *m_setup.provider);
        MakeDialog make = m_setup.makeDialog;
        openEntryDialog(
            this,
            [make, entry, onSave](kit::ui::DialogHandle<bool> handle) {
                return make(std::move(handle), entry, onSave);
            },
            m_setup.dialogWork);
    }

    // The edit and delete buttons of the entry's card.
    QWidget* actionsFor(const T& entry, QWidget* card) {
        QPointer<EntryListTab> self(this);
        return new ItemActions(
            [self, entry] {
                if (self)
                    self->showDialog(entry);
            },
            [self, id = entry.id] {
                if (self)
                    self->deleteEntry(self->m_setup.deleteQuestion, self->m_setup.remove, id,
                                      *self->m_setup.provider);
            },
            card);
    }

    virtual QWidget* makeTile(const T& entry) = 0;

private:
    Setup m_setup;
};

} // namespace vorlin
