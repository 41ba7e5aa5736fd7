#include "panes/LocalPane.h"

#include "app/Main.h"

namespace quindo {

LocalPane::LocalPane(Main& main) : m_main(main)
{
}

void LocalPane::RefreshLocal()
{
}

bool LocalPane::SelLocal()
{
    return false;
}

void LocalPane::DeleteLocalFiles()
{
}

}  // namespace quindo
