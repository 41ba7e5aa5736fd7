#pragma once

#include <deque>
#include <functional>

#include <QString>
#include <QStringList>

#include "ui/Platform.h"

namespace quindo::testing {

// Stands in for the platform in widget tests: records every request as one
// line of text, answers questions from a queue (No when it is empty) and runs
// a queued script for each modal dialog instead of a nested event loop.
class PlatformRecorder final : public Platform {
public:
    PlatformRecorder();
    ~PlatformRecorder() override;

    MessageAnswer ShowMessage(MessageIcon icon, const QString& text, const QString& title) override;
    // Logged as "question-no|title|text"; answered from the same queue.
    MessageAnswer AskDefaultNo(const QString& text, const QString& title) override;
    void Beep() override;
    void SetHourglass() override;
    void SetDefaultPointer() override;
    void YieldEvents() override;
    // Logged as "start|program|argument|..."; reports a failure when startFails is set.
    void StartProgram(const QString& program, const QStringList& arguments, std::function<void()> onFailure) override;
    void OpenUrl(const QString& address) override;
    void EndProgram() override;
    void ShowModal(QDialog& dialog) override;

    // Lines such as "question|FTP Quindo - Fin de sesión|¿ Seguro ...", "beep", "end".
    QStringList log;
    std::deque<MessageAnswer> answers;
    std::deque<std::function<void(QDialog&)>> modalScripts;
    // Runs as each message box would open, with its log line.
    std::function<void(const QString& line)> onMessage;
    // Every program started fails, as xdg-open does with no web browser.
    bool startFails = false;
    bool hourglass = false;
    bool ended = false;

    // The log lines that start with the given kind ("critical", "question", ...).
    QStringList Messages(const QString& kind) const;
    int Count(const QString& line) const;
};

}  // namespace quindo::testing
