// What a child process of the program does about its parent.
#pragma once

namespace tavrel {

// Ends this process when its parent ends, however the parent ends (also when killed): a child must not live on
// alone. Call first thing in the child.
void end_with_parent();

} // namespace tavrel
