#pragma once
// The program's own small icon set: every command that a menu or a tool bar shows has a
// picture, drawn here at 16, 24 and 32 pixels so that tool bars show images (the command's
// text becomes the tool tip) on every platform, with or without an icon theme. Commands that
// only a key reaches have none. A picture's checked state carries a check mark, so a toggle
// that a menu shows with its picture still shows whether it is on.
#include <QIcon>
#include <QString>

// The image of the command of that object name ("actNew", "actStepOver", ...); null for a
// command without a picture.
QIcon ActionIcon(const QString& actionName);
// Whether `actionName` has a picture.
bool HasOwnActionIcon(const QString& actionName);

// Images of the watch window's image list: the two sort marks of its header and the glyph of
// the value editor's Properties button.
enum class TWatchImage { SortDescending, SortAscending, Properties };
QIcon WatchImage(TWatchImage image);
