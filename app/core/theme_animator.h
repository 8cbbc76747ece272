#pragma once

#include "core/vorlin_colors.h"

#include <QObject>
#include <QVariantAnimation>

#include <functional>
#include <optional>

namespace vorlin {

// Moves the application from the palette it shows to another over 200 ms (linear), applying the blend
// once per animation frame and the exact target at the end.
class ThemeAnimator : public QObject {
    Q_OBJECT

public:
    using Apply = std::function<void(const VorlinColors&)>;

    // Applies through applyTheme on the running application.
    explicit ThemeAnimator(QObject* parent = nullptr);
    explicit ThemeAnimator(Apply applyPalette, QObject* parent = nullptr);

    static constexpr int durationMs = 200;

    // Applies `palette` at once, ending any animation.
    void jumpTo(const VorlinColors& palette);
    // Animates from what is shown to `target`; the first palette ever given is applied at once.
    void animateTo(const VorlinColors& target);

    bool isRunning() const { return m_animation.state() == QAbstractAnimation::Running; }
    // The palette last applied, if any.
    const std::optional<VorlinColors>& current() const { return m_current; }

signals:
    void finished();

private:
    void step(double t);
    void apply(const VorlinColors& palette);

    Apply m_apply;
    QVariantAnimation m_animation;
    std::optional<VorlinColors> m_current;
    std::optional<VorlinColors> m_from;
    std::optional<VorlinColors> m_to;
};

} // namespace vorlin
