#pragma once
// The program's own small icon set: every command of the main window, the debug tool bar and
// the watch window has an image, drawn here at 16 and 32 pixels so that tool bars show images
// (the command's text becomes the tool tip) on every platform, with or without an icon theme.
// Commands without a picture of their own get a coloured tile with a short glyph.
#include <QIcon>
#include <QString>

// The image of the command of that object name ("actNew", "actStepOver", ...). Never null.
QIcon ActionIcon(const QString& actionName);
// Whether `actionName` has a picture of its own (not the generic tile).
bool HasOwnActionIcon(const QString& actionName);

// Images of the watch window's image list: the two sort marks of its header and the glyph of
// the value editor's Properties button.
enum class TWatchImage { SortDescending, SortAscending, Properties };
QIcon WatchImage(TWatchImage image);
