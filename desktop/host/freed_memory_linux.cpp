// glibc keeps the pages of freed blocks in its arenas for reuse; after the page sent a few
// large messages (their text, its parsed value and the command's copies, each on whichever
// thread handled it) the program kept them for good. malloc_trim gives back what is free at
// the top of every arena and the whole free pages inside them. It takes the arenas' locks,
// so it runs only after large messages.
#include "page_message_size.hpp"

#include <malloc.h>

namespace orvane::desktop::host {

void release_freed_memory() { malloc_trim(0); }

}  // namespace orvane::desktop::host
