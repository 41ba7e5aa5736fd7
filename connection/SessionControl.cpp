#include "connection/SessionControl.h"

#include "app/ClickLabel.h"
#include "app/Main.h"

namespace quindo {

SessionControl::SessionControl(Main& main) : m_main(main)
{
    for (ClickLabel* control : {main.Image5, main.Label7})
        connect(control, &ClickLabel::Clicked, this, &SessionControl::ToggleConnection);
}

void SessionControl::RunStartupSequence()
{
    m_main.Activated = true;
}

void SessionControl::ToggleConnection()
{
}

void SessionControl::RefreshAll()
{
    m_main.RefreshLocal();
    m_main.RefreshRemote();
}

}  // namespace quindo
