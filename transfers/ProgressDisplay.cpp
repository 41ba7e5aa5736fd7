#include "transfers/ProgressDisplay.h"

#include "app/Main.h"

namespace quindo {

ProgressDisplay::ProgressDisplay(Main& main) : m_main(main)
{
}

void ProgressDisplay::OnFtpProgress(std::int16_t)
{
}

void ProgressDisplay::Cancel()
{
}

}  // namespace quindo
