#pragma once

#include <QObject>

// The mouse wheel scrolls what it is over; it changes a value (a combo's item, a spin box's
// number, a slider) only once the user has clicked or tabbed into that control. Qt lets the
// wheel pick such a control's value as soon as the pointer passes over it, so scrolling a long
// form changed settings under the pointer. Installed once on the application, the guard holds
// for every page and dialog: the controls no longer take the focus from the wheel, and a wheel
// turn over one without the focus scrolls the nearest scrolling pane around it instead.
class WheelGuard : public QObject {
    Q_OBJECT
public:
    // Installs the guard on the running application; once is enough, more is harmless.
    static void Install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
