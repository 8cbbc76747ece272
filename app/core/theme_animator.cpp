/*
 * Drives a QVariantAnimation from 0 to 1 and, at each value, blends the palette held at the start
 * towards the target; m_current records what was last applied, m_from and m_to bound the running
 * blend.
 */
#include "core/theme_animator.h"

#include "core/app_theme.h"

#include <QApplication>

namespace vorlin {

ThemeAnimator::ThemeAnimator(QObject* parent)
    : ThemeAnimator(
          [](const VorlinColors& palette) {
              // Without a QApplication, as under a bare core application, nothing is applied.
              if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
                  applyTheme(*app, palette);
          },
          parent) {}

ThemeAnimator::ThemeAnimator(Apply applyPalette, QObject* parent)
    : QObject(parent)
    , m_apply(std::move(applyPalette)) {
    m_animation.setDuration(durationMs);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setEasingCurve(QEasingCurve::Linear);
    connect(&m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { step(value.toDouble()); });
    connect(&m_animation, &QVariantAnimation::finished, this, [this] {
        // If the last frame's blend was not exactly the target, the target itself is applied.
        if (m_to && m_current != m_to)
            apply(*m_to);
        emit finished();
    });
}

void ThemeAnimator::jumpTo(const VorlinColors& palette) {
    m_animation.stop();
    m_from.reset();
    m_to = palette;
    if (m_current != palette)
        apply(palette);
}

void ThemeAnimator::animateTo(const VorlinColors& target) {
    // Asking again for the target already set, even mid-animation, leaves the animation running as
    // it is.
    if (m_to == target)
        return;
    if (!m_current) {
        jumpTo(target);
        return;
    }
    m_animation.stop();
    // Starting from what is shown, possibly a half-way blend, keeps a change of target free of
    // jumps.
    m_from = m_current;
    m_to = target;
    m_animation.start();
}

void ThemeAnimator::step(double t) {
    if (!m_from || !m_to || !isRunning())
        return;
    const VorlinColors blended = m_from->lerp(&*m_to, t);
    if (blended != m_current)
        apply(blended);
}

void ThemeAnimator::apply(const VorlinColors& palette) {
    m_current = palette;
    if (m_apply)
        m_apply(palette);
}

} // namespace vorlin
