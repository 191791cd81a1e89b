#pragma once
// Starts chipburn: the single-instance hand-over, the programming device (the USB link, or
// the emulated device that the test hooks ask for), the main window and its event loop.
//
// Test hooks, all environment variables (the command line belongs to the programmer's own
// options, where any "-" and letter is one):
//   CHIPBURN_INSTANCE        the single-instance server name (default "chipburn-<uid>")
//   CHIPBURN_EMULATE         use the emulated programming device with this chip on it
//   CHIPBURN_EMULATE_STATE   folder of the emulated chip's state: "chip.txt" there is loaded
//                            at start (when present) and written after every operation
//   CHIPBURN_ANSWERS         answer the message boxes instead of showing them: a list such
//                            as "yes,no" for the Yes/No boxes in turn (No when used up); each
//                            box is printed to standard output as "BOX icon | caption | text | answer"
//   CHIPBURN_QUIT_WHEN_DONE  close the window once the command line's operations have ended
//
// "--help" prints the options and the exit statuses (TExitCode) without opening a window.
// The status is the program's own verdict: 0 only when nothing failed.
int RunChipburn(int argc, char** argv);
