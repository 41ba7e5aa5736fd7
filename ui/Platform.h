#pragma once

#include <functional>

#include <QString>
#include <QStringList>

class QDialog;

namespace quindo {

enum class MessageIcon { Critical, Exclamation, Question };
enum class MessageAnswer { Ok, Yes, No };

// What the toolkit and the system do on the program's behalf and a test needs
// to see or to script. The windows reach it through platform(); tests install
// a recorder with setPlatform() before they create any window.
class Platform {
public:
    virtual ~Platform() = default;

    // Critical and exclamation boxes have one OK button, questions Yes and No.
    virtual MessageAnswer ShowMessage(MessageIcon icon, const QString& text, const QString& title) = 0;
    // A question whose safe answer is No: No is the default button (Enter) and Escape.
    virtual MessageAnswer AskDefaultNo(const QString& text, const QString& title)
    {
        return ShowMessage(MessageIcon::Question, text, title);
    }
    virtual void Beep() = 0;
    // The hourglass never stacks; the default pointer removes it whoever set it.
    virtual void SetHourglass() = 0;
    virtual void SetDefaultPointer() = 0;
    virtual void YieldEvents() = 0;
    // Starts a program without waiting for it and without a shell. onFailure runs later, from the
    // event loop, when the program cannot be started or ends with a failure status (xdg-open
    // finding no web browser, say), so that the user learns of it beyond standard error.
    virtual void StartProgram(const QString& program, const QStringList& arguments,
                              std::function<void()> onFailure) = 0;
    virtual void OpenUrl(const QString& address) = 0;
    // Ends the process at once: no further event handling runs. A recorder
    // returns instead, so callers return straight after calling it.
    virtual void EndProgram() = 0;
    // Shows the dialog modally; returns once it is hidden or closed.
    virtual void ShowModal(QDialog& dialog) = 0;
};

Platform& platform();
void setPlatform(Platform* platform);

// The application's title, borne by every message box without a title of its own.
inline const QString kAppTitle = QStringLiteral("FTP Quindo");
inline const QString kErrorTitle = QStringLiteral("FTP Quindo - ERROR");

}  // namespace quindo
