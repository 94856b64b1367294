#include "platform/WheelGuard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

// A control whose value a wheel turn changes.
bool TakesValueFromWheel(const QWidget* widget)
{
    return qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)
        || (qobject_cast<const QAbstractSlider*>(widget) && !qobject_cast<const QScrollBar*>(widget));
}

// The focus comes from a click or the Tab key, never from the wheel.
void KeepWheelFocusOff(QWidget* widget)
{
    if (widget->focusPolicy() == Qt::WheelFocus)
        widget->setFocusPolicy(Qt::StrongFocus);
}

// Hands the turn to the scrolling panes around the control, innermost first, until one moves.
void ScrollAround(QWidget* control, const QWheelEvent& wheel)
{
    const QPointF global = wheel.globalPosition();
    for (QWidget* up = control->parentWidget(); up; up = up->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(up);
        if (!area)
            continue;
        QWidget* viewport = area->viewport();
        QWheelEvent turn(viewport->mapFromGlobal(global), global, wheel.pixelDelta(), wheel.angleDelta(),
            wheel.buttons(), wheel.modifiers(), wheel.phase(), wheel.inverted(), wheel.source(),
            wheel.pointingDevice());
        turn.ignore();
        QCoreApplication::sendEvent(viewport, &turn);
        if (turn.isAccepted())
            return;
    }
}

} // namespace

void WheelGuard::Install()
{
    static QPointer<WheelGuard> guard;
    if (guard)
        return;
    guard = new WheelGuard(qApp);
    qApp->installEventFilter(guard);
    // Controls made before: the others are seen as they are polished.
    for (QWidget* widget : QApplication::allWidgets()) {
        if (TakesValueFromWheel(widget))
            KeepWheelFocusOff(widget);
    }
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::Wheel && type != QEvent::Polish)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !TakesValueFromWheel(widget))
        return false;
    if (type == QEvent::Polish) {
        KeepWheelFocusOff(widget);
        return false;
    }
    if (widget->hasFocus())
        return false;
    ScrollAround(widget, *static_cast<QWheelEvent*>(event));
    return true;
}
