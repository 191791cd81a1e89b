#pragma once
// Bytes 128-255 shown as Windows-1252 characters, as the debug windows show them.
#include <QString>
#include <string>

QChar Cp1252Char(unsigned char byte);
QString Cp1252ToQString(const std::string& bytes);
// The inverse; characters without a Windows-1252 byte become "?".
std::string QStringToCp1252(const QString& text);
