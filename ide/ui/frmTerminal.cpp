/*
 * Runs a serial terminal window: the constructor builds the controls, loads the saved settings and
 * puts the window in its disconnected state, and ConBtnClick opens the port. Outgoing bytes from
 * the Send button, from typing and from a file all go through Write, while incoming ones reach
 * Received, which logs them raw and shows them formatted in the history. Connected, asked of the
 * port itself, is the state that nearly every action checks first. AfterOpen and AfterClose switch
 * the controls between the two states. The port, the file sender and the lamps are driven by
 * signals and timers, so nothing here waits for the line.
 */
#include "frmTerminal.h"

#include <QCheckBox>
#include <algorithm>
#include <climits>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QTimer>
#include <QVBoxLayout>

#include "FileBytes.h"
#include "Cp1252Text.h"
#include "IniFile.h"
#include "Prompter.h"
#include "Registry.h"
#include "TerminalText.h"

namespace {

// LoadSettings and SaveSettings must use the same section and the same key names, or a saved value
// is not found again.
const char* const kSection = "frmTerminal";
// What a port may send is unbounded; the history keeps the latest lines only (a setting),
// and a history line holds at most this many received bytes.
constexpr qsizetype kReceivedPiece = 1024;
// SendNextPiece adds a piece while fewer than this many bytes wait in the port, so the file sender
// leaves at most 255 + 256 = 511 bytes queued.
constexpr qsizetype kSendPiece = 256;
constexpr int kDefaultHistoryLines = 10000;
// A block count of 0 would mean no limit to QPlainTextEdit; this lower bound keeps 0 from getting
// there.
constexpr int kMinHistoryLines = 100;
constexpr int kMaxHistoryLines = 1000000;

// Radio buttons with the same parent exclude each other. RTS, DTR and Format therefore each need a
// group box of their own as the parent given here.
QRadioButton* Radio(const QString& text, QWidget* parent, QLayout* layout) {
  auto* r = new QRadioButton(text, parent);
  layout->addWidget(r);
  return r;
}

}  // namespace

// A tool window of the main window: kept above it by the window manager, never above a
// dialog or another program.
TfrmTerminal::TfrmTerminal(QWidget* parent) : QWidget(parent, Qt::Tool) {
  setObjectName("frmTerminal");
  setWindowTitle("Communication Terminal");
  setProperty("HelpKeyword", "Terminal");  // F1 anywhere in the window
  port_ = new QSerialPort(this);
  sendTimer_ = new QTimer(this);
  // An interval of 0 fires on each pass of the event loop, so file pieces go out as fast as the
  // port takes them while the window still handles its events. The timer runs only during a file
  // transfer.
  sendTimer_->setInterval(0);
  connect(sendTimer_, &QTimer::timeout, this, &TfrmTerminal::SendNextPiece);
  lines_ = new QTimer(this);
  // QSerialPort has no signal for a change of CTS or DSR, so these two lamps are polled five times
  // a second while connected.
  lines_->setInterval(200);
  connect(lines_, &QTimer::timeout, this, [this] {
    if (!Connected()) return;
    const QSerialPort::PinoutSignals s = port_->pinoutSignals();
    SetLamp(2, s & QSerialPort::ClearToSendSignal);
    SetLamp(3, s & QSerialPort::DataSetReadySignal);
  });
  connect(port_, &QSerialPort::readyRead, this, &TfrmTerminal::Received);
  // Only these two errors end the connection. Others, such as an unsupported modem line request,
  // are let pass.
  connect(port_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
    if (e == QSerialPort::ResourceError || e == QSerialPort::WriteError) Lost(port_->errorString());
  });

  auto* layout = new QGridLayout(this);
  auto* settings = new QGroupBox("Settings", this);
  auto* sg = new QGridLayout(settings);
  PortCOmbo = new QComboBox(settings);
  PortCOmbo->setObjectName("PortCOmbo");
  // Editable, so that a device that the port search does not list, such as a pseudo-terminal, can
  // be entered by its path.
  PortCOmbo->setEditable(true);
  BaudCombo = new QComboBox(settings);
  BaudCombo->setObjectName("BaudCombo");
  BaudCombo->addItems({"110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "38400", "56000", "57600",
                       "115200", "128000", "256000"});
  BaudCombo->setCurrentText("9600");
  StopCombo = new QComboBox(settings);
  StopCombo->setObjectName("StopCombo");
  // The order of the entries in the stop bit, parity and data bit boxes is the order of the arrays
  // in ConBtnClick, and the settings file stores the indexes. A reordered or inserted entry
  // changes what saved settings mean.
  StopCombo->addItems({"One Stop Bit", "One and a Half Stop Bits", "Two Stop Bits"});
  ParityCombo = new QComboBox(settings);
  ParityCombo->setObjectName("ParityCombo");
  ParityCombo->addItems({"Even", "Mark", "None", "Odd", "Space"});
  ParityCombo->setCurrentText("None");
  ParityCheck = new QCheckBox("C&heck Parity", settings);
  ParityCheck->setObjectName("ParityCheck");
  DataCombo = new QComboBox(settings);
  DataCombo->setObjectName("DataCombo");
  DataCombo->addItems({"Five", "Six", "Seven", "Eight"});
  DataCombo->setCurrentText("Eight");
  int row = 0;
  for (auto [label, w] : std::initializer_list<std::pair<const char*, QWidget*>>{
           {"Port:", PortCOmbo}, {"Baud:", BaudCombo}, {"Stop bits:", StopCombo}, {"Parity:", ParityCombo},
           {"", ParityCheck}, {"Data bits:", DataCombo}}) {
    sg->addWidget(new QLabel(label, settings), row, 0);
    sg->addWidget(w, row++, 1);
  }
  layout->addWidget(settings, 0, 0);

  auto* commands = new QGroupBox("Commands", this);
  auto* cg = new QVBoxLayout(commands);
  auto* rts = new QGroupBox("RTS", commands);
  auto* rl = new QHBoxLayout(rts);
  Radio("Off", rts, rl)->setChecked(true);
  RtsOn = Radio("On", rts, rl);
  auto* dtr = new QGroupBox("DTR", commands);
  auto* dl = new QHBoxLayout(dtr);
  Radio("Off", dtr, dl)->setChecked(true);
  DtrOn = Radio("On", dtr, dl);
  ConBtn = new QPushButton("Co&nnect", commands);
  ConBtn->setObjectName("ConBtn");
  DiscBtn = new QPushButton("&Disconnect", commands);
  DiscBtn->setObjectName("DiscBtn");
  connect(ConBtn, &QPushButton::clicked, this, &TfrmTerminal::ConBtnClick);
  connect(DiscBtn, &QPushButton::clicked, this, &TfrmTerminal::DiscBtnClick);
  for (QWidget* w : std::initializer_list<QWidget*>{rts, dtr, ConBtn, DiscBtn}) cg->addWidget(w);
  auto* status = new QGroupBox("Status", commands);
  auto* lampRow = new QHBoxLayout(status);
  // The positions are fixed numbers elsewhere: Write lights 0, Received lights 1, and the polling
  // timer sets 2 and 3.
  const char* lampNames[4] = {"Send", "Receive", "CTS", "DSR"};
  for (int i = 0; i < 4; ++i) {
    Lamps[i] = new QLabel(lampNames[i], status);
    Lamps[i]->setAlignment(Qt::AlignCenter);
    // A label does not paint its background by default; without this the lamp colour set in
    // SetLamp would not show.
    Lamps[i]->setAutoFillBackground(true);
    Lamps[i]->setMinimumWidth(48);
    lampRow->addWidget(Lamps[i]);
    SetLamp(i, false);
  }
  cg->addWidget(status);
  layout->addWidget(commands, 0, 1);

  auto* files = new QGroupBox("Log files", this);
  auto* fg = new QGridLayout(files);
  Edit1 = new QLineEdit(files);
  Edit1->setObjectName("Edit1");
  Edit2 = new QLineEdit(files);
  Edit2->setObjectName("Edit2");
  JvXPCheckbox1 = new QCheckBox("&Append to file", files);
  JvXPCheckbox1->setChecked(true);
  JvXPCheckbox2 = new QCheckBox("C&reate file automatically", files);
  JvXPCheckbox2->setChecked(true);
  auto* readLabel = new QLabel("&Read from:", files);
  readLabel->setBuddy(Edit1);
  auto* writeLabel = new QLabel("&Write to:", files);
  writeLabel->setBuddy(Edit2);
  fg->addWidget(readLabel, 0, 0);
  fg->addWidget(Edit1, 0, 1);
  fg->addWidget(writeLabel, 1, 0);
  fg->addWidget(Edit2, 1, 1);
  fg->addWidget(JvXPCheckbox1, 2, 1);
  fg->addWidget(JvXPCheckbox2, 3, 1);
  layout->addWidget(files, 0, 2);

  auto* comm = new QGroupBox("Communication", this);
  auto* mg = new QGridLayout(comm);
  SendEdit = new QLineEdit(comm);
  SendEdit->setObjectName("SendEdit");
  SendBtn = new QPushButton("&Send", comm);
  CheckBox1 = new QCheckBox("CR", comm);
  CheckBox2 = new QCheckBox("LF", comm);
  CheckBox3 = new QCheckBox("Send as typing", comm);
  Checkbox4 = new QCheckBox("Send as number", comm);
  SendLogBtn = new QPushButton("Send &File", comm);
  JvXPButton5 = new QPushButton("Start &Logging", comm);
  JvXPButton5->setProperty("tag", 0);
  JvXPButton3 = new QPushButton("Clear &History", comm);
  auto* close = new QPushButton("&Close", comm);
  connect(SendBtn, &QPushButton::clicked, this, &TfrmTerminal::SendBtnClick);
  connect(SendLogBtn, &QPushButton::clicked, this, &TfrmTerminal::SendLogBtnClick);
  connect(JvXPButton5, &QPushButton::clicked, this, &TfrmTerminal::JvXPButton5Click);
  connect(JvXPButton3, &QPushButton::clicked, this, &TfrmTerminal::JvXPButton3Click);
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  connect(SendEdit, &QLineEdit::textChanged, this, &TfrmTerminal::SendEditChange);
  // Connected to the user's click, not to each change of state: when LoadSettings ticks this box,
  // the saved CR and LF choices stay as they are.
  connect(CheckBox3, &QCheckBox::clicked, this, [this](bool on) {
    if (!on) return;
    CheckBox1->setChecked(false);
    CheckBox2->setChecked(false);
  });
  auto* formats = new QGroupBox("Format", comm);
  auto* fl = new QHBoxLayout(formats);
  Format[0] = Radio("ASCII", formats, fl);
  Format[1] = Radio("HEX", formats, fl);
  Format[2] = Radio("DEC", formats, fl);
  Format[0]->setChecked(true);
  mg->addWidget(SendEdit, 0, 0, 1, 3);
  mg->addWidget(SendBtn, 0, 3);
  mg->addWidget(CheckBox1, 1, 0);
  mg->addWidget(CheckBox2, 1, 1);
  mg->addWidget(CheckBox3, 1, 2);
  mg->addWidget(Checkbox4, 1, 3);
  mg->addWidget(SendLogBtn, 2, 0);
  mg->addWidget(JvXPButton5, 2, 1);
  mg->addWidget(JvXPButton3, 2, 2);
  mg->addWidget(close, 2, 3);
  mg->addWidget(formats, 3, 0, 1, 4);
  RcvMemo = new QPlainTextEdit(comm);
  RcvMemo->setObjectName("RcvMemo");
  RcvMemo->setReadOnly(true);
  RcvMemo->setMaximumBlockCount(kDefaultHistoryLines);
  mg->addWidget(RcvMemo, 4, 0, 1, 4);
  layout->addWidget(comm, 1, 0, 1, 3);
  layout->setRowStretch(1, 1);
  // Comes after all controls exist, because it writes into them and takes their present values as
  // defaults. AfterClose then sets the enabled states and the dark lamps.
  LoadSettings();
  AfterClose();
  resize(820, 560);
}

// The child widgets are still alive here, as QObject deletes them after this body, so StopLogging
// may still change its button. The settings are not saved on this path; closeEvent does that.
TfrmTerminal::~TfrmTerminal() {
  if (port_->isOpen()) port_->close();
  if (logging_) StopLogging(false);
}

bool TfrmTerminal::Connected() const { return port_->isOpen(); }

// Splitting an empty text gives one empty string, not none, so an empty history is turned into an
// empty list.
QStringList TfrmTerminal::History() const {
  QStringList lines = RcvMemo->toPlainText().split('\n');
  if (lines.size() == 1 && lines[0].isEmpty()) lines.clear();
  return lines;
}

// A text with line breaks becomes one history line for each part. Callers with many lines join
// them first and append once, which is much cheaper than an append for each line.
void TfrmTerminal::Add(const QString& line) { RcvMemo->appendPlainText(line); }

bool TfrmTerminal::LampOn(int i) const { return Lamps[i]->property("on").toBool(); }

// The "on" property holds the state that LampOn reads back; the palette is only its look, green
// for on and grey for off.
void TfrmTerminal::SetLamp(int i, bool on) {
  Lamps[i]->setProperty("on", on);
  QPalette p = Lamps[i]->palette();
  p.setColor(QPalette::Window, on ? QColor(0x20, 0xC0, 0x20) : QColor(0x60, 0x60, 0x60));
  p.setColor(QPalette::WindowText, Qt::white);
  Lamps[i]->setPalette(p);
}

// The port list is built again at each show, so devices plugged in meanwhile appear. If some port
// is found, the first one is chosen; the former text comes back only when the list is empty.
void TfrmTerminal::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  const QString typed = PortCOmbo->currentText();
  PortCOmbo->clear();
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) PortCOmbo->addItem(info.systemLocation());
  if (PortCOmbo->count() > 0) PortCOmbo->setCurrentIndex(0);
  else PortCOmbo->setEditText(typed);
}

// Line settings are given to the port before it opens, and DTR and RTS after it, since those two
// need an open port. A failure returns before portName_ and the controls change, so the window
// stays in its disconnected state.
void TfrmTerminal::ConBtnClick() {
  const QString name = PortCOmbo->currentText().trimmed();
  if (name.isEmpty() || Connected()) return;
  port_->setPortName(name);
  port_->setBaudRate(BaudCombo->currentText().toInt());
  const QSerialPort::StopBits stops[3] = {QSerialPort::OneStop, QSerialPort::OneAndHalfStop, QSerialPort::TwoStop};
  const QSerialPort::Parity parities[5] = {QSerialPort::EvenParity, QSerialPort::MarkParity, QSerialPort::NoParity,
                                           QSerialPort::OddParity, QSerialPort::SpaceParity};
  const QSerialPort::DataBits bits[4] = {QSerialPort::Data5, QSerialPort::Data6, QSerialPort::Data7, QSerialPort::Data8};
  // The boxes' indexes choose the values: "Eight" is index 3 and gives Data8, "None" is index 2
  // and gives NoParity. A box without a selection has index -1, which is raised to 0 to stay
  // inside the array.
  port_->setDataBits(bits[std::max(0, DataCombo->currentIndex())]);
  port_->setParity(parities[std::max(0, ParityCombo->currentIndex())]);
  port_->setFlowControl(QSerialPort::NoFlowControl);
  // Linux has no one and a half stop bits: such a port does not open.
  const bool stopOk = port_->setStopBits(stops[std::max(0, StopCombo->currentIndex())]) &&
                      StopCombo->currentIndex() != 1;
  // When the stop bits are refused, the port is not opened at all.
  if (!stopOk || !port_->open(QIODevice::ReadWrite)) {
    Prompter().Error("Communication port '" + name + "' could not be opened.");
    Add("Error connecting to " + name);
    return;
  }
  // Kept apart from the box, because the box can be refilled by showEvent while the connection
  // lasts; later messages must name the port that was really opened.
  portName_ = name;
  Add("Connected to " + name);
  // A pseudo-terminal has no modem lines; their errors change nothing.
  port_->setDataTerminalReady(DtrOn->isChecked());
  port_->setRequestToSend(RtsOn->isChecked());
  port_->clearError();
  AfterOpen();
}

// The line settings and log file names are locked while connected: they are read when connecting,
// sending or starting a log, and a change in between would not match what is in use.
void TfrmTerminal::AfterOpen() {
  ConBtn->setEnabled(false);
  for (QWidget* w : std::initializer_list<QWidget*>{DiscBtn, SendBtn, SendLogBtn, JvXPButton5}) w->setEnabled(true);
  for (QWidget* w : std::initializer_list<QWidget*>{PortCOmbo, BaudCombo, StopCombo, ParityCombo, ParityCheck, DataCombo,
                                                    Edit1, Edit2, JvXPCheckbox1, JvXPCheckbox2})
    w->setEnabled(false);
  lines_->start();
}

// Also called from the constructor and from closeEvent without a connection, so it must work when
// the window is already in this state. The timer stops before the lamps go dark, so that polling
// cannot light them again.
void TfrmTerminal::AfterClose() {
  ConBtn->setEnabled(true);
  for (QWidget* w : std::initializer_list<QWidget*>{DiscBtn, SendBtn, SendLogBtn, JvXPButton5}) w->setEnabled(false);
  for (QWidget* w : std::initializer_list<QWidget*>{PortCOmbo, BaudCombo, StopCombo, ParityCombo, ParityCheck, DataCombo,
                                                    Edit1, Edit2, JvXPCheckbox1, JvXPCheckbox2})
    w->setEnabled(true);
  lines_->stop();
  for (int i = 0; i < 4; ++i) SetLamp(i, false);
}

// A file still being sent is not ended here: the next tick of sendTimer_ finds the port closed and
// calls EndSending. portName_ keeps its value for the messages that follow the close.
void TfrmTerminal::DiscBtnClick() {
  if (!Connected()) return;
  port_->close();
  Add("Disconnected from " + portName_);
  if (logging_) StopLogging(true);
  AfterClose();
}

// Called from the port's own error signal, so the close is put off to the next pass of the event
// loop instead of closing the port inside its own code. The reason is copied now, since the port's
// error text may change by then.
void TfrmTerminal::Lost(const QString& why) {
  if (!Connected()) return;
  // A vanished port or a failed write ends the connection.
  QTimer::singleShot(0, this, [this, why] {
    // Several errors in a row queue several of these calls. The first one closes the port, and the
    // rest end here, so the loss is reported once.
    if (!Connected()) return;
    port_->close();
    Add("Connection to " + portName_ + " lost: " + why);
    if (logging_) StopLogging(true);
    AfterClose();
  });
}

// The bytes are queued and this returns before they leave. A failure shows up later as a
// WriteError, which goes to Lost.
void TfrmTerminal::Write(const QByteArray& bytes) {
  if (!Connected() || bytes.isEmpty()) return;
  port_->write(bytes);
  SetLamp(0, true);
  QTimer::singleShot(100, this, [this] { SetLamp(0, false); });
}

void TfrmTerminal::SendBtnClick() {
  if (!Connected()) return;
  std::string data, error;
  // In code page 1252 each character is one byte, so the box's text maps to single bytes on the
  // line.
  const std::string text = QStringToCp1252(SendEdit->text());
  if (!SendData(text, Checkbox4->isChecked(), CheckBox1->isChecked(), CheckBox2->isChecked(), data, error)) {
    Prompter().Error(Cp1252ToQString(error));
    return;
  }
  // The length is passed explicitly, so a zero byte in the data is sent too and does not end it.
  Write(QByteArray(data.data(), qsizetype(data.size())));
  // The number is shown unsigned: byte 0xC8 appears as 200, where a signed char would give -56.
  if (Checkbox4->isChecked())
    Add("Sent: " + QString::number(static_cast<unsigned char>(data[0])) + " (as number)");
  else
    Add("Sent: " + Cp1252ToQString(data));
}

void TfrmTerminal::SendEditChange(const QString& text) {
  const QString before = previous_;
  // Stored before the check below, even when nothing is sent. Otherwise ticking "Send as typing"
  // later would compare with an old text and send everything entered in the meantime.
  previous_ = text;
  // Only while connected, exactly what was typed or pasted; a deletion sends nothing.
  if (!CheckBox3->isChecked() || !Connected()) return;
  const std::string typed = TypedText(QStringToCp1252(before), QStringToCp1252(text));
  if (typed.empty()) return;
  Write(QByteArray(typed.data(), qsizetype(typed.size())));
  for (char c : typed) Add("Sent: " + Cp1252ToQString(std::string(1, c)));
}

void TfrmTerminal::SendLogBtnClick() {
  if (!Connected()) return;
  const QString name = Edit1->text();
  QByteArray bytes;  // the file's bytes exactly
  QString error;
  if (name.isEmpty() || !QFileInfo(name).exists()) {
    Prompter().Error("Log file \"" + name + "\" not found");
    return;
  }
  // A regular file within the read limit only: a FIFO or a device would hold the window.
  if (!platform::ReadFileBytes(name, bytes, error)) {
    Prompter().Error(error);
    return;
  }
  StartSending(name, bytes);
}

// A file goes out a piece at a time, and the next piece only when the port has taken the
// last: the window stays usable, the progress shows what really left, and Cancel stops it.
void TfrmTerminal::StartSending(const QString& name, const QByteArray& bytes) {
  Add("Opening file " + name);
  // The whole file is held in memory, so later changes to it on disk do not affect the transfer.
  sending_ = bytes;
  sendName_ = name;
  sent_ = 0;
  // One transfer at a time: the button stays off until EndSending, because sending_, sent_ and the
  // progress window serve a single file.
  SendLogBtn->setEnabled(false);
  delete sendProgress_;
  // The progress range is an int, so larger sizes are cut to INT_MAX here and in SendNextPiece
  // alike.
  sendProgress_ = new QProgressDialog("Sending " + QFileInfo(name).fileName() + "...", "Cancel", 0,
                                      int(std::min<qsizetype>(bytes.size(), INT_MAX)), this);
  sendProgress_->setObjectName("SendProgress");
  sendProgress_->setWindowTitle("Send File");
  sendProgress_->setMinimumDuration(300);
  // Without these two the dialog would reset and hide itself at its maximum, which is reached when
  // the last piece is handed over and not when the port has sent it. EndSending removes it
  // instead.
  sendProgress_->setAutoClose(false);
  sendProgress_->setAutoReset(false);
  connect(sendProgress_, &QProgressDialog::canceled, this, [this] { EndSending(); });
  sendTimer_->start();
}

// One step of the transfer for each timer tick. A file of 600 bytes goes as 256, 256 and 88, with
// sent_ at 256, 512 and 600; the next piece is then empty, which marks the end. An empty file gets
// there at its first tick.
void TfrmTerminal::SendNextPiece() {
  if (!sendProgress_) return;
  if (!Connected()) {
    EndSending();
    return;
  }
  if (port_->bytesToWrite() >= kSendPiece) return;  // the port has not taken the last piece yet
  const QByteArray piece = sending_.mid(sent_, kSendPiece);
  if (piece.isEmpty()) {
    // After the last piece the timer keeps running until the port's queue is empty, so Cancel and
    // the progress window stay until then.
    if (port_->bytesToWrite() == 0) EndSending();
    return;
  }
  Write(piece);
  sent_ += piece.size();
  QStringList lines;
  lines.reserve(piece.size());
  for (char c : piece) lines << "Sent: " + Cp1252ToQString(std::string(1, c));
  Add(lines.join('\n'));
  sendProgress_->setValue(int(std::min<qsizetype>(sent_, INT_MAX)));
}

// Reached from Cancel, from the end of the file and from a closed port; a second call finds no
// progress window and does nothing. Bytes already handed to the port still go out after Cancel.
void TfrmTerminal::EndSending() {
  if (!sendProgress_) return;
  sendTimer_->stop();
  // Cancel calls this from the dialog's own signal, so the dialog must not be deleted at once. The
  // null pointer set next is what makes Sending false.
  sendProgress_->deleteLater();
  sendProgress_ = nullptr;
  sending_.clear();
  Add("Closing file " + sendName_);
  SendLogBtn->setEnabled(Connected());
}

bool TfrmTerminal::Sending() const { return sendProgress_ != nullptr; }

int TfrmTerminal::HistoryLimit() const { return RcvMemo->maximumBlockCount(); }

// Out of range values are moved to the nearest bound: 5 becomes 100. Lowering the limit drops the
// oldest lines.
void TfrmTerminal::SetHistoryLimit(int lines) {
  RcvMemo->setMaximumBlockCount(std::clamp(lines, kMinHistoryLines, kMaxHistoryLines));
}

void TfrmTerminal::Received() {
  if (!Connected()) return;
  const QByteArray bytes = port_->readAll();
  if (bytes.isEmpty()) return;
  SetLamp(1, true);
  QTimer::singleShot(100, this, [this] { SetLamp(1, false); });
  int format = 0;
  for (int i = 0; i < 3; ++i)
    if (Format[i]->isChecked()) format = i;
  // The log gets the bytes as they came, whatever format is displayed, and is flushed at each
  // arrival so the file on disk keeps up with the line.
  if (logging_) {
    log_.write(bytes);
    log_.flush();
  }
  // However much arrived at once, no history line grows beyond one piece.
  QStringList lines;
  // 2500 bytes arriving together give three lines, of 1024, 1024 and 452 bytes. The pieces follow
  // arrival, not line ends in the data.
  for (qsizetype at = 0; at < bytes.size(); at += kReceivedPiece)
    lines << "Received: " + Cp1252ToQString(ReceivedText(bytes.mid(at, kReceivedPiece).toStdString(), format));
  Add(lines.join('\n'));
}

void TfrmTerminal::JvXPButton5Click() {
  if (logging_) {
    StopLogging(false);
    return;
  }
  const QString name = Edit2->text();
  if (!JvXPCheckbox2->isChecked() && !QFileInfo::exists(name)) {
    Prompter().Error("File " + name + " does not exist");
    return;
  }
  log_.setFileName(name);
  // Appending needs both an existing file and the tick. In the other cases Truncate creates the
  // file or empties the one that is there.
  const bool append = QFileInfo::exists(name) && JvXPCheckbox1->isChecked();
  if (name.isEmpty() || !log_.open(QIODevice::WriteOnly | (append ? QIODevice::Append : QIODevice::Truncate))) {
    Prompter().Error("Error occured while accessing " + name);
    return;
  }
  logging_ = true;
  JvXPButton5->setText("Stop &Logging");
  JvXPButton5->setProperty("tag", 1);
}

// The line in the history is asked for when the connection or the window closes, and left out when
// the user stops the log or the window is destroyed.
void TfrmTerminal::StopLogging(bool announce) {
  logging_ = false;
  log_.flush();
  log_.close();
  JvXPButton5->setText("Start &Logging");
  JvXPButton5->setProperty("tag", 0);
  if (announce) Add("Log file " + log_.fileName() + " closed." + portName_);
}

void TfrmTerminal::JvXPButton3Click() { RcvMemo->clear(); }

// Closing the window also ends the connection and the log, then saves the settings. As after a
// disconnect, a running file transfer ends at its next timer tick.
void TfrmTerminal::closeEvent(QCloseEvent* e) {
  if (Connected()) port_->close();
  if (logging_) StopLogging(true);
  AfterClose();
  SaveSettings();
  QWidget::closeEvent(e);
}

std::string TfrmTerminal::SettingsFile() { return platform::UserConfigDir("kestrel") + "/terminal.ini"; }

void TfrmTerminal::LoadSettings() {
  platform::IniFile ini(SettingsFile());
  // A missing key keeps the present choice, and so does an index outside the box: with 15 baud
  // rates, a stored 15 or -1 is ignored.
  auto index = [&](QComboBox* box, const char* key) {
    const long i = ini.ReadInteger(kSection, key, box->currentIndex());
    if (i >= 0 && i < box->count()) box->setCurrentIndex(int(i));
  };
  index(BaudCombo, "BaudCombo");
  index(DataCombo, "DataCombo");
  index(ParityCombo, "ParityCombo");
  index(StopCombo, "StopCombo");
  PortCOmbo->setEditText(QString::fromStdString(ini.ReadString(kSection, "Port", "")));
  RtsOn->setChecked(ini.ReadInteger(kSection, "RtsGroup", 0) == 1);
  DtrOn->setChecked(ini.ReadInteger(kSection, "DTRGroup", 0) == 1);
  const long format = ini.ReadInteger(kSection, "FormatGrp", 0);
  // An unknown format number falls back to ASCII.
  Format[format >= 0 && format < 3 ? format : 0]->setChecked(true);
  Edit1->setText(QString::fromStdString(ini.ReadString(kSection, "Edit1.Text", "")));
  Edit2->setText(QString::fromStdString(ini.ReadString(kSection, "Edit2.Text", "")));
  for (auto [box, key] : std::initializer_list<std::pair<QCheckBox*, const char*>>{
           {CheckBox1, "CheckBox1"}, {CheckBox2, "CheckBox2"}, {CheckBox3, "CheckBox3"}, {Checkbox4, "Checkbox4"},
           {JvXPCheckbox1, "JvXPCheckbox1"}, {JvXPCheckbox2, "JvXPCheckbox2"}})
    box->setChecked(ini.ReadBool(kSection, key, box->isChecked()));
  // The first clamp makes the value fit an int before the conversion, and SetHistoryLimit then
  // applies the real bounds: -5 becomes 0 and then 100.
  SetHistoryLimit(int(std::clamp<long>(ini.ReadInteger(kSection, "HistoryLines", kDefaultHistoryLines), 0, INT_MAX)));
}

// Writes the same keys that LoadSettings reads, so a new setting has to be added to both.
// UpdateFile comes last, after all values are set.
void TfrmTerminal::SaveSettings() {
  platform::IniFile ini(SettingsFile());
  ini.WriteInteger(kSection, "BaudCombo", BaudCombo->currentIndex());
  ini.WriteInteger(kSection, "DataCombo", DataCombo->currentIndex());
  ini.WriteInteger(kSection, "ParityCombo", ParityCombo->currentIndex());
  ini.WriteInteger(kSection, "StopCombo", StopCombo->currentIndex());
  ini.WriteString(kSection, "Port", PortCOmbo->currentText().toStdString());
  ini.WriteInteger(kSection, "RtsGroup", RtsOn->isChecked() ? 1 : 0);
  ini.WriteInteger(kSection, "DTRGroup", DtrOn->isChecked() ? 1 : 0);
  int format = 0;
  for (int i = 0; i < 3; ++i)
    if (Format[i]->isChecked()) format = i;
  ini.WriteInteger(kSection, "FormatGrp", format);
  ini.WriteString(kSection, "Edit1.Text", Edit1->text().toStdString());
  ini.WriteString(kSection, "Edit2.Text", Edit2->text().toStdString());
  for (auto [box, key] : std::initializer_list<std::pair<QCheckBox*, const char*>>{
           {CheckBox1, "CheckBox1"}, {CheckBox2, "CheckBox2"}, {CheckBox3, "CheckBox3"}, {Checkbox4, "Checkbox4"},
           {JvXPCheckbox1, "JvXPCheckbox1"}, {JvXPCheckbox2, "JvXPCheckbox2"}})
    ini.WriteBool(kSection, key, box->isChecked());
  ini.WriteInteger(kSection, "HistoryLines", HistoryLimit());
  ini.UpdateFile();
}
