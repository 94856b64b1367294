/*
 * Shows message boxes through an installed handler or a real QMessageBox. ShowMessageBox copies
 * the handler under the mutex and calls it outside the lock. Without a handler the box is shown on
 * the UI thread, and a worker's call is carried there by a blocking queued call. ShowReal turns
 * the style bits into an icon and buttons, and the button pressed into an ID answer.
 */
#include "platform/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <mutex>

namespace {
std::mutex g_handlerMutex;
MessageBoxHandler g_handler;

int ShowReal(const MessageBoxRequest& request)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The high nibble picks the icon: MB_ICONWARNING | MB_YESNO is 0x34, masked to 0x30, which
    // gives Warning.
    switch (request.type & 0xF0) {
    case MB_ICONERROR: icon = QMessageBox::Critical; break;
    case MB_ICONQUESTION: icon = QMessageBox::Question; break;
    case MB_ICONWARNING: icon = QMessageBox::Warning; break;
    case MB_ICONINFORMATION: icon = QMessageBox::Information; break;
    default: break;
    }
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    // The low nibble picks the buttons; MB_OK and any unlisted value give Ok alone.
    switch (request.type & 0x0F) {
    case MB_OKCANCEL: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
    case MB_YESNO: buttons = QMessageBox::Yes | QMessageBox::No; break;
    default: break;
    }
    QMessageBox box(icon, request.caption, request.text, buttons, request.owner);
    // MB_DEFBUTTON2 counts only with Yes/No; with Ok/Cancel it is ignored.
    if ((request.type & MB_DEFBUTTON2) && (request.type & 0x0F) == MB_YESNO)
        box.setDefaultButton(QMessageBox::No);
    switch (box.exec()) {
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    case QMessageBox::Cancel: return IDCANCEL;
    default: return IDOK;
    }
}
}

int ShowMessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned type)
{
    MessageBoxRequest request { owner, text, caption, type };
    MessageBoxHandler handler;
    {
        std::lock_guard lock(g_handlerMutex);
        // The copy lets the handler run without the lock, so a handler may itself call
        // SetMessageBoxHandler.
        handler = g_handler;
    }
    if (handler)
        return handler(request);
    if (!qApp)
        return IDCANCEL;
    if (QThread::currentThread() == qApp->thread())
        return ShowReal(request);
    // A worker thread never touches widgets: the UI thread shows the box for it.
    QPointer<QWidget> guardedOwner(owner);
    int answer = IDCANCEL;
    // BlockingQueuedConnection waits until the lambda has run, which keeps the by-reference
    // captures of request and answer valid.
    QMetaObject::invokeMethod(qApp, [&] {
        request.owner = guardedOwner.data();
        answer = ShowReal(request);
    }, Qt::BlockingQueuedConnection);
    return answer;
}

void SetMessageBoxHandler(MessageBoxHandler handler)
{
    std::lock_guard lock(g_handlerMutex);
    g_handler = std::move(handler);
}
