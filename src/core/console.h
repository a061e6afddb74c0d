// The terminal a program started from one: the Windows product is a GUI program without a console
// of its own, so when a terminal started it, it joins that terminal's console.
#pragma once

namespace rivanto {

// Attaches to the parent's console when there is one, so the address line and Ctrl+C work
// there; outputs already redirected (to a file or a pipe) stay where they are.
void usarConsoleDoPai();

} // namespace rivanto
