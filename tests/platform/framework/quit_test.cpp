// SPDX-License-Identifier: GPL-3.0-or-later
// Quit requests: they end every running modal loop, and every modal loop that starts later as
// soon as it starts; their code is the program's exit code.
#include "framework_fixture.h"
#include "modal_answerer.h"

namespace {

using framework_test::FrameworkTest;
using framework_test::kFormTemplate;

// Posts a quit request from its initialisation, as a start that is abandoned does.
class QuittingDialog : public win::CDialog {
 public:
  explicit QuittingDialog(int exit_code) : CDialog(kFormTemplate), exit_code_(exit_code) {}
  bool init_ran = false;

 protected:
  bool OnInitDialog() override {
    CDialog::OnInitDialog();
    init_ran = true;
    win::PostQuitMessage(exit_code_);
    return false;
  }

 private:
  int exit_code_ = 0;
};

class QuitRequest : public FrameworkTest {};

TEST_F(QuitRequest, PostedDuringInitialisationEndsTheModalLoopBeforeItRuns) {
  ModalAnswerer answerer;  // no modal loop may start
  QuittingDialog dialog(1);
  EXPECT_EQ(dialog.DoModal(), -1);
  EXPECT_TRUE(dialog.init_ran);
  EXPECT_FALSE(dialog.HasWindow());
  EXPECT_TRUE(answerer.seen().empty());
  EXPECT_TRUE(win::QuitRequested());
  EXPECT_EQ(win::QuitExitCode(), 1);
}

TEST_F(QuitRequest, PostedBeforeDoModalEndsItAtOnce) {
  ModalAnswerer answerer;
  win::PostQuitMessage(4);
  win::CDialog dialog(kFormTemplate);
  EXPECT_EQ(dialog.DoModal(), -1);
  EXPECT_TRUE(answerer.seen().empty());
}

TEST_F(QuitRequest, PostedInsideNestedModalLoopsEndsThemAll) {
  win::CDialog outer(kFormTemplate);
  win::CDialog inner(kFormTemplate);
  int inner_result = -2;
  ModalAnswerer answerer;
  answerer.ExpectDialog("the outer dialog", [&](win::CDialog&) { inner_result = inner.DoModal(); });
  answerer.ExpectDialog("the inner dialog", [](win::CDialog&) { win::PostQuitMessage(2); });
  EXPECT_EQ(outer.DoModal(), -1);
  EXPECT_EQ(inner_result, -1);
  EXPECT_EQ(win::QuitExitCode(), 2);
}

TEST_F(QuitRequest, LaterMessageBoxEndsAsSoonAsItStarts) {
  ScopedQtMessageBoxes qt_boxes;
  ModalAnswerer answerer;
  win::PostQuitMessage(1);
  EXPECT_EQ(win::AfxMessageBox("wird nicht gezeigt"), 0);
  EXPECT_TRUE(answerer.seen().empty());
}

// An application whose InitInstance runs a dialog modally and returns false, as the program's.
class DialogApp : public win::CWinApp {
 public:
  explicit DialogApp(std::function<void(win::CDialog&)> in_loop) : in_loop_(std::move(in_loop)) {}
  int do_modal_result = -2;

  bool InitInstance() override {
    Enable3dControls();
    win::CDialog dialog(kFormTemplate);
    m_pMainWnd = &dialog;
    ModalAnswerer answerer;
    if (in_loop_) answerer.ExpectDialog("the main dialog", in_loop_);
    do_modal_result = dialog.DoModal();
    m_pMainWnd = nullptr;
    return false;
  }

 private:
  std::function<void(win::CDialog&)> in_loop_;
};

TEST_F(QuitRequest, ItsCodeBecomesTheExitCode) {
  DialogApp app([](win::CDialog&) { win::PostQuitMessage(3); });
  EXPECT_EQ(win::RunInstance(app), 3);
  EXPECT_EQ(app.do_modal_result, -1);
}

TEST_F(QuitRequest, WithoutOneTheExitCodeIsZero) {
  DialogApp app([](win::CDialog& d) { d.EndDialog(win::IDCANCEL); });
  EXPECT_EQ(win::RunInstance(app), 0);
  EXPECT_EQ(app.do_modal_result, win::IDCANCEL);
}

TEST_F(QuitRequest, RunInstanceForgetsAnEarlierRequestAndNamesTheApplication) {
  win::PostQuitMessage(9);
  DialogApp app([](win::CDialog& d) { d.EndDialog(win::IDOK); });
  EXPECT_EQ(win::RunInstance(app), 0);
  EXPECT_EQ(app.do_modal_result, win::IDOK);
  // Constructed without a name: the program file's base name.
  const std::string program =
      win::ProgramBaseName(QCoreApplication::applicationFilePath().toStdString());
  EXPECT_EQ(app.AppName(), program);
  EXPECT_EQ(win::AfxGetAppName(), program);
}

}  // namespace
