#ifndef KELVORD_FRAMEWORK_DIAG_CONSOLE_H
#define KELVORD_FRAMEWORK_DIAG_CONSOLE_H

// Switches for standard input when it is a terminal. Failures are written to
// the error stream and otherwise ignored.
namespace Console {

// No line editing and no echo; signal keys keep working.
void SwitchToBinaryMode();
// Reads return at once when nothing is waiting.
void SwitchToNonBlockMode();

} // namespace Console

#endif
