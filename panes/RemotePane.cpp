#include "panes/RemotePane.h"

#include "app/Main.h"

namespace quindo {

RemotePane::RemotePane(Main& main) : m_main(main)
{
}

bool RemotePane::SelRemote()
{
    return false;
}

void RemotePane::DeleteRemoteFiles()
{
}

}  // namespace quindo
