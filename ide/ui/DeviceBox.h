#pragma once
// The device drop-downs of the wizard and the project setup window: filled from the device
// list (keeping the selection when the device is still there), a device selected without
// regard to case (none when absent; the separator is never selected).
#include <string>
#include <vector>

class QComboBox;
class QString;

void FillDeviceBox(QComboBox* box, const std::vector<std::string>& devices);
void SelectDeviceIn(QComboBox* box, const QString& device);
// The separator moves the selection to the next entry.
void SkipDeviceSeparator(QComboBox* box, int index);
