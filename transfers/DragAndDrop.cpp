#include "transfers/DragAndDrop.h"

#include "app/Main.h"

namespace quindo {

DragAndDrop::DragAndDrop(Main& main) : m_main(main)
{
}

}  // namespace quindo
