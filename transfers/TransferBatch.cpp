#include "transfers/TransferBatch.h"

#include "app/Main.h"

namespace quindo {

TransferBatch::TransferBatch(Main& main) : m_main(main)
{
}

void TransferBatch::UploadSelected()
{
}

void TransferBatch::DownloadSelected()
{
}

}  // namespace quindo
