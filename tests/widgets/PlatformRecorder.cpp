/*
 * Records each platform request as one text line in `log` and answers from state the test sets.
 * The constructor installs the recorder as the program's platform and the destructor removes it,
 * so a recorder must be alive whenever widget code calls platform(). Questions take their answers
 * from the front of `answers`, and ShowModal takes its scripts from the front of `modalScripts`.
 * Messages and Count read the log back.
 */
#include "tests/widgets/PlatformRecorder.h"

#include <QCoreApplication>
#include <QDialog>

namespace quindo::testing {

PlatformRecorder::PlatformRecorder()
{
    // From here on, every platform() call the widget code makes reaches this recorder.
    setPlatform(this);
}

PlatformRecorder::~PlatformRecorder()
{
    setPlatform(nullptr);
}

MessageAnswer PlatformRecorder::ShowMessage(MessageIcon icon, const QString& text, const QString& title)
{
    // Indexed by the icon's numeric value, so the order here must follow the MessageIcon
    // enumerators.
    static const char* const kinds[] = {"critical", "exclamation", "question"};
    // The title comes before the text, for example "exclamation|Title|No puede...".
    log << QStringLiteral("%1|%2|%3").arg(QLatin1String(kinds[static_cast<int>(icon)]), title, text);
    // The handler gets the line that was just logged.
    if (onMessage)
        onMessage(log.last());
    // Only questions take an answer from the queue; all other messages return Ok and leave the
    // queue as it is.
    if (icon != MessageIcon::Question)
        return MessageAnswer::Ok;
    // An empty queue answers No.
    if (answers.empty())
        return MessageAnswer::No;
    const MessageAnswer answer = answers.front();
    answers.pop_front();
    return answer;
}

MessageAnswer PlatformRecorder::AskDefaultNo(const QString& text, const QString& title)
{
    log << QStringLiteral("question-no|%1|%2").arg(title, text);
    if (onMessage)
        onMessage(log.last());
    // This shares the queue with ShowMessage, so answers are used in the order the questions are
    // asked.
    if (answers.empty())
        return MessageAnswer::No;
    const MessageAnswer answer = answers.front();
    answers.pop_front();
    return answer;
}

void PlatformRecorder::Beep()
{
    log << QStringLiteral("beep");
}

void PlatformRecorder::SetHourglass()
{
    // The flag keeps the pointer's current state; the log keeps every change to it.
    hourglass = true;
    log << QStringLiteral("hourglass");
}

void PlatformRecorder::SetDefaultPointer()
{
    hourglass = false;
    log << QStringLiteral("pointer");
}

void PlatformRecorder::YieldEvents()
{
    log << QStringLiteral("yield");
    // Pending events run here, as they would when the real platform yields.
    QCoreApplication::processEvents();
}

void PlatformRecorder::StartProgram(const QString& program, const QStringList& arguments,
                                    std::function<void()> onFailure)
{
    // Arguments are joined with '|', so a program with no arguments logs as "start|program|".
    log << QStringLiteral("start|%1|%2").arg(program, arguments.join(QLatin1Char('|')));
    // The failure callback runs at once, inside the call.
    if (startFails && onFailure)
        onFailure();
}

void PlatformRecorder::OpenUrl(const QString& address)
{
    log << QStringLiteral("url|%1").arg(address);
}

void PlatformRecorder::EndProgram()
{
    ended = true;
    log << QStringLiteral("end");
}

void PlatformRecorder::ShowModal(QDialog& dialog)
{
    log << QStringLiteral("modal|%1").arg(dialog.windowTitle());
    // Without a script the dialog is only logged; it is never shown and no event loop runs.
    if (modalScripts.empty())
        return;
    // The script is taken off the queue before it runs, so a modal it opens itself gets the next
    // script.
    auto script = std::move(modalScripts.front());
    modalScripts.pop_front();
    script(dialog);
}

QStringList PlatformRecorder::Messages(const QString& kind) const
{
    QStringList found;
    for (const QString& line : log)
        if (line.startsWith(kind + QLatin1Char('|')))
            found << line;
    return found;
}

int PlatformRecorder::Count(const QString& line) const
{
    // Counts only log lines equal to the whole text, not lines that merely contain it.
    return static_cast<int>(log.count(line));
}

}  // namespace quindo::testing
