#pragma once
// "Communication Terminal": a serial port with its line settings, sending text, a number,
// each typed character or a whole file, received bytes shown as text, hexadecimal or decimal,
// a log of the received bytes, and lamps for send, receive, CTS and DSR. Settings are kept in
// "terminal.ini" in the user's configuration folder.
#include <QFile>
#include <QWidget>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QProgressDialog;
class QSerialPort;
class QTimer;

class TfrmTerminal : public QWidget {
  Q_OBJECT
public:
  explicit TfrmTerminal(QWidget* parent = nullptr);
  ~TfrmTerminal() override;

  void ConBtnClick();
  void DiscBtnClick();
  void SendBtnClick();
  void SendLogBtnClick();
  void JvXPButton5Click();  // start or stop logging
  void JvXPButton3Click();  // clear the history
  bool Connected() const;
  bool Logging() const { return logging_; }
  QSerialPort* Port() const { return port_; }
  QStringList History() const;
  // The history keeps its latest lines only ("HistoryLines" in "terminal.ini").
  int HistoryLimit() const;
  void SetHistoryLimit(int lines);
  // A file is being sent (Send File runs in the background with a progress and Cancel).
  bool Sending() const;

  QComboBox* PortCOmbo;
  QComboBox* BaudCombo;
  QComboBox* StopCombo;
  QComboBox* ParityCombo;
  QCheckBox* ParityCheck;
  QComboBox* DataCombo;
  QRadioButton* RtsOn;
  QRadioButton* DtrOn;
  QPushButton* ConBtn;
  QPushButton* DiscBtn;
  QLineEdit* SendEdit;
  QPushButton* SendBtn;
  QCheckBox* CheckBox1;  // CR
  QCheckBox* CheckBox2;  // LF
  QCheckBox* CheckBox3;  // send as typing
  QCheckBox* Checkbox4;  // send as number
  QPushButton* SendLogBtn;
  QPushButton* JvXPButton5;
  QPushButton* JvXPButton3;
  QRadioButton* Format[3]{};  // ASCII, HEX, DEC
  QPlainTextEdit* RcvMemo;
  QLineEdit* Edit1;  // read from
  QLineEdit* Edit2;  // write to
  QCheckBox* JvXPCheckbox1;  // append
  QCheckBox* JvXPCheckbox2;  // create automatically
  QLabel* Lamps[4]{};        // Send, Receive, CTS, DSR
  bool LampOn(int i) const;

  // "terminal.ini" in the configuration folder.
  static std::string SettingsFile();
  void LoadSettings();
  void SaveSettings();

protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

private:
  void Add(const QString& line);
  void AfterOpen();
  void AfterClose();
  void Received();
  void Write(const QByteArray& bytes);
  void StopLogging(bool announce);
  void Lost(const QString& why);
  void SetLamp(int i, bool on);
  void SendEditChange(const QString& text);
  void StartSending(const QString& name, const QByteArray& bytes);
  void SendNextPiece();
  void EndSending();

  QSerialPort* port_;
  QTimer* lines_;
  QFile log_;
  bool logging_ = false;
  QString previous_;
  QString portName_;
  QTimer* sendTimer_;
  QProgressDialog* sendProgress_ = nullptr;
  QByteArray sending_;
  qsizetype sent_ = 0;
  QString sendName_;
};
