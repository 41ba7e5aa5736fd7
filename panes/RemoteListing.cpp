#include "panes/RemoteListing.h"

#include "app/Main.h"

namespace quindo {

RemoteListing::RemoteListing(Main& main) : m_main(main)
{
}

void RemoteListing::RefreshRemote()
{
}

}  // namespace quindo
