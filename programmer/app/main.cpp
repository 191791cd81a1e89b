// chipburn: the flash programmer with its windows.
#include "ChipburnApp.h"

int main(int argc, char** argv) { return RunChipburn(argc, argv); }
