// SPDX-License-Identifier: GPL-3.0-or-later
// Dialogs from templates: geometry, controls, click routing, the standard commands, modal and
// modeless windows and their titles in the window registry.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <utility>
#include <vector>

#include "framework_fixture.h"
#include "modal_answerer.h"
#include "platform/win/window_registry.h"

namespace {

using framework_test::FrameworkTest;
using framework_test::kFormTemplate;
using framework_test::kPanelTemplate;
using framework_test::kPopupTemplate;

// Records every click handler and notification that reaches it.
class PanelLikeDialog : public win::CDialog {
 public:
  PanelLikeDialog() : CDialog(kPanelTemplate) {}

  std::vector<std::string> calls;
  bool title_found_during_init = false;

 protected:
  // The lookup happens inside the init, so the window must already be registered under its title
  // when this is called.
  bool OnInitDialog() override {
    CDialog::OnInitDialog();
    title_found_during_init = win::FindWindowA(nullptr, "Testpanel");
    return true;
  }
  std::span<const win::ClickRoute> ClickRoutes() const override {
    // Static because the span returned only points at the entries and they must outlive the call.
    static const win::ClickRoute routes[] = {
        win::OnClicked(framework_test::kFirstPinId, &PanelLikeDialog::OnFirstPin),
        win::OnClicked(framework_test::kSecondPinId, &PanelLikeDialog::OnSecondPin),
    };
    return routes;
  }

 private:
  void OnFirstPin() { calls.push_back("first Pin 26"); }
  void OnSecondPin() { calls.push_back("second Pin 26"); }
};

class DialogFromTemplate : public FrameworkTest {};

// A horizontal unit is 6/4 pixel and a vertical one 13/8. The window is thus 186 * 6 / 4 = 279
// wide and 66 * 13 / 8 = 107.25, held as 107, high.
TEST_F(DialogFromTemplate, ControlsSitWhereTheTemplatePutsThemInPixels) {
  win::CDialog dialog(kFormTemplate);
  ASSERT_TRUE(dialog.Create());
  // 186 x 66 dialog units with the classic base units 6 x 13.
  EXPECT_EQ(dialog.widget()->size(), QSize(279, 107));
  struct Case {
    int id;
    QRect pixels;
  };
  // Positions are relative to the dialog's client area. The combo box is the exception to the unit
  // rule: 13 + 8 = 21 pixels high, where its 65 units would give about 106.
  const Case cases[] = {
      {win::IDOK, {194, 11, 75, 23}},
      {win::IDCANCEL, {194, 39, 75, 23}},
      {framework_test::kCountId, {8, 73, 60, 23}},
      {framework_test::kKorrekturId, {98, 73, 60, 23}},
      {framework_test::kCheckId, {195, 73, 68, 16}},
      // The closed combo box is one field high (font height + 8); 65 units are its list.
      {framework_test::kComboId, {8, 24, 72, 21}},
  };
  for (const Case& c : cases) {
    // Stops the test for a control that is not there, as the next line would go through a null
    // pointer.
    ASSERT_NE(dialog.ControlWidget(c.id), nullptr) << c.id;
    EXPECT_EQ(dialog.ControlWidget(c.id)->geometry(), c.pixels) << "control " << c.id;
  }
  const QList<QLabel*> labels = dialog.widget()->findChildren<QLabel*>();
  // The lines below index the list, so a wrong number of labels has to end the test here.
  ASSERT_EQ(labels.size(), 3);
  EXPECT_EQ(labels[0]->text(), QStringLiteral("Portadresse"));
  EXPECT_EQ(labels[0]->geometry(), QRect(8, 8, 60, 13));
  // A text wider than its control in the stand-in font keeps every letter.
  EXPECT_EQ(labels[1]->geometry().topLeft(), QPoint(8, 57));
  // The text's width depends on the font at hand, so only lower limits can be checked: the text
  // itself and the 72 pixels.
  EXPECT_GE(labels[1]->width(), labels[1]->fontMetrics().horizontalAdvance(labels[1]->text()));
  EXPECT_GE(labels[1]->width(), 72);
}

TEST_F(DialogFromTemplate, ControlsHaveTheirKindsCaptionsAndStates) {
  win::CDialog form(kFormTemplate);
  ASSERT_TRUE(form.Create());
  // The cast gives null for a widget of another class, so the check for null also proves the kind
  // of control.
  auto* ok = qobject_cast<QPushButton*>(form.ControlWidget(win::IDOK));
  ASSERT_NE(ok, nullptr);
  EXPECT_TRUE(ok->isDefault());
  EXPECT_EQ(ok->text(), QStringLiteral("OK"));
  // StrongFocus takes the focus by Tab and by click; the combo box below has ClickFocus, which
  // leaves Tab out.
  EXPECT_EQ(ok->focusPolicy(), Qt::StrongFocus);
  auto* combo = qobject_cast<QComboBox*>(form.ControlWidget(framework_test::kComboId));
  ASSERT_NE(combo, nullptr);
  EXPECT_TRUE(combo->isEditable());
  // Filled from the initialisation data, in order, not sorted; the combo is no tab stop.
  ASSERT_EQ(combo->count(), 3);
  // Sorted entries would begin with "0x278", which is expected last here.
  EXPECT_EQ(combo->itemText(0), QStringLiteral("0x3BC"));
  EXPECT_EQ(combo->itemText(2), QStringLiteral("0x278"));
  EXPECT_EQ(combo->focusPolicy(), Qt::ClickFocus);
  EXPECT_NE(qobject_cast<QLineEdit*>(form.ControlWidget(framework_test::kCountId)), nullptr);
  EXPECT_NE(qobject_cast<QCheckBox*>(form.ControlWidget(framework_test::kCheckId)), nullptr);

  PanelLikeDialog panel;
  ASSERT_TRUE(panel.Create());
  auto* vcc = qobject_cast<QCheckBox*>(panel.ControlWidget(framework_test::kDisabledBoxId));
  ASSERT_NE(vcc, nullptr);
  EXPECT_FALSE(vcc->isEnabled());
  EXPECT_EQ(vcc->layoutDirection(), Qt::RightToLeft);  // text left of the box
  EXPECT_NE(qobject_cast<QProgressBar*>(panel.ControlWidget(framework_test::kProgressId)), nullptr);
  // The group box is a frame under the buttons it holds and lets their clicks through.
  const QList<QGroupBox*> groups = panel.widget()->findChildren<QGroupBox*>();
  // Qt stacks siblings in the order of the child list, later ones on top. Index 0 therefore puts
  // the frame beneath everything else in the panel.
  ASSERT_EQ(groups.size(), 1);
  EXPECT_TRUE(groups[0]->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_EQ(panel.widget()->children().indexOf(groups[0]), 0);
  EXPECT_EQ(panel.GetWindowTextA(), "Testpanel");
}

TEST_F(DialogFromTemplate, ClicksReachTheHandlerOfTheirControlNumber) {
  PanelLikeDialog panel;
  ASSERT_TRUE(panel.Create());
  // Clicked in the reverse order of the route table, so the recorded order can come only from the
  // clicks.
  ClickControl(panel, framework_test::kSecondPinId);
  ClickControl(panel, framework_test::kFirstPinId);
  EXPECT_EQ(panel.calls, (std::vector<std::string>{"second Pin 26", "first Pin 26"}));
}

TEST_F(DialogFromTemplate, DisabledControlTakesNoClick) {
  PanelLikeDialog panel;
  ASSERT_TRUE(panel.Create());
  win::CButton first;
  // Binds one button from outside, without a run of the dialog's own DoDataExchange.
  win::CDataExchange bind(&panel, false);
  win::DDX_Control(&bind, framework_test::kFirstPinId, first);
  // EnableWindow returns whether the button was disabled before the call, not whether the call
  // worked: false here, then true, and true once more when it is enabled again.
  EXPECT_FALSE(first.EnableWindow(false));
  EXPECT_TRUE(first.EnableWindow(false));  // was disabled already
  first.Click();
  EXPECT_TRUE(panel.calls.empty());
  EXPECT_TRUE(first.EnableWindow(true));
  EXPECT_TRUE(first.IsWindowEnabled());
  // The same button and route now deliver one call, so the silence before came from the disabled
  // state alone.
  first.Click();
  EXPECT_EQ(panel.calls.size(), 1u);
}

// Ends its modal loop through the standard commands and records which.
class CommandDialog : public win::CDialog {
 public:
  CommandDialog() : CDialog(kFormTemplate) {}
  std::vector<std::string> calls;

 protected:
  // Each override notes its name before it passes the command on, so the list shows the order in
  // which the commands arrived.
  void OnOK() override {
    calls.push_back("OnOK");
    CDialog::OnOK();
  }
  void OnCancel() override {
    calls.push_back("OnCancel");
    CDialog::OnCancel();
  }
  void OnClose() override {
    calls.push_back("OnClose");
    // The default course of a close request is the cancel command, so OnCancel follows OnClose in
    // the list.
    Default();
  }
};

TEST_F(DialogFromTemplate, StandardCommandsEndTheModalLoop) {
  struct Case {
    const char* what;
    std::function<void(win::CDialog&)> action;
    int result;
    std::vector<std::string> calls;
  };
  // Sends the key straight to the dialog's window, so the result does not depend on which control
  // has the focus. sendEvent delivers before it returns and leaves the event to its caller, so it
  // may live on the stack.
  const auto key = [](Qt::Key k) {
    return [k](win::CDialog& d) {
      QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
      QApplication::sendEvent(d.widget(), &press);
    };
  };
  // Escape and Enter must take the same path as the buttons, with one command each. Only the close
  // box leaves two entries.
  const Case cases[] = {
      {"OK button", [](win::CDialog& d) { ClickControl(d, win::IDOK); }, win::IDOK, {"OnOK"}},
      {"Abbrechen button",
       [](win::CDialog& d) { ClickControl(d, win::IDCANCEL); },
       win::IDCANCEL,
       {"OnCancel"}},
      {"Escape", key(Qt::Key_Escape), win::IDCANCEL, {"OnCancel"}},
      {"Enter", key(Qt::Key_Return), win::IDOK, {"OnOK"}},
      {"close box",
       [](win::CDialog& d) { d.widget()->close(); },
       win::IDCANCEL,
       {"OnClose", "OnCancel"}},
  };
  for (const Case& c : cases) {
    CommandDialog dialog;
    ModalAnswerer answerer;
    answerer.ExpectDialog(c.what, c.action);
    EXPECT_EQ(dialog.DoModal(), c.result) << c.what;
    EXPECT_EQ(dialog.calls, c.calls) << c.what;
    // The window ends with the modal loop, although the dialog object is still alive.
    EXPECT_FALSE(dialog.HasWindow()) << c.what;
  }
}

TEST_F(DialogFromTemplate, UnknownTemplateNumberGivesNoWindow) {
  win::CDialog dialog(-12345);
  EXPECT_EQ(dialog.dialog_template(), nullptr);
  // -1 tells a dialog that never opened from one that ended with IDOK or IDCANCEL.
  EXPECT_EQ(dialog.DoModal(), -1);
  EXPECT_FALSE(dialog.Create());
}

class WindowTitles : public FrameworkTest {};

TEST_F(WindowTitles, ModalWindowIsFoundFromItsCreationToItsEnd) {
  PanelLikeDialog panel;
  bool found_while_open = false;
  ModalAnswerer answerer;
  answerer.ExpectDialog("the panel", [&](win::CDialog& d) {
    found_while_open = win::FindWindowA(nullptr, "Testpanel");
    // Ends the loop directly, without a click or a command.
    d.EndDialog(win::IDCANCEL);
  });
  // Constructing the dialog object registers nothing; the title appears only with the window.
  EXPECT_FALSE(win::FindWindowA(nullptr, "Testpanel"));
  panel.DoModal();
  EXPECT_TRUE(panel.title_found_during_init);
  EXPECT_TRUE(found_while_open);
  EXPECT_FALSE(win::FindWindowA(nullptr, "Testpanel"));
}

TEST_F(WindowTitles, ModelessWindowComesAndGoesWithCreateAndDestroyWindow) {
  win::CDialog busy(kPopupTemplate);
  // Several rounds, because the same object must be able to create its window again after each
  // DestroyWindow.
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(busy.Create()) << round;
    EXPECT_FALSE(busy.Create()) << "a second window while the first exists";
    EXPECT_TRUE(busy.IsWindowVisible());
    // Set after the creation, so the registry has to follow a change of title.
    busy.SetWindowTextA("QuelvaronDevil");
    EXPECT_TRUE(win::FindWindowA(nullptr, "QuelvaronDevil"));
    EXPECT_TRUE(busy.DestroyWindow());
    EXPECT_FALSE(win::FindWindowA(nullptr, "QuelvaronDevil"));
    EXPECT_FALSE(busy.DestroyWindow()) << "removing when none exists does nothing";
  }
}

TEST_F(WindowTitles, EndedModelessWindowIsHiddenButStillThere) {
  win::CDialog busy(kPopupTemplate);
  ASSERT_TRUE(busy.Create());
  busy.SetWindowTextA("QuelvaronDevil");
  // A close request takes the default course: the cancel command, which only hides a
  // modeless window. Like the Windows call, FindWindowA still finds it until it is destroyed.
  busy.SendMessageA(win::WM_CLOSE);
  EXPECT_TRUE(busy.HasWindow());
  EXPECT_FALSE(busy.IsWindowVisible());
  EXPECT_TRUE(win::FindWindowA(nullptr, "QuelvaronDevil"));
  // The object would otherwise keep the hidden window, and with it the title, until its own end.
  busy.DestroyWindow();
  EXPECT_FALSE(win::FindWindowA(nullptr, "QuelvaronDevil"));
}

TEST_F(WindowTitles, ModelessWindowTakesNoKeyboardCommands) {
  win::CDialog busy(kPopupTemplate);
  ASSERT_TRUE(busy.Create());
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // The same key ends a modal dialog through OnCancel; here the window has to stay visible.
  QApplication::sendEvent(busy.widget(), &escape);
  EXPECT_TRUE(busy.IsWindowVisible());
}

TEST_F(WindowTitles, DestroyingTheDialogObjectTakesItsWindowAndBindingsAlong) {
  // Declared outside the block so that it outlives the dialog it is bound to.
  win::CButton ok;
  {
    win::CDialog form(kFormTemplate);
    ASSERT_TRUE(form.Create());
    win::CDataExchange bind(&form, false);
    win::DDX_Control(&bind, win::IDOK, ok);
    EXPECT_TRUE(ok.HasWindow());
    EXPECT_TRUE(win::FindWindowA(nullptr, "Formular"));
  }
  // The dialog's end must clear the binding, or the button would still refer to a widget that is
  // gone.
  EXPECT_FALSE(ok.HasWindow());
  EXPECT_FALSE(win::FindWindowA(nullptr, "Formular"));
}

// A dialog that keeps its window between lives, as the busy window does.
class KeptWindowDialog : public win::CDialog {
 public:
  // Chosen in the constructor, so it already holds for the first DestroyWindow.
  KeptWindowDialog() : CDialog(kPopupTemplate) { KeepWindowBetweenLives(); }

  int inits = 0;
  std::vector<std::pair<int, int>> moves;

 protected:
  bool OnInitDialog() override {
    CDialog::OnInitDialog();
    ++inits;
    // Set in every life, since the title is taken away when a life ends.
    SetWindowTextA("QuelvaronDevil");
    return true;
  }
  void OnMove(int x, int y) override { moves.emplace_back(x, y); }
};

// Between two lives the kept window is nothing anyone can find: hidden, untitled, out of the
// registry; each life starts as a new window's does, with its move, its title and its init.
TEST_F(WindowTitles, KeptWindowIsGoneBetweenLivesAndComesBackAsANewOne) {
  // A QPointer turns null when its widget is deleted, so it can tell a hidden window from a
  // deleted one without touching freed memory.
  QPointer<QWidget> first;
  {
    KeptWindowDialog busy;
    ASSERT_TRUE(busy.Create());
    first = busy.widget();
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      // Round 0 examines the window created above; the later rounds bring it back themselves.
      if (round > 0) {
        // Drops what earlier steps recorded, so a move found below belongs to this life.
        busy.moves.clear();
        ASSERT_TRUE(busy.Create());
        EXPECT_EQ(busy.widget(), first.data()) << "the same window, shown again";
      }
      // One init for each life, not one for each window: 1, 2 and 3 over the rounds.
      EXPECT_EQ(busy.inits, round + 1);
      EXPECT_FALSE(busy.moves.empty()) << "a life starts with its move notification";
      EXPECT_TRUE(busy.IsWindowVisible());
      EXPECT_EQ(busy.GetWindowTextA(), "QuelvaronDevil");
      EXPECT_TRUE(win::FindWindowA(nullptr, "QuelvaronDevil"));
      EXPECT_FALSE(busy.Create()) << "a second window while the first exists";

      EXPECT_TRUE(busy.DestroyWindow());
      EXPECT_FALSE(busy.HasWindow());
      // The dialog denies having a widget although it still exists; from here on the test reaches
      // it only through first.
      EXPECT_EQ(busy.widget(), nullptr);
      EXPECT_FALSE(win::FindWindowA(nullptr, "QuelvaronDevil"));
      EXPECT_FALSE(busy.DestroyWindow()) << "removing when none exists does nothing";
      ASSERT_FALSE(first.isNull());
      EXPECT_FALSE(first->isVisible());
      EXPECT_TRUE(first->windowTitle().isEmpty()) << "no title while it does not exist";
      // What reaches the hidden window reaches no dialog.
      busy.moves.clear();
      // The offset is not zero, so the position really changes and there is a move that could have
      // been passed on.
      first->move(first->pos() + QPoint(5, 5));
      EXPECT_TRUE(busy.moves.empty());
    }
  }
  EXPECT_TRUE(first.isNull()) << "the kept window goes with its dialog";
}

// A handler that destroys its own window while the click is still being delivered.
class SelfDestroyingDialog : public win::CDialog {
 public:
  SelfDestroyingDialog() : CDialog(kFormTemplate) {}

 protected:
  // Does not call the base class: the window is destroyed right here instead of being hidden by
  // the default cancel.
  void OnCancel() override { DestroyWindow(); }
};

TEST_F(WindowTitles, HandlerMayDestroyItsOwnModelessWindow) {
  SelfDestroyingDialog dialog;
  ASSERT_TRUE(dialog.Create());
  // The clicked button is a child of the window that its handler destroys, so the delivery of the
  // click must survive the loss of that window.
  ClickControl(dialog, win::IDCANCEL);
  EXPECT_FALSE(dialog.HasWindow());
  EXPECT_FALSE(win::FindWindowA(nullptr, "Formular"));
}

}  // namespace
