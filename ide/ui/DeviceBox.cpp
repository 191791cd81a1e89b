/*
 * Refills a device drop-down and moves its selection; refilling and selecting block the box's
 * signals, while stepping over a separator lets them out.
 */
#include "DeviceBox.h"

#include <QComboBox>
#include <QSignalBlocker>

#include "DeviceList.h"

void FillDeviceBox(QComboBox* box, const std::vector<std::string>& devices) {
  // Read before clear(), which drops the text that is looked up again below.
  const QString current = box->currentText();
  {
    QSignalBlocker block(box);
    box->clear();
    for (const std::string& d : devices) box->addItem(QString::fromStdString(d));
    box->setCurrentIndex(-1);
  }
  if (!current.isEmpty()) SelectDeviceIn(box, current);
}

void SelectDeviceIn(QComboBox* box, const QString& device) {
  int found = -1;
  for (int i = 0; i < box->count() && found < 0; ++i)
    if (box->itemText(i) != QString::fromStdString(kDeviceSeparator) &&
        box->itemText(i).compare(device, Qt::CaseInsensitive) == 0)
      found = i;
  QSignalBlocker block(box);
  box->setCurrentIndex(found);
}

void SkipDeviceSeparator(QComboBox* box, int index) {
  // A separator in last place stays selected, as no entry follows it.
  if (box->count() > 1 && box->itemText(index) == QString::fromStdString(kDeviceSeparator) && index + 1 < box->count())
    box->setCurrentIndex(index + 1);
}
