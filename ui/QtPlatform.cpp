/*
 * Carries out platform requests with Qt and system services: modal message boxes over the active
 * window, a single application-wide wait cursor, event pumping, launching programs and addresses,
 * and ending the process. Message boxes and ShowModal block in a nested event loop until they are
 * closed. StartProgram returns at once and reports failure later through its queued callback.
 */
#include "ui/QtPlatform.h"

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QProcess>
#include <QUrl>

namespace quindo {

MessageAnswer QtPlatform::ShowMessage(MessageIcon icon, const QString& text, const QString& title)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(title);
    box.setText(text);
    switch (icon) {
    case MessageIcon::Critical:
        box.setIcon(QMessageBox::Critical);
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case MessageIcon::Exclamation:
        box.setIcon(QMessageBox::Warning);
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case MessageIcon::Question:
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    }
    const int answer = box.exec();
    // Critical and Exclamation boxes offer only Ok, so their result is ignored and Ok is returned.
    if (icon != MessageIcon::Question)
        return MessageAnswer::Ok;
    return answer == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
}

MessageAnswer QtPlatform::AskDefaultNo(const QString& text, const QString& title)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(title);
    box.setText(text);
    box.setIcon(QMessageBox::Warning);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // Both Return and Escape land on No, so only an explicit Yes answers Yes.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
}

void QtPlatform::Beep()
{
    QApplication::beep();
}

void QtPlatform::SetHourglass()
{
    // Only one wait cursor is pushed, so repeated calls need no matching restores.
    if (!QGuiApplication::overrideCursor())
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void QtPlatform::SetDefaultPointer()
{
    // Overrides stack, and this loop pops every one, including any pushed elsewhere.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

void QtPlatform::YieldEvents()
{
    QCoreApplication::processEvents();
}

void QtPlatform::StartProgram(const QString& program, const QStringList& arguments, std::function<void()> onFailure)
{
    // Watched rather than detached, so that its status is known. No parent: a viewer still
    // running when the program ends is left alone, not killed with the window.
    auto* process = new QProcess;
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    // Queued, so that the caller has returned before a message box opens its own loop.
    auto fail = [onFailure = std::move(onFailure)] {
        if (onFailure)
            QMetaObject::invokeMethod(qApp, onFailure, Qt::QueuedConnection);
    };
    QObject::connect(process, &QProcess::finished, process, [process, fail](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        // A crash or a nonzero exit code, such as 1, counts as failure.
        if (status != QProcess::NormalExit || code != 0)
            fail();
    });
    // A program that started and then crashed ends in finished() as well.
    QObject::connect(process, &QProcess::errorOccurred, process, [process, fail](QProcess::ProcessError error) {
        // Other errors, such as a crash, are left to finished(). A program that never started
        // emits no finished(), so it is cleaned up here.
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        fail();
    });
    process->start(program, arguments);
}

void QtPlatform::OpenUrl(const QString& address)
{
    QDesktopServices::openUrl(QUrl(address));
}

void QtPlatform::EndProgram()
{
    // Flushes C stdio buffers, then exits without running destructors or atexit handlers, so Qt
    // objects are never torn down.
    std::fflush(nullptr);
    std::_Exit(0);
}

void QtPlatform::ShowModal(QDialog& dialog)
{
    dialog.exec();
}

}  // namespace quindo
