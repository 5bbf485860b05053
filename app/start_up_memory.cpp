/*
 * Ends a start before the form is made when ordinary memory is short of kStartUpBytes.
 */
#include "app/start_up_memory.h"

#include "app/picture_memory.h"
#include "vcl/runtime/exceptions.h"

namespace app {

void RequireStartUpMemory() {
  // Ordinary room is reckoned with the runtime's address-space reserve zeroed, so picture room
  // cannot pass this.
  if (MemoryRooms().ordinary < kStartUpBytes) throw vcl::EOutOfMemory("Not enough memory to start Mergeon");
}

}  // namespace app
