#pragma once
// Joins the tool windows to the main window: the converter, ASCII chart, seven-segment
// decoder, go-to-line dialog, statistics window and about box, on the commands that show
// them. Register with AddShellExtension(JoinToolWindows).
class IIdeShell;
void JoinToolWindows(IIdeShell& shell);
