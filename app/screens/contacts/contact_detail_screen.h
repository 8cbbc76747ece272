#pragma once

#include "models/contact.h"

#include <state/consumer.h>
#include <state/state.h>

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace vorlin {

// One contact's page at "/contacts/<id>": its details, which open mail, phone and LinkedIn outside, the
// companies it is linked to, and "Edit" and "Delete".
class ContactDetailScreen : public kit::state::ConsumerWidget {
    Q_OBJECT

public:
    explicit ContactDetailScreen(QString id, QWidget* parent = nullptr);

protected:
    void rebuild() override;
    // Shown again (a page above it closed), it reads the contact's company links again: they may have
    // changed there.
    void showEvent(QShowEvent* event) override;

private:
    class View;
    enum class Shown { none, loading, error, notFound, view };

    void showPage(QWidget* page, Shown kind);

    QString m_id;
    QWidget* m_page = nullptr;
    View* m_view = nullptr;
    Shown m_shown = Shown::none;
};

} // namespace vorlin
