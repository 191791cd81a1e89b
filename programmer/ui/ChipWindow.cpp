/*
 * Builds a chip's window from the form's control list and keeps the two in step. The constructor
 * sorts the controls into groups, Build makes the widget for one control and enters it in widgets_
 * under the control's name, and Refresh uses that table to copy the model's values to the widgets.
 * Input goes the opposite way through UserAction, which calls the model and then refreshes the
 * whole window, so changes a handler makes to other controls show as well. The form and the state
 * are held by reference and must outlive the window.
 */
#include "ChipWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <cstdio>
#include <exception>

#include "ChipForm.h"
#include "ChipLayout.h"

namespace chipburn {

namespace {
QString Q(const std::string& s) { return QString::fromLocal8Bit(s.c_str()); }
QString HintText(const std::string& s) { return Q(s).replace("\r\n", "\n"); }

// The labels that stand at the bottom of every chip window, with the captions before them.
struct BottomLabel {
  const char* name;
  const char* caption;
};
const BottomLabel kBottom[] = {{"Label_ProgMemSize", "FLASH Size:"},
                               {"Label_EEPROMSize", "EEPROM Size:"},
                               {"Label_DevType", "Type:"},
                               {"Label_DevStatus", "Device Status:"}};

bool IsBottomLabel(const std::string& name) {
  for (const BottomLabel& b : kBottom)
    if (name == b.name) return true;
  return false;
}
}  // namespace

TChipWindow::TChipWindow(TChipForm& form, ProgrammerState& state, QWidget* parent)
    : QWidget(parent), form_(form), state_(state) {
  setObjectName(Q(form.SectionName()));
  setWindowTitle(Q(form.Info().Caption));
  QFont f("Tahoma");
  f.setPointSize(8);
  setFont(f);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(6);

  // The lock group holds the lock boxes and their hint, the fuse group every other control;
  // the four labels go to the bottom.
  const TChipLayout& layout = form_.Layout();
  // A control counts as a lock control if it is the layout's hint label or is named by one of its
  // lock fields; whatever fails both tests lands in the fuse group.
  auto isLock = [&](const std::string& name) {
    if (name == layout.lbHintControl) return true;
    for (const TLockField& f : layout.lock)
      if (f.control == name) return true;
    return false;
  };
  struct Group {
    QGroupBox* box = nullptr;
    QVBoxLayout* rows = nullptr;
    QGridLayout* checks = nullptr;
    QHBoxLayout* combos = nullptr;  // the lock modes stand side by side
    int checkCount = 0;
  };
  Group lock, fuse;
  // Both boxes are made even if the model has no such control, with an empty title then, because
  // the loop below needs a parent for either group. Entering them in widgets_ lets Refresh update
  // their titles.
  for (auto [name, group] : {std::pair<const char*, Group*>{"GroupBox_LOCK", &lock}, {"GroupBox_FUSE", &fuse}}) {
    const TControl* c = form_.Controls().Find(name);
    group->box = new QGroupBox(c ? Q(c->Caption) : QString(), this);
    group->box->setObjectName(name);
    widgets_.insert(name, group->box);
    group->rows = new QVBoxLayout(group->box);
    group->rows->setSpacing(4);
    group->checks = new QGridLayout;
    group->checks->setHorizontalSpacing(12);
    group->rows->addLayout(group->checks);
    outer->addWidget(group->box);
  }
  lock.combos = new QHBoxLayout;
  // Index 0 puts the lock modes above the check boxes. The fuse group keeps combos null, so its
  // combo boxes fall through to the plain rows, one below the other.
  lock.rows->insertLayout(0, lock.combos);
  for (const TControl& c : form_.Controls().All()) {
    if (IsBottomLabel(c.Name) || c.Kind == ControlKind::GroupBox) continue;
    QWidget* w = Build(c.Name);
    if (!w) continue;
    Group& g = isLock(c.Name) ? lock : fuse;
    w->setParent(g.box);
    if (c.Kind == ControlKind::CheckBox) {
      // Three check boxes to a row: the fifth, with checkCount 4, goes to row 1, column 1.
      g.checks->addWidget(w, g.checkCount / 3, g.checkCount % 3);
      ++g.checkCount;
    } else if (c.Kind == ControlKind::ComboBox && g.combos) {
      g.combos->addWidget(w, 1);
    } else {
      g.rows->addWidget(w);
    }
  }

  auto* bottom = new QGridLayout;
  bottom->setHorizontalSpacing(6);
  int n = 0;
  for (const BottomLabel& b : kBottom) {
    // A label the model lacks is skipped without advancing n, so the next one closes the gap.
    if (!form_.Controls().Find(b.name)) continue;
    auto* caption = new QLabel(b.caption, this);
    QWidget* value = Build(b.name);
    QFont bold = value->font();
    bold.setBold(true);
    value->setFont(bold);
    // Two caption and value pairs to a row: n = 3 gives row 1, caption in column 2 and value in
    // column 3. The value columns 1 and 3 take the spare width.
    bottom->addWidget(caption, n / 2, (n % 2) * 2);
    bottom->addWidget(value, n / 2, (n % 2) * 2 + 1);
    ++n;
  }
  bottom->setColumnStretch(1, 1);
  bottom->setColumnStretch(3, 1);
  outer->addLayout(bottom);
  outer->addStretch(1);

  // Must come before the size is measured: Build leaves labels and combo boxes empty, and their
  // texts are filled in here.
  Refresh();
  // The window keeps at least the ATmega8's size; larger layouts grow it.
  const QSize hint = sizeHint();
  resize(std::max(372, hint.width()), std::max(365, hint.height()));
  outer->activate();
  move(8, 8);
  // Installed on the application, not on this window, so that Esc is seen wherever the focus is.
  // The destructor takes it off again.
  qApp->installEventFilter(this);
}

TChipWindow::~TChipWindow() { qApp->removeEventFilter(this); }

// Returns nullptr for a name the model does not have. The widget starts as a child of the window;
// the constructor moves grouped ones into their box.
QWidget* TChipWindow::Build(const std::string& name) {
  const TControl* c = form_.Controls().Find(name);
  if (!c) return nullptr;
  QWidget* w = nullptr;
  // The handlers below run long after this call, so they capture a copy of the name, not the
  // reference.
  const std::string n = name;
  switch (c->Kind) {
    case ControlKind::CheckBox: {
      auto* box = new QCheckBox(Q(c->Caption), this);
      // clicked comes from the user alone; toggled would also fire when Refresh calls setChecked.
      connect(box, &QCheckBox::clicked, this,
              [this, box, n](bool checked) { UserAction([&] { form_.Controls().UserSetChecked(n, checked); }); (void)box; });
      w = box;
      break;
    }
    case ControlKind::ComboBox: {
      auto* box = new QComboBox(this);
      box->setMaxVisibleItems(16);
      // The width follows the minimum of 8 characters, not the longest item, so long item texts do
      // not widen the window.
      box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
      box->setMinimumContentsLength(8);
      box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      connect(box, &QComboBox::activated, this,
              [this, n](int index) { UserAction([&] { form_.Controls().UserSelect(n, index); }); });
      box->installEventFilter(this);
      w = box;
      break;
    }
    case ControlKind::Label: {
      auto* label = new QLabel(this);
      if (name == "Label_LockHint") {
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Reserves four lines of the window's font, so hints of up to that length do not shift the
        // controls below.
        label->setMinimumHeight(QFontMetrics(font()).lineSpacing() * 4);
      }
      w = label;
      break;
    }
    case ControlKind::GroupBox: {
      auto* g = new QGroupBox(Q(c->Caption), this);
      w = g;
      break;
    }
  }
  w->setObjectName(Q(name));
  widgets_.insert(Q(name), w);
  return w;
}

// Does nothing while Refresh is running, so widget updates cannot come back as user input.
// Exceptions end here because Qt does not support throwing through its event loop. The refresh
// follows a failed action too, putting the widget the user changed back to what the model holds.
void TChipWindow::UserAction(const std::function<void()>& action) {
  if (refreshing_) return;
  try {
    action();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "chipburn: %s\n", e.what());
  }
  Refresh();
}

void TChipWindow::Refresh() {
  refreshing_ = true;
  for (const TControl& c : form_.Controls().All()) {
    QWidget* w = widgets_.value(Q(c.Name));
    if (!w) continue;
    // setCurrentIndex, setChecked and clear emit change signals; blocking them keeps a refresh
    // silent.
    const QSignalBlocker block(w);
    w->setEnabled(c.Enabled);
    w->setToolTip(HintText(c.Hint));
    if (auto* box = qobject_cast<QCheckBox*>(w)) {
      box->setText(Q(c.Caption));
      box->setChecked(c.Checked);
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
      // The list is rebuilt only if the count or a text differs, since this runs after every user
      // action and the items are mostly unchanged.
      bool same = combo->count() == int(c.Items.size());
      for (int i = 0; same && i < combo->count(); ++i) same = combo->itemText(i) == Q(c.Items[std::size_t(i)]);
      if (!same) {
        combo->clear();
        for (const std::string& item : c.Items) combo->addItem(Q(item));
      }
      // An index outside the list shows no selection: with 3 items, an ItemIndex of 3 becomes -1.
      combo->setCurrentIndex(c.ItemIndex >= 0 && c.ItemIndex < combo->count() ? c.ItemIndex : -1);
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
      label->setText(Q(c.Caption));
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
      group->setTitle(Q(c.Caption));
    }
  }
  refreshing_ = false;
}

bool TChipWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
    state_.AbortRequested = true;  // the key goes on to whoever else wants it
  if (event->type() == QEvent::FocusIn && watched->parent() && watched->isWidgetType()) {
    auto* w = static_cast<QWidget*>(watched);
    const std::string name = w->objectName().toStdString();
    // The filter sees the focus events of the whole application. Comparing the pointer as well as
    // the name keeps out widgets of other windows that happen to share a control's name.
    if (widgets_.value(w->objectName()) == w && w->window() == window()) {
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      // setFocus called without a reason reports OtherFocusReason, so focus moved by code runs no
      // enter handler, while Tab and mouse clicks do.
      if (reason != Qt::OtherFocusReason) UserAction([&] { form_.Controls().UserEnter(name); });
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace chipburn
