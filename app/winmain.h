#pragma once

// The process's start: creates the main window and runs it until it closes.
// The arguments are not used.
int WinMain(void *hInstance, void *hPrevInstance, char *lpCmdLine, int nCmdShow);
