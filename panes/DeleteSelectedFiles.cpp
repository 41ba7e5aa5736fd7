/*
 * Walks the pane list row by row and confirms and removes each selected entry through the caller's
 * function. The only change made to the list here is to its selection.
 */
#include "panes/DeleteSelectedFiles.h"

#include "core/TextRules.h"
#include "panes/PaneList.h"
#include "panes/PaneTexts.h"
#include "ui/Platform.h"

namespace quindo {

bool DeleteSelectedFiles(PaneList& files, const QString& question,
                         const std::function<bool(const std::string& raw)>& remove, const QString& failure)
{
    if (!files.AnySelected()) {
        platform().Beep();
        return false;
    }
    const int count = files.Count();
    for (int row = 0; row < count; ++row) {
        if (!files.IsSelected(row))
            continue;
        // The question shows the trimmed display text, while removal gets the untrimmed Raw bytes.
        const QString name = QString::fromStdString(Trim(files.Text(row).toStdString()));
        if (platform().ShowMessage(MessageIcon::Question, question + name + PaneTexts::kQuestionEnd, kAppTitle)
            != MessageAnswer::Yes)
            continue;
        if (remove(files.Raw(row)))
            files.SetSelected(row, false);
        else
            platform().ShowMessage(MessageIcon::Exclamation, failure, kErrorTitle);
    }
    return true;
}

}  // namespace quindo
