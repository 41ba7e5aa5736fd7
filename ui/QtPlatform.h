/*
 * Maps each Platform operation onto Qt and the system, with no fields of its own.
 */
#pragma once

#include "ui/Platform.h"

namespace quindo {

// The platform as Qt and the system provide it.
class QtPlatform final : public Platform {
public:
    MessageAnswer ShowMessage(MessageIcon icon, const QString& text, const QString& title) override;
    MessageAnswer AskDefaultNo(const QString& text, const QString& title) override;
    void Beep() override;
    void SetHourglass() override;
    void SetDefaultPointer() override;
    void YieldEvents() override;
    // Returns at once; onFailure runs later from the event loop if the program fails to start,
    // crashes or exits nonzero.
    void StartProgram(const QString& program, const QStringList& arguments, std::function<void()> onFailure) override;
    void OpenUrl(const QString& address) override;
    void EndProgram() override;
    void ShowModal(QDialog& dialog) override;
};

}  // namespace quindo
